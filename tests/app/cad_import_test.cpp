// The background CAD import of the main window: the refusals at its start, the current drawing
// staying editable while the task is held, its progress relayed through posted messages, the new
// tab fitted to the drawing on success, and every failure leaving the tabs as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "app/shell/recent_preview_store.h"
#include "dwg/convert/fallback_converters.h"
#include "platform/process/restricted_process.h"
#include "render/view/view_fit.h"
#include "tests/app/cad_import_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/missing_peer.h"
#include "tests/support/scoped_variable.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

std::size_t tabCount(const AppWindow& window) {
  return window.sessions.tabs().size();
}

// Without an active tab this gives an empty name, so a comparison fails instead of following a
// null pointer.
std::string activeTabName(const AppWindow& window) {
  const DocumentTab* tab = window.sessions.findTab();
  return tab ? tab->displayName : "";
}

// True only when all three switches are 0; one snap left on makes it false.
bool snapsOff(const Document& drawing) {
  const DraftingSettings s = drawing.draftingSettings();
  return s.snapMaster == 0 && s.gridSnap == 0 && s.objectSnap == 0;
}

TEST(CadImportStart, RefusesWhatItCannotImport) {
  CadImportWindow w;
  // A folder with a drawing's extension passes the check on the name, so it takes the check for a
  // regular file to refuse it.
  std::filesystem::create_directory(w.dir / "a.dxf");
  const struct {
    std::string path;
    const char* status;
    bool warningBox;
  } cases[] = {
      {(w.dir / "x.txt").string(), "Explorer open supports DWG and DXF only", false},
      {(w.dir / "missing.dxf").string(), "CAD source does not exist or is not a regular file",
       true},
      {(w.dir / "a.dxf").string(), "CAD source does not exist or is not a regular file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // One window serves all the cases, so boxes from the case before are cleared to keep the count
    // per case.
    w.host.messageBoxes.clear();
    w.window.importCadFile(c.path);
    EXPECT_EQ(w.window.statusText, c.status);
    // A refusal must leave no task behind, neither a pending result nor a running progress, or the
    // next import would be turned away as already running.
    EXPECT_FALSE(w.window.pendingCadImport.valid());
    EXPECT_FALSE(w.window.cadImport.cadImportProgress.running());
    ASSERT_EQ(w.host.messageBoxes.size(), c.warningBox ? 1u : 0u);
    if (c.warningBox) {
      EXPECT_EQ(w.host.messageBoxes[0].text, c.status);
      EXPECT_EQ(w.host.messageBoxes[0].caption, "Kalvenor CAD import");
      EXPECT_EQ(w.host.messageBoxes[0].icon, msg::MessageBoxIcon::kWarning);
    }
  }
}

// While the task is held the current drawing stays editable, the progress reaches the status
// line through posted messages, and nothing else may start or close the window.
TEST(CadImportStart, TheCurrentDrawingStaysEditableWhileTheTaskIsHeld) {
  CadImportWindow w;
  const std::filesystem::path source = w.writeRectangleDxf("d.dxf");
  w.window.importCadFile(source);
  EXPECT_EQ(w.window.statusText,
            "DWG import running in background; current drawing remains editable");
  EXPECT_EQ(w.window.cadImport.cadImportProgress.snapshot().text, "Preparing CAD import");
  // The snaps of the drawing that is open go off as soon as the import starts, not when it ends.
  EXPECT_TRUE(snapsOff(w.window.document));
  EXPECT_TRUE(w.window.importLock.covers(source));

  // The second request is refused while the first is held, and the lock must still cover the first
  // file afterwards.
  w.window.importCadFile(w.writeRectangleDxf("e.dxf"));
  EXPECT_EQ(w.window.statusText, "CAD import is already running");
  EXPECT_TRUE(w.window.importLock.covers(source));

  w.submit("line 0,0 10,0");
  // The empty line ends the LINE command, leaving the single segment counted below.
  w.submit("");
  EXPECT_EQ(w.window.document.store.lines.size(), 1u);

  // A posted repaint still has to be served while the import runs. The count is compared with its
  // earlier value because other steps have already invalidated the window.
  const int invalidations = w.host.invalidations;
  w.host.post(kMsgRepaint);
  w.host.pumpPosted();
  EXPECT_GT(w.host.invalidations, invalidations);

  // The relay only posts a message; the status line changes when the window handles it. That is
  // why the post is checked first and the message then sent by hand.
  w.window.relayCadImportProgress(
      {.phase = 3, .step = 3, .total = 8, .fraction = 0.5, .workers = 4, .message = "Resolving"});
  EXPECT_EQ(w.host.takePosted(), std::vector<std::uint32_t>{kMsgCadImportProgress});
  w.send(kMsgCadImportProgress);
  EXPECT_EQ(w.window.statusText, "DWG: Resolving");
  const CadImportProgressState progress = w.window.cadImport.cadImportProgress.snapshot();
  EXPECT_EQ(progress.fraction, 0.5);
  EXPECT_EQ(progress.step, 3u);
  EXPECT_EQ(progress.total, 8u);
  EXPECT_EQ(progress.workers, 4u);

  w.host.messageBoxes.clear();
  // Closing is refused with a box while the task is active, and the window has to exist
  // afterwards.
  w.send(msg::kWmClose);
  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].text, "A DWG import is still active. Cancel it before closing.");
  EXPECT_EQ(w.host.messageBoxes[0].caption, "Kalvenor");
  EXPECT_EQ(w.host.messageBoxes[0].icon, msg::MessageBoxIcon::kInformation);
  EXPECT_TRUE(w.host.exists);

  w.complete();
  EXPECT_EQ(activeTabName(w.window), "d.dxf");
  // The four sides of the rectangle are alone in the new tab. The line drawn during the import
  // belongs to the earlier drawing, so the count is 4 and not 5.
  EXPECT_EQ(w.window.document.store.lines.size(), 4u);
}

