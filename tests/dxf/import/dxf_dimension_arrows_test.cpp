// The arrowheads and decimal places a DIMENSION's style gives it, and the dimensions the import
// shows as their blocks because the rebuild would not draw them as the file does.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/store/entity_records.h"
#include "document/document.h"
#include "tests/dxf/import/imported_dxf.h"
#include "tests/render/core/recording_backend.h"

namespace kv::dimension_arrows_test {
namespace {

using Groups = std::vector<std::pair<std::int32_t, std::string>>;

std::string text(const Groups& groups) {
  std::string out;
  for (const auto& [code, value] : groups)
    out += std::to_string(code) + "\n" + value + "\n";
  return out;
}

// What a case changes of the drawing: header variables, the groups of the DIMSTYLE "Plan", and
// the DIMENSION's groups after its layer (its type, points and overrides).
struct Drawing {
  Groups header;
  Groups style;
  Groups dimension;
};

// A block of one line, with its record's handle.
Groups block(const char* name) {
  return {{0, "BLOCK"}, {8, "0"},  {2, name},   {70, "0"},     {10, "0"},
          {20, "0"},    {3, name}, {0, "LINE"}, {8, "0"},      {10, "-1"},
          {20, "0"},    {11, "0"}, {21, "0"},   {0, "ENDBLK"}, {8, "0"}};
}

// BLOCK_RECORDs 1F "_ArchTick", 20 "_Dot", 21 "MYARROW" and 22 "*D1"; the dimension's block
// "*D1" holds a line and the text "PICTURE".
std::string drawingText(const Drawing& d) {
  Groups all{{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "4"}};
  all.insert(all.end(), d.header.begin(), d.header.end());
  const Groups tables{
      {0, "ENDSEC"},       {0, "SECTION"},      {2, "TABLES"},       {0, "TABLE"},
      {2, "BLOCK_RECORD"}, {0, "BLOCK_RECORD"}, {5, "1F"},           {2, "_ArchTick"},
      {0, "BLOCK_RECORD"}, {5, "20"},           {2, "_Dot"},         {0, "BLOCK_RECORD"},
      {5, "21"},           {2, "MYARROW"},      {0, "BLOCK_RECORD"}, {5, "22"},
      {2, "*D1"},          {0, "ENDTAB"},       {0, "TABLE"},        {2, "DIMSTYLE"},
      {0, "DIMSTYLE"},     {105, "27"},         {2, "Plan"},         {41, "1"},
      {140, "1"}};
  all.insert(all.end(), tables.begin(), tables.end());
  all.insert(all.end(), d.style.begin(), d.style.end());
  const Groups blocks{{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}};
  all.insert(all.end(), blocks.begin(), blocks.end());
  for (const char* name : {"_ArchTick", "_Dot", "MYARROW"}) {
    const Groups b = block(name);
    all.insert(all.end(), b.begin(), b.end());
  }
  const Groups picture{
      {0, "BLOCK"},     {8, "0"},      {2, "*D1"}, {70, "1"},     {10, "0"},      {20, "0"},
      {3, "*D1"},       {0, "LINE"},   {8, "0"},   {10, "0"},     {20, "0"},      {11, "5"},
      {21, "5"},        {0, "TEXT"},   {8, "0"},   {10, "1"},     {20, "3"},      {40, "1"},
      {1, "PICTURE"},   {0, "ENDBLK"}, {8, "0"},   {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
      {0, "DIMENSION"}, {8, "0"},      {2, "*D1"}, {3, "Plan"}};
  all.insert(all.end(), picture.begin(), picture.end());
  all.insert(all.end(), d.dimension.begin(), d.dimension.end());
  const Groups end{{0, "ENDSEC"}, {0, "EOF"}};
  all.insert(all.end(), end.begin(), end.end());
  return text(all);
}

// An aligned dimension of the diagonal from (0, 0) to (5, 5), 7.0711 long; its line through
// (-1, 1).
Groups aligned(Groups more = {}) {
  Groups groups{{70, "1"}, {10, "-1"}, {20, "1"}, {13, "0"}, {23, "0"}, {14, "5"}, {24, "5"}};
  groups.insert(groups.end(), more.begin(), more.end());
  return groups;
}

// A radius dimension of the circle of radius 5 about the origin, its text at (x, 0).
Groups radius(const char* x) {
  return {{70, "4"}, {10, "0"}, {20, "0"}, {15, "5"}, {25, "0"}, {11, x}, {21, "0"}};
}

Groups overrides(Groups pairs) {
  Groups groups{{1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}};
  groups.insert(groups.end(), pairs.begin(), pairs.end());
  groups.push_back({1002, "}"});
  return groups;
}

struct Shown {
  std::optional<DimensionRecord> dimension;  // missing when shown as its block
  std::size_t pictures = 0;                  // instances of "*D1"
  std::size_t fills = 0;                     // filled polygons drawn
  std::vector<std::string> texts;
};

Shown shown(const Drawing& drawing) {
  Document document = test::importedDxf(drawingText(drawing));
  Shown s;
  for (const std::uint64_t id : document.store.entityIds()) {
    if (auto dimension = document.store.findDimension(id)) s.dimension = std::move(dimension);
  }
  for (const BlockInstance& instance : document.blocks.instances()) {
    if (document.blocks.findDefinition(instance.definitionId)->name == "*D1") ++s.pictures;
  }
  render::FrameInfo frame;
  frame.viewRect = {-100, -100, 100, 100};
  frame.viewportWidth = 800;
  frame.viewportHeight = 800;
  frame.unitsPerPixel = 0.25;
  render::CoreSceneRenderer renderer;
  render::testing::RecordingBackend backend;
  renderer.render(document, frame, backend, render::testing::everything());
  s.fills = backend.polygons.size();
  for (const render::testing::RecordedText& t : backend.texts)
    s.texts.push_back(t.string);
  return s;
}

TEST(DxfDimensionArrows, TheStyleGivesTheArrowheadsAndTheDecimalPlaces) {
  const struct {
    const char* name;
    Drawing drawing;
    const char* arrow;
    std::int32_t precision;
    std::size_t fills;
    const char* text;
  } cases[] = {
      {"no arrow block is the closed filled one, and no places the default four",
       {{}, {}, aligned()},
       "_ClosedFilled",
       4,
       2,
       "7.0711"},
      {"$DIMDEC gives the places a style leaves unset",
       {{{9, "$DIMDEC"}, {70, "1"}}, {}, aligned()},
       "_ClosedFilled",
       1,
       2,
       "7.1"},
      {"the style's own places win over $DIMDEC",
       {{{9, "$DIMDEC"}, {70, "1"}}, {{271, "2"}}, aligned()},
       "_ClosedFilled",
       2,
       2,
       "7.07"},
      {"the dimension's override wins over both",
       {{{9, "$DIMDEC"}, {70, "1"}},
        {{271, "2"}},
        aligned(overrides({{1070, "271"}, {1070, "3"}}))},
       "_ClosedFilled",
       3,
       2,
       "7.071"},
      {"DIMBLK by the handle of its block record",
       {{}, {{342, "1F"}}, aligned()},
       "_ArchTick",
       4,
       0,
       "7.0711"},
      {"DIMBLK by name, as files before handles give it",
       {{}, {{5, "_Dot"}}, aligned()},
       "_Dot",
       4,
       2,
       "7.0711"},
      {"a handle in group 5 names no arrowhead",
       {{}, {{5, "1F"}}, aligned()},
       "_ClosedFilled",
       4,
       2,
       "7.0711"},
      {"a handle of no record names none",
       {{}, {{342, "99"}}, aligned()},
       "_ClosedFilled",
       4,
       2,
       "7.0711"},
      {"DIMSAH with the same two arrowheads",
       {{}, {{173, "1"}, {343, "1F"}, {344, "1F"}}, aligned()},
       "_ArchTick",
       4,
       0,
       "7.0711"},
      {"the dimension's own arrow block",
       {{}, {}, aligned(overrides({{1070, "342"}, {1005, "1F"}}))},
       "_ArchTick",
       4,
       0,
       "7.0711"},
      {"a radius text inside its circle", {{}, {}, radius("2")}, "_ClosedFilled", 4, 1, "R5.0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown s = shown(c.drawing);
    ASSERT_TRUE(s.dimension);
    EXPECT_EQ(s.pictures, 0u);
    EXPECT_EQ(s.dimension->metadata.arrowBlockName, c.arrow);
    EXPECT_EQ(s.dimension->metadata.precision, c.precision);
    EXPECT_EQ(s.fills, c.fills);
    EXPECT_EQ(s.texts, std::vector<std::string>{c.text});
  }
}

// Where the rebuild would draw the dimension otherwise than the file shows it, its block is the
// picture: two different arrowheads, one of the drawing's own, a radius text outside its circle
// or a text moved far off the dimension line.
TEST(DxfDimensionArrows, WhatTheRebuildWouldDrawOtherwiseShowsAsItsBlock) {
  const struct {
    const char* name;
    Drawing drawing;
    bool picture;
  } cases[] = {
      {"DIMSAH with two arrowheads", {{}, {{173, "1"}, {343, "1F"}, {344, "20"}}, aligned()}, true},
      {"DIMSAH unset keeps DIMBLK at both ends",
       {{}, {{342, "1F"}, {343, "1F"}, {344, "20"}}, aligned()},
       false},
      {"an arrowhead of the drawing's own", {{}, {{342, "21"}}, aligned()}, true},
      {"a radius text outside its circle", {{}, {}, radius("8")}, true},
      {"a radius text inside it", {{}, {}, radius("4")}, false},
      {"a text moved far off its line", {{}, {}, aligned({{11, "20"}, {21, "-9"}})}, true},
      {"a text near where the rebuild puts it", {{}, {}, aligned({{11, "1.5"}, {21, "4"}})}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown s = shown(c.drawing);
    EXPECT_EQ(s.dimension.has_value(), !c.picture);
    EXPECT_EQ(s.pictures, c.picture ? 1u : 0u);
    if (c.picture) {
      EXPECT_EQ(s.texts, std::vector<std::string>{"PICTURE"});
    }
  }
}

// Dimensions of one style with arrowheads the file can name (a block it holds, or the closed
// filled one) keep them through a DXF save, the one that differs from the record carrying its
// own as an override; an arrowhead the file cannot name refuses the save.
TEST(DxfDimensionArrows, ArrowheadsSurviveADxfSave) {
  const auto twoDimensions = [](const char* first, const char* second) {
    Document document;
    Vec2 a{0, 0};
    Vec2 b{1, 0};
    document.blocks.createDefinitionWithMembers("_ArchTick",
                                                {document.store.addLine(a, b, EntityStyle{})});
    for (const auto& [x, arrow] : {std::pair{0.0, first}, std::pair{20.0, second}}) {
      DimensionMetadata metadata;
      metadata.arrowBlockName = arrow;
      metadata.precision = 2;
      Vec2 p1{x, 0};
      Vec2 p2{x + 10, 0};
      Vec2 p3{x + 5, 3};
      document.store.addDimension(p1, p2, p3, EntityStyle{}, 0, 0.0, "Plan", "", metadata);
    }
    return document;
  };
  for (const auto& [first, second] :
       {std::pair{"_ArchTick", "_ClosedFilled"}, std::pair{"_ClosedFilled", "_ArchTick"}}) {
    SCOPED_TRACE(first);
    Document reloaded = test::savedAsDxfAndImported(twoDimensions(first, second));
    std::vector<std::pair<double, std::string>> arrows;
    for (const std::uint64_t id : reloaded.store.entityIds()) {
      if (const auto dimension = reloaded.store.findDimension(id))
        arrows.emplace_back(dimension->p1.x, dimension->metadata.arrowBlockName);
    }
    std::sort(arrows.begin(), arrows.end());
    EXPECT_EQ(arrows, (std::vector<std::pair<double, std::string>>{{0.0, first}, {20.0, second}}));
  }
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(twoDimensions("_ArchTick", "_Oblique").exportDxf(dir / "saved.dxf", &error));
  EXPECT_EQ(error, "Conflicting DIMSTYLE snapshots for Plan; refusing lossy export");
}

}  // namespace
}  // namespace kv::dimension_arrows_test
