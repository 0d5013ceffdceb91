// AREACSV typed in the window: the layer chooser's pages and labels, the preview, the save
// dialog and the status line, and Cancel at each step writing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/app/created_window.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// What the command's reply puts on the status line, left there when the flow is cancelled.
constexpr char kAreaCsvCommandText[] =
    "Export areas of selected/all selectable closed polylines to CSV";

// A created window plus helpers that put layers and closed regions straight into its document, so
// that AREACSV is the one command under test. The answers to its dialogs are queued on the host
// beforehand.
struct AreaCsvWindow : CreatedWindow {
  // The result is dereferenced unchecked, so the name must be one the layer table accepts.
  std::uint32_t addLayer(const std::string& name) {
    return *window.document.layers.ensureLayer(name);
  }
  // Adds a closed path with a corner at the origin. Its area is w times h in drawing units, which
  // the report reads as square millimetres: 1000 by 2000 gives 2,000,000 mm², or 2 m².
  std::uint64_t rectangle(std::uint32_t layer, double w, double h) {
    EntityStyle style = window.document.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(layer);
    return window.document.store.addPath(std::vector<Vec2>{{0, 0}, {w, 0}, {w, h}, {0, h}}, true,
                                         EntityKind::kPolyline, style);
  }
  // OK on the chooser with the preselected layer.
  void acceptLayer() { host.radioChoiceAnswers.push_back({msg::kRadioChoiceOk, std::nullopt}); }

  test::TempDir dir;
};

// Reads in binary so that line ends are compared as written. A file that cannot be opened gives an
// empty string, which then fails the comparison in the test.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AreaCsvFlow, ChooserPreviewAndSaveWriteTheLayersRegions) {
  AreaCsvWindow w;
  const std::uint32_t walls = w.addLayer("Walls");
  const std::uint64_t id = w.rectangle(walls, 1000, 2000);
  // The chooser preselects the current layer, and acceptLayer names no choice of its own, so this
  // line decides which layer is exported.
  w.window.document.layers.setCurrentLayer(walls);
  const auto target = w.dir.path() / "out.csv";
  w.acceptLayer();
  w.host.okAnswer = true;
  w.host.fileAnswers.push_back(msg::FileChoice{target.string(), 1});
  w.submit("AREACSV");

  ASSERT_EQ(w.host.radioChoiceDialogs.size(), 1u);
  const msg::RadioChoiceDialog& chooser = w.host.radioChoiceDialogs[0];
  EXPECT_EQ(chooser.title, "Kalvenor | Area CSV");
  EXPECT_EQ(chooser.instruction, "Choose the layer containing the closed regions");
  ASSERT_EQ(chooser.choices.size(), 2u);  // 0 and Walls
  EXPECT_EQ(chooser.choices[1].text, "Walls   [#" + std::to_string(walls) + "]");
  EXPECT_EQ(chooser.selectedId, chooser.choices[1].id);

  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].caption, "Kalvenor | Area CSV Preview");
  // The preview rounds the area to three decimals, while the file below carries plain 2000000 and
  // 2.
  EXPECT_EQ(w.host.messageBoxes[0].text,
            "Layer: Walls\nClosed regions: 1\nArea: 2.000 m\u00b2\nUnmatched/ambiguous edges: "
            "0\n\nSave this layer report to CSV?");
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].initialName, "areas.csv");
  EXPECT_EQ(w.host.fileDialogs[0].defaultExtension, "csv");
  ASSERT_EQ(w.host.fileDialogs[0].filters.size(), 2u);
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].pattern, "*.csv");

  EXPECT_EQ(w.window.statusText, "Area CSV: 'Walls' / 1 region(s)");
  EXPECT_EQ(readText(target), "entity_id,layer_id,entity_type,area_mm2,area_m2\n" +
                                  std::to_string(id) + "," + std::to_string(walls) +
                                  ",POLYLINE,2000000,2\n");
}

TEST(AreaCsvFlow, PagesHoldThirtySixLayersAndOpenOnTheCurrentOne) {
  AreaCsvWindow w;
  std::uint32_t current = 0;
  // With 0, 40 layers; the current one is the 38th.
  for (int i = 2; i <= 40; ++i) {
    const std::uint32_t id = w.addLayer("L" + std::to_string(i));
    if (i == 38) current = id;
  }
  w.window.document.layers.setLayerFrozen(*w.window.document.layers.findIdByName("L40"), true);
  w.window.document.layers.setCurrentLayer(current);
  // The dialogs run as follows: the page with the current layer, the first page after Previous,
  // the second page after Next, and the second page again because no page follows it. With the
  // answers used up, that fourth dialog is cancelled.
  w.host.radioChoiceAnswers.push_back({4900, std::nullopt});  // Previous layers
  w.host.radioChoiceAnswers.push_back({4901, std::nullopt});  // Next layers
  w.host.radioChoiceAnswers.push_back({4901, std::nullopt});  // Next: none remain
  w.submit("AREACSV");

  ASSERT_EQ(w.host.radioChoiceDialogs.size(), 4u);  // the last one cancelled
  // This is the first dialog shown but the last page of layers. Layer 0 and L2 to L36 fill the 36
  // places of page one, so L37 to L40 are left here, with L38 second and the frozen L40 fourth.
  const auto& last = w.host.radioChoiceDialogs[0];
  ASSERT_EQ(last.choices.size(), 4u);
  EXPECT_EQ(last.choices[0].text.substr(0, 4), "L37 ");
  EXPECT_EQ(last.selectedId, last.choices[1].id);
  EXPECT_TRUE(last.choices[3].text.ends_with("   (hidden/frozen)")) << last.choices[3].text;
  const auto& first = w.host.radioChoiceDialogs[1];
  ASSERT_EQ(first.choices.size(), 36u);
  EXPECT_EQ(first.choices[0].text.substr(0, 2), "0 ");
  EXPECT_EQ(first.selectedId, first.choices[0].id);  // the current layer is not on this page
  EXPECT_EQ(w.host.radioChoiceDialogs[2].choices.size(), 4u);
  EXPECT_EQ(w.host.radioChoiceDialogs[3].choices.size(), 4u);
  EXPECT_EQ(w.window.statusText, kAreaCsvCommandText);
}

TEST(AreaCsvFlow, AnEmptyLayerIsReportedAndCancelWritesNothing) {
  AreaCsvWindow w;
  const std::uint32_t empty = w.addLayer("Empty");
  w.window.document.layers.setCurrentLayer(empty);
  w.acceptLayer();
  w.submit("AREACSV");
  EXPECT_EQ(w.window.statusText, "AREA CSV: no closed regions on layer 'Empty'");
  // The box is the plain report, not the preview, which has another caption.
  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].caption, "Kalvenor Area CSV");
  EXPECT_TRUE(w.host.fileDialogs.empty());

  // A layer with a region: Cancel on the preview, then on the save dialog.
  w.rectangle(empty, 10, 10);
  // The first pass stops at the preview, so no save dialog opens. The second passes the preview
  // and meets a save dialog with no queued answer, which cancels it. That makes one file dialog
  // over both passes.
  for (const bool previewOk : {false, true}) {
    w.acceptLayer();
    w.host.okAnswer = previewOk;
    w.submit("AREACSV");
    EXPECT_EQ(w.window.statusText, kAreaCsvCommandText);
  }
  EXPECT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(w.dir.path()));
}

}  // namespace
}  // namespace kv::ui