TEST(CadImportFinish, ADxfRectangleOpensInANewFittedTab) {
  CadImportWindow w;
  const std::filesystem::path source = w.writeRectangleDxf("DRAWING.DXF");
  const std::size_t tabsBefore = tabCount(w.window);
  w.window.importCadFile(source);
  // The capture can start after the import because the task is still held and is let go by
  // complete().
  testing::internal::CaptureStderr();
  w.complete();
  const std::string log = testing::internal::GetCapturedStderr();

  ASSERT_EQ(tabCount(w.window), tabsBefore + 1);
  EXPECT_EQ(activeTabName(w.window), "DRAWING.DXF");
  EXPECT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - DRAWING.DXF");
  EXPECT_EQ(w.window.document.store.lines.size(), 4u);
  EXPECT_TRUE(snapsOff(w.window.document));
  EXPECT_TRUE(w.host.messageBoxes.empty());

  const std::filesystem::path reportPath = w.dir / "DRAWING.DXF.kalvenor.validation.json";
  // The report is written beside the source, under the source's full name with a suffix, so
  // DRAWING.DXF keeps its capitals and extension in it.
  const std::string json = test::readFileBytes(reportPath);
  EXPECT_NE(json.find("\"backend\": \"Kalvenor canonical DXF import\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"passed\": true"), std::string::npos);

  EXPECT_TRUE(w.window.statusText.starts_with(
      "CAD imported in new tab: PASS backend=Kalvenor canonical DXF import entities=4"))
      << w.window.statusText;
  EXPECT_TRUE(w.window.statusText.ends_with(
      " | report: DRAWING.DXF.kalvenor.validation.json | Dense visible fit"))
      << w.window.statusText;

  const platform::CanvasRect pane = w.window.paneRect(0);
  // The rectangle covers 0 to 1000 by 0 to 500. The expected view is computed from those bounds
  // and the pane's real size, so the test does not depend on the window's dimensions.
  const ViewFit fit = fitViewToBounds({0, 0, 1000, 500}, pane.width(), pane.height(), 0.98);
  EXPECT_DOUBLE_EQ(w.window.viewScale, fit.scale);
  EXPECT_DOUBLE_EQ(w.window.viewCentre.x, fit.centre.x);
  EXPECT_DOUBLE_EQ(w.window.viewCentre.y, fit.centre.y);
  EXPECT_TRUE(w.window.boundsOverlay.on);

  // On success the lock on the source moves from the import to the new tab. A second claim fails
  // because the tab holds the file, while the import's own lock is empty and ready for the next
  // one.
  const std::uint64_t tab = w.window.sessions.findTab()->id;
  ASSERT_EQ(w.window.tabLocks.count(tab), 1u);
  EXPECT_TRUE(w.window.tabLocks[tab].covers(source));
  DrawingSessionLock second;
  EXPECT_FALSE(second.claim(source));
  EXPECT_EQ(w.window.importLock.count(), 0u);

  // A DXF does not go through the bridge, so its share of the time is exactly zero.
  EXPECT_NE(log.find("[Kalvenor ImportPerf] bridge_ms=0.00 staging_read_ms="), std::string::npos)
      << log;
  EXPECT_NE(log.find("Interactive DWG Extents AABB [0.000, 0.000] - [1000.000, 500.000] | "
                     "dense fit\n"),
            std::string::npos)
      << log;
  const CadImportProgressState progress = w.window.cadImport.cadImportProgress.snapshot();
  EXPECT_FALSE(progress.running);
  EXPECT_TRUE(progress.finished);
  EXPECT_EQ(progress.finishedCaption, kCadImportCompleteCaption);
  EXPECT_EQ(progress.fraction, 1.0);
}

