// What an imported DXF draws: the texts of block attributes, each once where its ATTRIB puts
// it, and dimension texts at the height of their style's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dxf/import/dxf_import.h"
#include "render/core/core_scene_renderer.h"
#include "tests/render/core/recording_backend.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// DXF text of "code value" lines, one group a line.
std::string dxfOf(const std::vector<std::string>& groups) {
  std::string text;
  for (const std::string& group : groups) {
    const std::size_t space = group.find(' ');
    text += group.substr(0, space) + "\n" + group.substr(space + 1) + "\n";
  }
  return text + "0\nEOF\n";
}

Document imported(const std::string& text) {
  test::TempDir dir;
  test::writeFileBytes(dir / "drawing.dxf", text);
  Document document;
  std::string error;
  EXPECT_TRUE(
      importCanonicalDxf(document, dir / "drawing.dxf", DwgImportOptions{}, {}, nullptr, &error))
      << error;
  return document;
}

std::vector<render::testing::RecordedText> drawnTexts(const Document& document) {
  render::FrameInfo frame;
  frame.viewRect = {-1000, -1000, 1000, 1000};
  frame.viewportWidth = 800;
  frame.viewportHeight = 800;
  frame.unitsPerPixel = 0.01;
  render::CoreSceneRenderer renderer;
  render::testing::RecordingBackend backend;
  renderer.render(document, frame, backend, render::testing::everything());
  return backend.texts;
}

// Block DOOR has a line, an attribute definition NUMBER (default D0), a constant one (WOOD) and
// one, NOTE, that no INSERT fills in. One INSERT gives NUMBER where the definition has it,
// another, turned and scaled, gives it a place of its own and also an ATTRIB whose tag the
// block does not define; a free ATTDEF stands in model space.
// clang-format off
const std::vector<std::string> kDoors = {
    "0 SECTION", "2 BLOCKS", "0 BLOCK", "2 DOOR", "70 2", "10 0", "20 0",
    "0 LINE", "8 0", "10 0", "20 0", "11 4", "21 0",
    "0 ATTDEF", "8 0", "10 0", "20 1", "40 1", "1 D0", "3 Number", "2 NUMBER", "70 0",
    "0 ATTDEF", "8 0", "10 0", "20 2", "40 1", "1 WOOD", "2 MAKER", "70 2",
    "0 ATTDEF", "8 0", "10 0", "20 3", "40 1", "1 NOTE-DEFAULT", "2 NOTE", "70 0",
    "0 ENDBLK", "0 ENDSEC", "0 SECTION", "2 ENTITIES",
    "0 INSERT", "8 0", "2 DOOR", "66 1", "10 10", "20 0",
    "0 ATTRIB", "8 0", "10 10", "20 1", "40 1", "1 D7", "2 NUMBER", "70 0",
    "0 SEQEND", "8 0",
    "0 INSERT", "8 0", "2 DOOR", "66 1", "10 100", "20 0", "41 2", "42 2", "50 90",
    "0 ATTRIB", "8 0", "10 5", "20 20", "40 3", "50 30", "1 D8", "2 number", "70 0",
    "0 ATTRIB", "8 0", "10 30", "20 5", "40 1", "1 LOOSE", "2 NOSUCH", "70 0",
    "0 SEQEND", "8 0",
    "0 ATTDEF", "8 0", "10 50", "20 0", "40 1", "1 FREE", "2 FREETAG", "70 0",
    "0 ENDSEC"};
// clang-format on

TEST(DxfImportRendering, AnInsertDrawsEachAttributeOnceWhereItsAttribPutsIt) {
  const Document document = imported(dxfOf(kDoors));
  std::vector<std::string> texts;
  for (const auto& text : drawnTexts(document))
    texts.push_back(text.string);
  std::sort(texts.begin(), texts.end());
  // The constant definition shows in both instances, the filled-in one as each INSERT's value,
  // the unfilled one nowhere; the ATTRIB without a definition and the free ATTDEF stand alone.
  EXPECT_EQ(texts, (std::vector<std::string>{"D7", "D8", "FREE", "LOOSE", "WOOD", "WOOD"}));

  for (const auto& text : drawnTexts(document)) {
    SCOPED_TRACE(text.string);
    if (text.string == "D7") {
      EXPECT_NEAR(text.text.position.x, 10.0, 1e-9);
      EXPECT_NEAR(text.text.position.y, 1.0, 1e-9);
      EXPECT_NEAR(text.text.height, 1.0, 1e-9);
    } else if (text.string == "D8") {
      EXPECT_NEAR(text.text.position.x, 5.0, 1e-9);
      EXPECT_NEAR(text.text.position.y, 20.0, 1e-9);
      EXPECT_NEAR(text.text.height, 3.0, 1e-9);
      EXPECT_NEAR(text.text.rotation, 30.0 * std::numbers::pi / 180.0, 1e-9);
    }
  }
}

// A DIMSTYLE without DIMTXT: the text is DXF's default height in drawing units, 0.18 in an
// imperial drawing and 2.5 in a metric one, whatever the units are.
TEST(DxfImportRendering, DimensionTextsTakeTheDefaultHeightOfTheMeasurementSystem) {
  struct Case {
    const char* name;
    const char* insunits;
    const char* measurement;
    double expected;  // millimetres
  };
  const Case cases[] = {
      {"inches", "1", "0", 0.18 * 25.4},
      {"millimetres", "4", "1", 2.5},
      {"metres", "6", "1", 2500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document document = imported(dxfOf({"0 SECTION",      "2 HEADER",
                                              "9 $INSUNITS",    std::string("70 ") + c.insunits,
                                              "9 $MEASUREMENT", std::string("70 ") + c.measurement,
                                              "0 ENDSEC",       "0 SECTION",
                                              "2 TABLES",       "0 TABLE",
                                              "2 DIMSTYLE",     "0 DIMSTYLE",
                                              "2 Standard",     "70 0",
                                              "0 ENDTAB",       "0 ENDSEC",
                                              "0 SECTION",      "2 ENTITIES",
                                              "0 DIMENSION",    "8 0",
                                              "3 Standard",     "70 1",
                                              "10 0",           "20 0.5",
                                              "13 0",           "23 0",
                                              "14 0.3",         "24 0",
                                              "0 ENDSEC"}));
    const std::vector<render::testing::RecordedText> texts = drawnTexts(document);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].text.height, c.expected, 1e-9 * c.expected);
  }
}

}  // namespace
}  // namespace kv
