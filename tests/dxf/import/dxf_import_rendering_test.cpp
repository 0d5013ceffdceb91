// What an imported DXF draws: dimension texts at the height of their style's defaults.
#include <gtest/gtest.h>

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