// The DXF reader refuses a file without model-space content, so the drawing that imports empty
// comes from an importer that reads nothing.
TEST(CadImportFinish, AnEmptyDrawingKeepsTheUnitViewAtTheOrigin) {
  CadImportWindow w;
  // A scale other than 1 is set first, so that the 1.0 expected at the end cannot simply be the
  // old view left in place.
  w.window.viewScale = 3.0;
  // Reports success without touching the document or the report, which leaves a drawing with no
  // bounds to fit.
  w.window.cadImport.cadImporter = [](int, Document&, const std::filesystem::path&,
                                      const DwgImportOptions&, DwgValidationReport*,
                                      std::string*) { return true; };
  w.window.importCadFile(w.writeRectangleDxf("empty.dxf"));
  w.complete();
  EXPECT_EQ(activeTabName(w.window), "empty.dxf");
  EXPECT_TRUE(w.window.statusText.ends_with(" | No visible objects to fit")) << w.window.statusText;
  EXPECT_EQ(w.window.viewScale, 1.0);
  EXPECT_EQ(w.window.viewCentre.x, 0.0);
  EXPECT_EQ(w.window.viewCentre.y, 0.0);
  EXPECT_FALSE(w.window.boundsOverlay.on);
}

// A DWG goes through the real bridge into a semantic store, which the first canvas reports on.
TEST(CadImportFinish, ADwgThroughTheBridgeOpensAsASemanticCanvas) {
  // This test needs the bridge's packages. Without them it is skipped and not failed.
  if (!std::filesystem::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
    KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  const std::filesystem::path node = findExecutableOnPath("node");
  ASSERT_FALSE(node.empty());
  CadImportWindow w;
  const std::filesystem::path source = w.dir / "plan.dwg";
  platform::RestrictedProcess writer;
  // The script writes a real DWG into the test's folder through the bridge program. It runs in a
  // separate process, and the import may begin only after it has ended with code 0.
  ASSERT_TRUE(platform::launchRestrictedProcess(
      writer,
      {node.string(), KV_SOURCE_DIR "/tests/dwg/bridge/write_test_dwg.mjs", "end-to-end",
       source.string(), KV_DWG_BRIDGE_PROGRAM},
      w.dir.path()));
  ASSERT_EQ(writer.wait(std::chrono::seconds(60)), 0);
  // Set before the import starts, so the import finds the bridge, and put back when the test ends.
  const test::ScopedVariable bridge("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM);

  w.window.importCadFile(source);
  w.complete();
  EXPECT_EQ(activeTabName(w.window), "plan.dwg");
  // The semantic store shows that the drawing came in through the bridge's path; the status text
  // is printed on failure because it names the reason.
  ASSERT_TRUE(w.window.document.semanticStore) << w.window.statusText;
  EXPECT_TRUE(w.window.statusText.ends_with(" | semantic canvas ready (native edit on demand)"))
      << w.window.statusText;
  EXPECT_TRUE(w.window.paintState.fastOpenStartMs.has_value());
  EXPECT_TRUE(std::filesystem::is_regular_file(w.dir / "plan.dwg.kalvenor.validation.json"));
}

// An importer that reports what the driver found in a drawing it could read.
CadImporter reportingImporter(std::uint64_t unsupported, bool recovery) {
  return [=](int kind, Document& target, const std::filesystem::path& source,
             const DwgImportOptions& options, DwgValidationReport* report, std::string* error) {
    const bool ok = AppWindow::realCadImporter()(kind, target, source, options, report, error);
    // The report is written to without a check, so this importer needs a caller that passes one.
    // It is changed even when the import failed.
    report->unsupportedEntities = unsupported;
    report->compatibilityRecoveryUsed = recovery;
    return ok;
  };
}

// The two findings are tried in separate windows. With unsupported at 0 and recovery on, one box
// appears, so a recovery alone does not bring up the box about unsupported records.
TEST(CadImportFinish, TheDriversFindingsShowInWarningBoxes) {
  {
    CadImportWindow w;
    w.window.cadImport.cadImporter = reportingImporter(3, false);
    w.window.importCadFile(w.writeRectangleDxf("d.dxf"));
    w.complete();
    ASSERT_EQ(w.host.messageBoxes.size(), 1u);
    EXPECT_EQ(w.host.messageBoxes[0].caption, "Kalvenor · DWG source object warning");
    EXPECT_EQ(w.host.messageBoxes[0].icon, msg::MessageBoxIcon::kWarning);
    EXPECT_NE(w.host.messageBoxes[0].text.find(
                  "fully reconstructed.\n\nUnsupported/quarantined records: 3\nProprietary"),
              std::string::npos);
  }
  {
    CadImportWindow w;
    w.window.cadImport.cadImporter = reportingImporter(0, true);
    w.window.importCadFile(w.writeRectangleDxf("d.dxf"));
    w.complete();
    ASSERT_EQ(w.host.messageBoxes.size(), 1u);
    EXPECT_EQ(w.host.messageBoxes[0].caption, "DWG compatibility recovery (partial fidelity)");
    EXPECT_EQ(w.host.messageBoxes[0].text,
              "The primary DWG decoder could not read this drawing.\n\nKalvenor opened a separate "
              "document using an independent DXF compatibility conversion. Some dynamic blocks, "
              "XREFs, dimensions or proxy entities may differ.\n\nReview the validation report "
              "and save to a NEW file. The original DWG was not modified.");
  }
}

// A file cut short says so in the status line and in the finished card's warning box, whether
// what was left of it opened or not.
TEST(CadImportFinish, AFileCutShortIsNamedInTheStatusLineAndTheCard) {
  const struct {
    const char* name;
    // Set in the cases that shorten the rectangle's file; the case that replaces the whole text
    // leaves it null and uses the next field.
    const char* cutBefore;  // the rectangle's file ends just before this text
    const char* text;       // else the file is this text
    const char* warning;
    const char* status;
    // An import that opened has no box at all, since its warning goes to the status line and the
    // card. Cutting inside the HEADER section still opens a tab, but with nothing to fit.
    std::size_t boxes;  // the refusal's box
  } cases[] = {
      {"without EOF", "0\nEOF\n", nullptr,
       "DXF file ends without EOF after its last section; the file may be truncated",
       "CAD imported in new tab: DXF file ends without EOF after its last section; the file may "
       "be truncated | report: cut.dxf.kalvenor.validation.json | Dense visible fit",
       0},
      {"inside its first section", "9\n$LTSCALE\n", nullptr,
       "DXF file ends inside section HEADER; the file may be truncated",
       "CAD imported in new tab: DXF file ends inside section HEADER; the file may be truncated "
       "| report: cut.dxf.kalvenor.validation.json | No visible objects to fit",
       0},
      {"after a solid it cannot draw", nullptr, "0\nSECTION\n2\nENTITIES\n0\n3DSOLID\n8\n0\n",
       "DXF file ends inside section ENTITIES; the file may be truncated",
       "CAD import rejected: DXF holds nothing this program can draw: 3DSOLID | DXF file ends "
       "inside section ENTITIES; the file may be truncated",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CadImportWindow w;
    const std::filesystem::path source = w.writeRectangleDxf("cut.dxf");
    const std::string text = test::readFileBytes(source);
    // If the marker is not found, the result is npos and the assertion stops the test; otherwise
    // substr would quietly keep the whole file. For a replaced text the cut is 0 and goes unused.
    const std::size_t cut = c.cutBefore != nullptr ? text.find(c.cutBefore) : 0;
    ASSERT_NE(cut, std::string::npos);
    test::writeFileBytes(source, c.text != nullptr ? std::string(c.text) : text.substr(0, cut));
    w.window.importCadFile(source);
    w.complete();
    EXPECT_EQ(w.window.statusText, c.status);
    // A refusal's box says why too.
    ASSERT_EQ(w.host.messageBoxes.size(), c.boxes);
    // The blank line before the warning is part of the search, so the warning must stand as a
    // paragraph of its own. In the cases without a box this loop checks nothing.
    for (const auto& box : w.host.messageBoxes)
      EXPECT_NE(box.text.find(std::string("\n\n") + c.warning), std::string::npos) << box.text;
    const CadImportProgressState progress = w.window.cadImport.cadImportProgress.snapshot();
    // The card counts as finished after a refusal too, and carries the same warning as after a
    // success.
    EXPECT_TRUE(progress.finished);
    EXPECT_EQ(progress.warning, c.warning);
  }
  // A whole file warns of nothing.
  CadImportWindow w;
  // The uncut file is the counterpart: the same rectangle with its end marker must leave both the
  // status line and the card without a warning.
  w.window.importCadFile(w.writeRectangleDxf("whole.dxf"));
  w.complete();
  EXPECT_EQ(w.window.statusText.find("truncated"), std::string::npos) << w.window.statusText;
  EXPECT_EQ(w.window.cadImport.cadImportProgress.snapshot().warning, "");
}

// The importer throws once a standard exception, whose text is passed on, and once an int, which
// carries no text and gets the general message. In both cases the failure has to become a normal
// refusal, with a report and a box.
TEST(CadImportFailure, AThrownErrorRejectsTheImportAndReleasesTheSource) {
  const struct {
    std::function<void()> thrower;
    const char* error;
  } cases[] = {
      {[] { throw std::runtime_error("boom"); }, "boom"},
      {[] { throw 42; }, "Unhandled DWG import worker exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    CadImportWindow w;
    const std::filesystem::path source = w.writeRectangleDxf("d.dxf");
    // c is captured by reference and outlives the window made in the same pass.
    w.window.cadImport.cadImporter = [&c](int, Document&, const std::filesystem::path&,
                                          const DwgImportOptions&, DwgValidationReport*,
                                          std::string*) {
      c.thrower();
      // Never reached, but it gives the lambda the bool result that the importer's type asks for.
      return true;
    };
    const std::size_t tabsBefore = tabCount(w.window);
    w.window.importCadFile(source);
    w.complete();

    EXPECT_EQ(tabCount(w.window), tabsBefore);
    EXPECT_TRUE(w.window.statusText.starts_with(std::string("CAD import rejected: ") + c.error +
                                                " | FAIL backend="))
        << w.window.statusText;
    const std::filesystem::path reportPath = w.dir / "d.dxf.kalvenor.validation.json";
    ASSERT_EQ(w.host.messageBoxes.size(), 1u);
    EXPECT_EQ(w.host.messageBoxes[0].caption, "Kalvenor · DWG import failed");
    EXPECT_EQ(w.host.messageBoxes[0].icon, msg::MessageBoxIcon::kError);
    EXPECT_EQ(w.host.messageBoxes[0].text,
              std::string("The DWG import could not be completed.\n\n") + c.error +
                  "\n\nValidation report: " + reportPath.string());
    // The report is written for a failed import as well, since the box names its path to the user.
    const std::string json = test::readFileBytes(reportPath);
    EXPECT_NE(json.find("\"passed\": false"), std::string::npos);
    EXPECT_NE(json.find(std::string("DWG import failure: ") + c.error), std::string::npos) << json;
    // The claim succeeds only if the import let go of the file, without which the user could not
    // try the same drawing again.
    DrawingSessionLock again;
    EXPECT_TRUE(again.claim(source));
    EXPECT_EQ(w.window.cadImport.cadImportProgress.snapshot().finishedCaption,
              kCadImportFailedCaption);
  }
}

TEST(CadImportFailure, ADrawingChangedBeforePublicationOpensNoTabAndReopensWaitingDrops) {
  CadImportWindow w;
  const std::filesystem::path source = w.writeRectangleDxf("d.dxf");
  // The hook runs between the finished import and the opening of its tab. The added line makes the
  // document differ from the one that was validated, and publication must notice that and refuse.
  w.window.cadImport.beforeCadImportPublish = [](DwgAsyncResult& result) {
    Vec2 from{0, 0};
    Vec2 to{1, 1};
    result.document.store.addLine(from, to, result.document.defaultEntityStyle());
  };
  const std::size_t tabsBefore = tabCount(w.window);
  w.window.importCadFile(source);
  // Queued while the import is running, so that its end has something to reopen even though it
  // fails.
  w.window.dropQueue.push_back(w.dir / "later.kvbin");
  // The order matters: the held task must be released before the wait, or the wait would not
  // return, and the posted messages are pumped last so that the window handles the result.
  w.release();
  w.window.pendingCadImport.wait();
  w.host.pumpPosted();

  EXPECT_EQ(tabCount(w.window), tabsBefore);
  EXPECT_EQ(w.window.statusText,
            "DWG validated but new document tab failed: Prepared document changed before "
            "publication");
  // The reopening is posted, not done at once. The message is taken here without being handled, so
  // the queued file need not exist.
  EXPECT_EQ(w.host.takePosted(), std::vector<std::uint32_t>{kMsgOpenDroppedFiles});
  DrawingSessionLock again;
  // The refused publication must also release the source, as a thrown error does.
  EXPECT_TRUE(again.claim(source));
}

// Starting the program with one drawing imports it, whatever the case of the extension. Two
// arguments, another file type or none at all must leave the status line untouched.
TEST(CadImportEntry, OnlyOneCadArgumentIsImported) {
  const struct {
    std::vector<std::string> arguments;
    bool imports;
  } cases[] = {
      {{"d.dxf"}, true}, {{"D.DWG"}, true}, {{"a", "b"}, false}, {{"x.kvbin"}, false}, {{}, false}};
  for (const auto& c : cases) {
    CadImportWindow w;
    std::vector<std::string> arguments;
    for (const std::string& name : c.arguments)
      arguments.push_back((w.dir / name).string());
    const std::string status = w.window.statusText;
    w.window.importStartupArguments(arguments);
    // The named files do not exist: an import that started says so in its box.
    EXPECT_EQ(w.host.messageBoxes.size(), c.imports ? 1u : 0u);
    if (!c.imports) {
      EXPECT_EQ(w.window.statusText, status);
    }
  }
}

// With no bridge to run, the export is refused and no target file is left. The snaps go off all
// the same, and the status line reports both.
TEST(CadExport, TheSnapsGoOffAndTheRefusalShows) {
  CadImportWindow w;
  const test::ScopedVariable noBridge("KALVENOR_DWG_BRIDGE", nullptr);
  w.window.exportDwgTo(w.dir / "drawing.dwg");
  EXPECT_TRUE(snapsOff(w.window.document));
  EXPECT_EQ(w.window.statusText,
            "DWG error: kalvenor-dwg-bridge is missing; repair the Kalvenor installation · "
            "SNAP/GSNAP/OSNAP OFF");
  EXPECT_FALSE(std::filesystem::exists(w.dir / "drawing.dwg"));
}

TEST(CadImportEntry, TheDialogsAndDropsHandDrawingsToTheImport) {
  CadImportWindow w;
  const std::filesystem::path source = w.writeRectangleDxf("d.dxf");
  CommandReply importDwg;
  importDwg.kind = 4;
  // No file answer is queued, so the dialog counts as cancelled and no import may start.
  w.window.applyCommandReply(importDwg);  // cancelled
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].pattern, "*.dwg;*.dxf");
  EXPECT_FALSE(w.window.cadImport.cadImportProgress.running());

  w.host.fileAnswers.push_back(msg::FileChoice{source.string(), 1});
  w.window.applyCommandReply(importDwg);
  EXPECT_TRUE(w.window.cadImport.cadImportProgress.running());
  // The reply arrives during a running import and is refused before asking for a file: two dialogs
  // in all, the cancelled one and the one that was answered.
  w.window.applyCommandReply(importDwg);
  EXPECT_EQ(w.window.statusText, "DWG object loading is already running");
  EXPECT_EQ(w.host.fileDialogs.size(), 2u);

  // A drawing dropped while the import runs waits for it, then finds the tab it made.
  w.drop("file://" + source.string() + "\r\n");
  w.host.pumpPosted();
  // Handling the drop leaves the file in the queue, because the running import has to end first.
  EXPECT_EQ(w.window.dropQueue.size(), 1u);
  w.complete();
  EXPECT_EQ(activeTabName(w.window), "d.dxf");
  EXPECT_EQ(w.host.takePosted(), std::vector<std::uint32_t>{kMsgOpenDroppedFiles});
  // By now the import has opened this same file, so the queued drop selects that tab and starts no
  // second import.
  w.send(kMsgOpenDroppedFiles);
  EXPECT_TRUE(w.window.dropQueue.empty());
  EXPECT_EQ(w.window.statusText, "Drawing already open; existing tab selected: d.dxf");
  EXPECT_FALSE(w.window.cadImport.cadImportProgress.running());
}

TEST(CadImportFinish, AnImportedDrawingIsRecordedAmongTheRecentPreviews) {
  CadImportWindow w;
  w.window.importCadFile(w.writeRectangleDxf("d.dxf"));
  w.complete();
  // Loaded back from the store and not read from the window, so the entry must really have been
  // saved.
  const std::vector<RecentPreview> previews = RecentPreviewStore::load();
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].fileName, "d.dxf");
}

