// The artwork interchange reader: the format's limits and messages, and what each record type
// becomes in the drawing.
#include "exchange/artwork/artwork_interchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "tests/exchange/artwork/artwork_file_builder.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::ArtworkFileBuilder;

// Builds small record files with a builder, writes them to a temporary directory and reads them
// into a document, then compares the outcome with what the format promises. Refused files go
// through readFails, which also checks that the counts, the selection and the caller's report stay
// as they were. Accepted files go through readOrFail, and the tests then look at the layers, the
// selection and the stored entities. GoogleTest makes a new fixture for each test, so the document
// is shared by the reads within one test but not between tests.
const std::vector<Vec2> kSegment = {{0, 0}, {10, 5}};
const std::vector<Vec2> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

class ArtworkInterchangeTest : public ::testing::Test {
 protected:
  // The file name is part of the tested result: the block instance handle checked further down
  // contains "art.bin", so a new name here must be changed there too.
  std::filesystem::path write(const ArtworkFileBuilder& file) {
    const std::filesystem::path path = dir_ / "art.bin";
    file.write(path);
    return path;
  }

  // Reads the file; on failure checks that nothing changed and returns the reason.
  std::string readFails(const ArtworkFileBuilder& file) {
    // The sizes are taken before the read, so the check also works on a document that already
    // holds something. Counts are compared, not contents.
    const std::size_t entities = document_.store.entityIndex.size();
    const std::size_t layers = document_.layers.records().size();
    const std::vector<std::uint64_t> selected = document_.selectedEntities;
    ArtworkImportReport report;
    // A marker note. If a failed read cleared the report or added to it, the comparison below
    // would show it.
    report.notes = {"earlier"};
    std::string error;
    // EXPECT is used because the fatal ASSERT macros need a function that returns void, and this
    // one returns the message.
    EXPECT_FALSE(readArtworkInterchange(document_, write(file), &report, &error));
    EXPECT_EQ(document_.store.entityIndex.size(), entities);
    EXPECT_EQ(document_.layers.records().size(), layers);
    EXPECT_EQ(document_.selectedEntities, selected);
    EXPECT_EQ(report.notes, std::vector<std::string>{"earlier"});
    return error;
  }

  // A failure is recorded here but does not stop the test, so the caller then goes on with
  // whatever the report holds.
  ArtworkImportReport readOrFail(const ArtworkFileBuilder& file) {
    ArtworkImportReport report;
    std::string error;
    EXPECT_TRUE(readArtworkInterchange(document_, write(file), &report, &error)) << error;
    return report;
  }

  test::TempDir dir_;
  Document document_;
};

