// LAYERIMPORT's worker: which files it reads, what each merge mode does with a clash, and that a
// source it cannot read leaves the target's layers as they were.
#include "app/shell/layer_import.h"

#include <gtest/gtest.h>

#include <fstream>

#include "document/document.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

std::vector<std::string> layerNames(const Document& drawing) {
  std::vector<std::string> names;
  for (const LayerRecord& layer : drawing.layers.records())
    names.push_back(layer.name);
  return names;
}

// A drawing of layers 0, A and B (B red) with a line on A, written as DXF by our own writer.
// The DXF reader refuses a drawing without anything in it.
std::filesystem::path writeLayersDxf(const test::TempDir& dir, const std::string& name) {
  Document source;
  const std::vector<std::uint32_t> ids = source.layers.addLayers({"A", "B"});
  EXPECT_EQ(ids.size(), 2u);
  source.layers.setLayerColor(ids[1], 0xFF0000);
  EXPECT_TRUE(source.layers.setCurrentLayer(ids[0]));
  Vec2 start{0, 0};
  Vec2 end{10, 0};
  source.store.addLine(start, end, source.defaultEntityStyle());
  const std::filesystem::path path = dir / name;
  std::string error;
  EXPECT_TRUE(source.exportDxf(path, &error)) << error;
  return path;
}

Document targetWithLayerA() {
  Document target;
  target.layers.addLayers({"A"});
  return target;
}

TEST(ImportLayersFromDrawing, RefusesFilesThatAreNeitherDwgNorDxf) {
  test::TempDir dir;
  for (const char* name : {"plan.kvbin", "plan.pdf", "plan", "plan.dxf.txt"}) {
    SCOPED_TRACE(name);
    std::ofstream(dir / name) << "0\nEOF\n";
    Document target = targetWithLayerA();
    LayerMergeCounts counts;
    std::string reason;
    EXPECT_FALSE(
        importLayersFromDrawing(target, dir / name, LayerMergeMode::Keep, &counts, &reason));
    EXPECT_EQ(reason, "Select a DWG or DXF file");
    EXPECT_EQ(layerNames(target), (std::vector<std::string>{"0", "A"}));
  }
}

// Layer 0 and A clash in every mode; B is new. The extension is recognised in any letter case.
TEST(ImportLayersFromDrawing, MergesTheSourceLayersInEachMode) {
  test::TempDir dir;
  const std::filesystem::path source = writeLayersDxf(dir, "A.DXF");
  const struct {
    LayerMergeMode mode;
    LayerMergeCounts counts;
    std::vector<std::string> names;
  } cases[] = {
      {LayerMergeMode::Keep, {1, 0, 2, 0}, {"0", "A", "B"}},
      {LayerMergeMode::Replace, {1, 2, 0, 0}, {"0", "A", "B"}},
      {LayerMergeMode::Rename, {3, 0, 0, 2}, {"0", "A", "0_IMPORTED_1", "A_IMPORTED_1", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Document target = targetWithLayerA();
    LayerMergeCounts counts;
    std::string reason;
    ASSERT_TRUE(importLayersFromDrawing(target, source, c.mode, &counts, &reason)) << reason;
    EXPECT_EQ(counts.added, c.counts.added);
    EXPECT_EQ(counts.replaced, c.counts.replaced);
    EXPECT_EQ(counts.kept, c.counts.kept);
    EXPECT_EQ(counts.renamed, c.counts.renamed);
    EXPECT_EQ(layerNames(target), c.names);
    const std::optional<std::uint32_t> b = target.layers.findIdByName("B");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(target.layers.findById(*b)->color, 0xFF0000u);
  }
}

// Only the layer table arrives: the source's entities stay behind.
TEST(ImportLayersFromDrawing, LeavesTheTargetsEntitiesAlone) {
  test::TempDir dir;
  Document source;
  source.layers.addLayers({"Walls"});
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  source.store.addLine(a, b, source.defaultEntityStyle());
  std::string error;
  ASSERT_TRUE(source.exportDxf(dir / "walls.dxf", &error)) << error;

  Document target;
  target.store.addLine(a, b, target.defaultEntityStyle());
  const std::size_t entities = target.store.entityIds().size();
  LayerMergeCounts counts;
  ASSERT_TRUE(
      importLayersFromDrawing(target, dir / "walls.dxf", LayerMergeMode::Keep, &counts, nullptr));
  EXPECT_EQ(target.store.entityIds().size(), entities);
  EXPECT_EQ(layerNames(target), (std::vector<std::string>{"0", "Walls"}));
}

TEST(ImportLayersFromDrawing, ASourceThatCannotBeReadChangesNothing) {
  test::TempDir dir;
  std::ofstream(dir / "empty.dxf") << "";
  std::ofstream(dir / "cut.dxf") << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n";
  std::ofstream(dir / "fragment.dxf") << "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";
  std::ofstream(dir / "text.dwg") << "not a drawing\n";
  const struct {
    std::filesystem::path path;
  } cases[] = {{dir / "empty.dxf"}, {dir / "cut.dxf"},     {dir / "fragment.dxf"},
               {dir / "text.dwg"},  {dir / "missing.dxf"}, {dir / "missing.dwg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    Document target = targetWithLayerA();
    LayerMergeCounts counts;
    counts.kept = 7;
    std::string reason;
    EXPECT_FALSE(importLayersFromDrawing(target, c.path, LayerMergeMode::Rename, &counts, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(counts.kept, 7u);
    EXPECT_EQ(layerNames(target), (std::vector<std::string>{"0", "A"}));
  }
}

}  // namespace
}  // namespace kv