TEST(CadExport, TheReplyAsksForATargetACancelChangesNothingAndAChoiceIsExported) {
  CadImportWindow w;
  CommandReply exportDwg;
  exportDwg.kind = 3;
  exportDwg.message = "Export DWG";
  // The first reply finds no queued answer and is cancelled. The snap master is still 1, so the
  // snaps go off only once a target has been chosen.
  w.window.applyCommandReply(exportDwg);
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].initialName, "drawing.dwg");
  EXPECT_EQ(w.host.fileDialogs[0].defaultExtension, "dwg");
  EXPECT_EQ(w.window.document.draftingSettings().snapMaster, 1);
  EXPECT_EQ(w.window.statusText, "Export DWG");

  // The chosen target is written through the bridge.
  const test::ScopedVariable bridge("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM);
  w.host.fileAnswers.push_back(msg::FileChoice{(w.dir / "drawing.dwg").string(), 1});
  w.window.applyCommandReply(exportDwg);
  EXPECT_EQ(w.window.statusText, "DWG exported · SNAP/GSNAP/OSNAP OFF");
  EXPECT_TRUE(snapsOff(w.window.document));
  // The file begins with its DWG version tag, so these six characters show that a DWG was written
  // and not just an empty target.
  EXPECT_EQ(test::readFileBytes(w.dir / "drawing.dwg").substr(0, 6), "AC1015");
}

}  // namespace
}  // namespace kv::ui