TEST_F(ArtworkInterchangeTest, RefusedFiles) {
  // A complete, valid file. One case below adds a single byte to it, so the spare byte is the only
  // thing wrong there.
  const auto oneSegment = [] {
    ArtworkFileBuilder file;
    file.header(1).path(1, 0xFF0000, "A", {kSegment});
    return file;
  };
  // Puts the value under test in x of the second point and keeps the rest valid, so the coordinate
  // check is what refuses the file.
  const auto coordinate = [](double value) {
    ArtworkFileBuilder file;
    file.header(1).path(1, 0, "A", {{{0, 0}, {value, 1}}});
    return file;
  };
  struct Case {
    const char* name;
    ArtworkFileBuilder file;
    const char* message;
  };
  const double infinity = std::numeric_limits<double>::infinity();
  // The size cases sit one step past a limit, and AcceptsTheLimits holds the matching largest
  // values. The 15 bytes are 8 of magic, 4 of count and 3 letters; the wrong magic case has 16 and
  // so gets past the size check. Cases built from raw fields after record() follow the file's
  // order: fill flag, loop count, then for a loop its closed flag and point count. One of them
  // declares three points but supplies two numbers, and must fail at the count, before any point
  // is read.
  const Case cases[] = {
      {"15 bytes", ArtworkFileBuilder().raw("KVART001").u32(1).raw("abc"),
       "Invalid artwork interchange size"},
      {"no records", ArtworkFileBuilder().header(0), "Invalid artwork record count"},
      {"wrong magic", ArtworkFileBuilder().raw("KVART002").u32(1).u32(0),
       "Invalid artwork interchange header"},
      {"200001 records", ArtworkFileBuilder().header(200001), "Invalid artwork record count"},
      {"101 notes", ArtworkFileBuilder().header(1, std::vector<std::string>(101, "n")),
       "Invalid artwork record count"},
      {"long note", ArtworkFileBuilder().header(1, {std::string(4097, 'n')}),
       "invalid binary string length"},
      {"layer of 1025 bytes",
       ArtworkFileBuilder().header(1).path(1, 0, std::string(1025, 'L'), {kSegment}),
       "invalid binary string length"},
      {"colour above 24 bits", ArtworkFileBuilder().header(1).path(1, 0x1000000, "A", {kSegment}),
       "Invalid artwork style"},
      {"empty layer", ArtworkFileBuilder().header(1).path(1, 0, "", {kSegment}),
       "Invalid artwork style"},
      {"coordinate above 1e12", coordinate(1.0000001e12), "Invalid artwork coordinate"},
      {"infinite coordinate", coordinate(infinity), "Invalid artwork coordinate"},
      {"NaN coordinate", coordinate(std::nan("")), "Invalid artwork coordinate"},
      {"path with two loops", ArtworkFileBuilder().header(1).path(1, 0, "A", {kSegment, kSegment}),
       "Invalid artwork loops"},
      {"curve with two loops", ArtworkFileBuilder().header(1).path(4, 0, "A", {kSegment, kSegment}),
       "Invalid artwork loops"},
      {"no loops", ArtworkFileBuilder().header(1).path(2, 0, "A", {}), "Invalid artwork loops"},
      {"fill flag 2", ArtworkFileBuilder().header(1).record(2, 0, "A").u8(2).u32(1),
       "Invalid artwork loops"},
      {"region loop of two points", ArtworkFileBuilder().header(1).path(2, 0, "A", {kSegment}),
       "Invalid artwork point count"},
      {"path of one point", ArtworkFileBuilder().header(1).path(1, 0, "A", {{{1, 1}}}),
       "Invalid artwork point count"},
      {"closed flag 2", ArtworkFileBuilder().header(1).record(1, 0, "A").u8(0).u32(1).u8(2).u32(2),
       "Invalid artwork point count"},
      {"2000001 points",
       ArtworkFileBuilder().header(1).record(1, 0, "A").u8(0).u32(1).u8(0).u32(2000001),
       "Invalid artwork point count"},
      {"more points than bytes left",
       ArtworkFileBuilder().header(1).record(1, 0, "A").u8(0).u32(1).u8(0).u32(3).real(0).real(0),
       "Invalid artwork point count"},
      {"text of height 0", ArtworkFileBuilder().header(1).text(0, "A", {0, 0}, 0, 0, "x"),
       "Invalid artwork text"},
      {"empty text", ArtworkFileBuilder().header(1).text(0, "A", {0, 0}, 1, 0, ""),
       "Invalid artwork text"},
      {"type 0", ArtworkFileBuilder().header(1).record(0, 0, "A"), "Unknown artwork record type"},
      {"type 5", ArtworkFileBuilder().header(1).record(5, 0, "A"), "Unknown artwork record type"},
      {"spare byte", oneSegment().u8(0), "Trailing artwork interchange data"},
      {"missing record", ArtworkFileBuilder().header(2).path(1, 0, "A", {kSegment}),
       "binary record exceeds declared payload"},
      {"good record then a bad one",
       ArtworkFileBuilder().header(2).path(1, 0, "A", {kSegment}).text(0, "A", {0, 0}, -1, 0, "x"),
       "Invalid artwork text"},
  };
  // The cases run one after another on the same document. The last one has a good record before
  // the bad one, so it fails if the reader adds entities before the whole file has been accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readFails(c.file), c.message);
  }
  std::string error;
  // The report may be null. The message for a file that cannot be opened is checked just for being
  // present, not for its wording.
  EXPECT_FALSE(readArtworkInterchange(document_, dir_ / "missing.bin", nullptr, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(ArtworkInterchangeTest, AcceptsTheLimits) {
  // Puts the largest accepted values in one file: 100 notes of 4096 characters, a layer name of
  // 1024 bytes, colour 0xFFFFFF and coordinates of 1e12 with either sign.
  readOrFail(ArtworkFileBuilder()
                 .header(1, std::vector<std::string>(100, std::string(4096, 'n')))
                 .path(1, 0xFFFFFF, std::string(1024, 'L'), {{{-1e12, 0}, {1e12, 1e12}}}));
  EXPECT_EQ(document_.store.entityIndex.size(), 1u);
}

TEST_F(ArtworkInterchangeTest, RecordsBecomeEntitiesOnImportLayers) {
  // One record for each case that matters: a closed path, a region with two loops, a region with
  // the other fill flag, a text and a curve. The order counts, because the selection is read by
  // position below.
  ArtworkFileBuilder file;
  file.header(5, {"image skipped", "clip ignored"})
      .path(1, 0xFF0000, "Page 1", {kSegment}, false, true)
      .path(2, 0x0000FF, "Page 1", {kSquare, {{2, 2}, {4, 2}, {4, 4}}}, true)
      .path(2, 0x00FF00, "Page 2", {kSquare}, false)
      .text(0x123456, "Page 2", {3, 4}, 2.5, 0.5, "A-101")
      .path(4, 0x808080, "Page 2", {{{0, 0}, {1, 1}, {2, 0}}});
  const ArtworkImportReport report = readOrFail(file);
  // The curve is included in the five objects and is counted again as the single curve prototype.
  EXPECT_EQ(report.objectsImported, 5u);
  EXPECT_EQ(report.curvePrototypes, 1u);
  EXPECT_EQ(report.notes, (std::vector<std::string>{"image skipped", "clip ignored"}));

  const std::optional<std::uint32_t> page1 = document_.layers.findIdByName("Import/Page 1");
  const std::optional<std::uint32_t> page2 = document_.layers.findIdByName("Import/Page 2");
  // ASSERT stops the test here, since page1 is dereferenced below and an empty optional must not
  // be.
  ASSERT_TRUE(page1 && page2);
  // Five records share two layer names, so the import adds two layers beside the one other layer
  // in the document.
  EXPECT_EQ(document_.layers.records().size(), 3u);

  // Four of the five records are selected as entities, in file order. The curve is missing here
  // because it arrives as a block instance, checked at the end.
  ASSERT_EQ(document_.selectedEntities.size(), 4u);
  const std::uint64_t path = document_.selectedEntities[0];
  EXPECT_EQ(document_.store.entityKind(path), static_cast<std::uint8_t>(EntityKind::kCurve));
  EXPECT_EQ(document_.store.copyPathPoints(path), kSegment);
  // Closing is kept as a flag: the stored points are still the two of kSegment, with the first one
  // not repeated.
  EXPECT_TRUE(document_.store.findPath(path)->closed);
  const EntityStyle style = *document_.store.entityStyle(path);
  EXPECT_EQ(style.color, 0xFF0000u);
  EXPECT_EQ(style.layerId, static_cast<std::int32_t>(*page1));
  EXPECT_EQ(style.flags, 0x100);
  EXPECT_EQ(style.linetypeCode, 0);
  EXPECT_EQ(style.linetypeScale, 1.0f);

  struct Region {
    std::uint64_t id;
    std::uint16_t flags;
    std::uint32_t color;
    std::uint32_t loops;
  };
  // The region written with true has flags 0x700 and the one written with false 0x300, so the fill
  // argument shows up in the style flags. Both still get a solid fill material in the record's
  // colour.
  for (const Region& region : {Region{document_.selectedEntities[1], 0x700, 0x0000FF, 2},
                               Region{document_.selectedEntities[2], 0x300, 0x00FF00, 1}}) {
    EXPECT_EQ(document_.store.entityKind(region.id),
              static_cast<std::uint8_t>(EntityKind::kSurface));
    EXPECT_EQ(document_.store.entityStyle(region.id)->flags, region.flags);
    EXPECT_EQ(document_.store.surfaceLoopCount(region.id), region.loops);
    const SurfaceMaterial* material = document_.store.surfaceHatch(region.id);
    // The material is dereferenced next, so a null pointer has to end the test.
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->kind, kMaterialSolidFill);
    EXPECT_EQ(material->color, region.color);
  }

  const std::optional<TextRecord> text = document_.store.findText(document_.selectedEntities[3]);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "A-101");
  EXPECT_EQ(text->position, Vec2(3, 4));
  EXPECT_DOUBLE_EQ(text->height, 2.5);
  EXPECT_DOUBLE_EQ(text->rotation, 0.5);

  ASSERT_EQ(document_.selectedInstances.size(), 1u);
  const BlockInstance* instance = document_.blocks.findInstance(document_.selectedInstances[0]);
  ASSERT_NE(instance, nullptr);
  // The handle joins a prefix, the file's name without its directory, and 5; the curve is the
  // fifth record.
  EXPECT_EQ(instance->handle, "PDF_AI:art.bin:5");
  const BlockDefinition* definition = document_.blocks.findDefinition(instance->definitionId);
  ASSERT_NE(definition, nullptr);
  ASSERT_EQ(definition->components.size(), 1u);
  // The definition is named after the entity it contains. That id is known only after the import,
  // so the expected name is built from the component itself.
  EXPECT_EQ(definition->name, "PDF_AI_CURVE_" + std::to_string(definition->components[0].entityId));
}

TEST_F(ArtworkInterchangeTest, ImportingAgainMakesNewLayers) {
  ArtworkFileBuilder file;
  // Two records with the same layer name share one layer within an import.
  file.header(2).path(1, 0, "A", {kSegment}).path(1, 0, "A", {kSegment});
  readOrFail(file);
  readOrFail(file);
  EXPECT_TRUE(document_.layers.findIdByName("Import/A"));
  // The second import does not reuse "Import/A" but takes a numbered name, so the two imports stay
  // on separate layers.
  EXPECT_TRUE(document_.layers.findIdByName("Import/A (2)"));
  EXPECT_EQ(document_.layers.records().size(), 3u);
  // Two imports of two records give four entities; the earlier ones are kept.
  EXPECT_EQ(document_.store.entityIndex.size(), 4u);
  // The selection is the second import only.
  EXPECT_EQ(document_.selectedEntities.size(), 2u);
}

}  // namespace
}  // namespace kv
