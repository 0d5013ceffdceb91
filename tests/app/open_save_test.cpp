// Open, save, share and drop in the window, with the file dialogs answered from scripts: the
// duplicate-open check, Open and drops into new tabs, Save and Save As (native and DXF), the
// share dialog's file copy, and Close's "Save all".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document_io/native/native_file.h"
#include "document_io/session/drawing_session_lock.h"
#include "tests/app/created_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/recording_clipboard.h"
#include "tests/support/recording_file_manager.h"
#include "tests/support/recording_uri_launcher.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Modifier passed to press() for the Ctrl+O, Ctrl+Z and Ctrl+Y chords sent by these tests.
constexpr std::uint32_t kFilesCtrl = msg::kModifierControl;

// A native drawing of `lines` horizontal lines.
void writeDrawing(const std::filesystem::path& path, int lines) {
  Document drawing;
  // The lines are spaced 10 apart so that none coincide: with `lines` at 3 they lie at y = 0, 10
  // and 20, each running from x = 0 to x = 100.
  for (int i = 0; i < lines; ++i) {
    Vec2 start{0.0, 10.0 * i};
    Vec2 end{100.0, 10.0 * i};
    drawing.store.addLine(start, end, drawing.defaultEntityStyle());
  }
  std::string reason;
  // A fatal assertion returns from this helper alone, not from the test that called it, so after a
  // failed write the test still runs on without its file.
  ASSERT_TRUE(drawing.saveNativeFile(path, &reason)) << reason;
}

// Counts what is on disk, not what a window holds in memory: the file is read back into a fresh
// Document. Kind 1 is the kind counted for lines, so a file from writeDrawing(path, 2) gives 2.
// Tests call this while a window still has the same drawing open.
std::size_t linesIn(const std::filesystem::path& path) {
  Document drawing;
  std::string reason;
  // A function that returns a value cannot use ASSERT_TRUE, so a failed open is recorded here and
  // the count is still taken from whatever the document then holds.
  EXPECT_TRUE(openKvbinFile(drawing, path, &reason)) << reason;
  return drawing.store.entityIdsOfKind(1).size();
}

// Types the command as a user would: its name, two points, then an empty line that ends it. One
// call adds one line entity and leaves the drawing unsaved. Repeated calls draw the same segment
// again and it still counts, so two calls followed by a save give linesIn() == 2.
void drawSegmentToSave(CreatedWindow& w) {
  for (const char* line : {"LINE", "0,0", "10,0", ""})
    w.submit(line);
}

// One entry of a dropped URI list. The closing CR LF lets entries be joined with + to drop several
// files at once. The path goes in as it is, without percent-encoding.
std::string uri(const std::filesystem::path& path) {
  return "file://" + path.string() + "\r\n";
}

std::uint64_t activeFileTabId(const CreatedWindow& w) {
  return w.window.sessions.tabList().activeTabId();
}

// Counts directory entries of any kind, without descending into subfolders, so a leftover
// temporary file or a newly made folder would raise the number.
std::size_t filesIn(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
    ++count;
  return count;
}

TEST(OpenDrop, AVanishedFileIsRejectedAndTheNextOneStillOpens) {
  test::TempDir folder;
  writeDrawing(folder / "a.kvbin", 2);
  CreatedWindow w;
  w.drop(uri(folder / "x.kvbin"));
  // The drop is worked off through posted messages, so the status and tabs can be checked only
  // after they have been pumped.
  w.host.pumpPosted();
  EXPECT_EQ(w.window.statusText, "Drop rejected: file missing or not regular: x.kvbin");
  EXPECT_EQ(w.window.sessions.tabs().size(), 1u);

  // The missing file comes first on purpose: its rejection must not stop the queue. The status is
  // then the one for a.kvbin, the last file handled, and the tab count goes from 1 to 2 because
  // the untitled tab stays.
  w.drop(uri(folder / "x.kvbin") + uri(folder / "a.kvbin"));
  w.host.pumpPosted();
  EXPECT_EQ(w.window.statusText, "Loaded in new tab: a.kvbin");
  EXPECT_EQ(w.window.sessions.tabs().size(), 2u);
  EXPECT_EQ(w.window.document.store.entityIdsOfKind(1).size(), 2u);
  EXPECT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - a.kvbin");
  EXPECT_TRUE(w.window.dropQueue.empty());
}

TEST(OpenDrop, AFolderNamedLikeADrawingIsNoRegularFile) {
  test::TempDir folder;
  // The name carries the right extension, so a check of the extension alone would let this folder
  // through.
  std::filesystem::create_directory(folder / "d.kvbin");
  CreatedWindow w;
  w.drop(uri(folder / "d.kvbin"));
  w.host.pumpPosted();
  EXPECT_EQ(w.window.statusText, "Drop rejected: file missing or not regular: d.kvbin");
}

TEST(OpenInNewTab, AFileOpenInABackgroundTabSelectsThatTabByPathOrByLink) {
  test::TempDir folder;
  writeDrawing(folder / "a.kvbin", 1);
  std::filesystem::create_symlink(folder / "a.kvbin", folder / "alias.kvbin");
  CreatedWindow w;
  w.window.openInNewTab(folder / "a.kvbin");
  const std::uint64_t opened = activeFileTabId(w);
  for (const char* name : {"a.kvbin", "alias.kvbin"}) {
    // A fresh tab goes in front on each pass, so the drawing's tab is in the background and
    // selecting it is a visible change of the active id.
    w.window.newDrawingTab();
    const std::size_t tabs = w.window.sessions.tabs().size();
    w.window.openInNewTab(folder / name);
    EXPECT_EQ(activeFileTabId(w), opened);
    // The message names the file that was asked for, so the second pass reports alias.kvbin
    // although the selected tab was opened as a.kvbin.
    EXPECT_EQ(w.window.statusText,
              std::string("Drawing already open; existing tab selected: ") + name);
    EXPECT_EQ(w.window.sessions.tabs().size(), tabs);
  }
}

TEST(OpenInNewTab, ADrawingHeldElsewhereIsRefusedWithAMessageBox) {
  test::TempDir folder;
  writeDrawing(folder / "a.kvbin", 1);
  // A second lock object in this same process plays the other session; the claim conflicts between
  // lock objects, so no second process is needed.
  DrawingSessionLock elsewhere;
  ASSERT_TRUE(elsewhere.claim(folder / "a.kvbin"));
  CreatedWindow w;
  w.window.openInNewTab(folder / "a.kvbin");
  const std::string text =
      "Drawing already open or locked: a.kvbin | drawing already open in another Kalvenor "
      "session";
  EXPECT_EQ(w.window.statusText, text);
  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].text, text);
  EXPECT_EQ(w.host.messageBoxes[0].caption, "Kalvenor | File already open");
  EXPECT_EQ(w.host.messageBoxes[0].icon, msg::MessageBoxIcon::kWarning);
  EXPECT_EQ(w.window.sessions.tabs().size(), 1u);
  // Once the other holder lets go, the drawing opens and this window holds it.
  elsewhere.release();
  w.window.openInNewTab(folder / "a.kvbin");
  EXPECT_EQ(w.window.statusText, "Loaded in new tab: a.kvbin");
  // The claim must fail here because the window's tab now holds the lock that was released above.
  EXPECT_FALSE(elsewhere.claim(folder / "a.kvbin"));
}

TEST(OpenInNewTab, ClosingTheTabReleasesItsLock) {
  test::TempDir folder;
  writeDrawing(folder / "a.kvbin", 1);
  CreatedWindow w;
  w.window.openInNewTab(folder / "a.kvbin");
  ASSERT_TRUE(w.window.closeTab(activeFileTabId(w)));
  DrawingSessionLock other;
  // The window itself is still alive at this point, so the lock has to go with the tab rather than
  // with the window.
  EXPECT_TRUE(other.claim(folder / "a.kvbin"));
}

TEST(OpenInNewTab, AFileThatIsNoDrawingReportsTheLoadError) {
  test::TempDir folder;
  test::writeFileBytes(folder / "bad.kvbin", "not a drawing");
  CreatedWindow w;
  w.window.openInNewTab(folder / "bad.kvbin");
  // rfind with position 0 matches at the start only, which makes this a prefix check; the reason
  // after the prefix is left open and printed on failure.
  EXPECT_EQ(w.window.statusText.rfind("Load error: ", 0), 0u) << w.window.statusText;
  EXPECT_EQ(w.window.sessions.tabs().size(), 1u);
  // The failed open kept no lock.
  DrawingSessionLock other;
  EXPECT_TRUE(other.claim(folder / "bad.kvbin"));
}

TEST(OpenDialog, CtrlOShowsTheOpenDialogWithTheFourFiltersAndOpensTheChoice) {
  test::TempDir folder;
  writeDrawing(folder / "b.kvbin", 3);
  test::writeFileBytes(folder / "notes.txt", "x");
  CreatedWindow w;
  // Scripted answers are used in order, one for each dialog. The number is the chosen filter
  // counted from 1: 4 is All Files, which lets notes.txt be picked, and 1 is the .kvbin filter at
  // filters[0].
  w.host.fileAnswers = {msg::FileChoice{(folder / "notes.txt").string(), 4},
                        msg::FileChoice{(folder / "b.kvbin").string(), 1}};
  // The second argument is the control character Ctrl makes of the letter: 'O' is 0x4F, and 0x4F &
  // 0x1F is 0x0F. Z and Y give 0x1A and 0x19 in the same way.
  w.press('O', 0x0F, kFilesCtrl);
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  const msg::FileDialogRequest& request = w.host.fileDialogs[0];
  EXPECT_EQ(request.title, "Open");
  ASSERT_EQ(request.filters.size(), 4u);
  EXPECT_EQ(request.filters[0].name, "Kalvenor Binary (*.kvbin)");
  EXPECT_EQ(request.filters[0].pattern, "*.kvbin");
  EXPECT_EQ(request.filters[1].name, "AutoCAD DXF (*.dxf)");
  EXPECT_EQ(request.filters[2].name, "AutoCAD DWG (*.dwg)");
  EXPECT_EQ(request.filters[3].name, "All Files");
  EXPECT_EQ(request.filters[3].pattern, "*.*");
  EXPECT_EQ(w.window.statusText, "OPEN supports .kvbin, .dwg and .dxf");
  w.press('O', 0x0F, kFilesCtrl);
  EXPECT_EQ(w.window.statusText, "Loaded in new tab: b.kvbin");
  EXPECT_EQ(w.window.document.store.entityIdsOfKind(1).size(), 3u);
  // Cancel does nothing.
  const std::string status = w.window.statusText;
  // Both scripted answers are used up by now, and a dialog without an answer counts as cancelled.
  w.press('O', 0x0F, kFilesCtrl);
  EXPECT_EQ(w.window.statusText, status);
}

TEST(SaveAs, ProposesDrawingForUntitledAndTheStemOfAnImportedName) {
  CreatedWindow w;
  // No answer is scripted, so the dialog is cancelled, but the host has still recorded the request
  // with its proposed name.
  w.window.saveAs();
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].title, "Save As");
  EXPECT_EQ(w.host.fileDialogs[0].initialName, "drawing.kvbin");
  EXPECT_EQ(w.host.fileDialogs[0].defaultExtension, "kvbin");
  EXPECT_EQ(w.host.fileDialogs[0].filters.size(), 4u);
  // An empty path with a display name gives a tab that is named but has no native file. The stem
  // "site" is kept and the extension swapped, so site.dwg is proposed as site.kvbin.
  ASSERT_TRUE(w.window.sessions.renameActiveTab("", "site.dwg"));
  w.window.saveAs();
  EXPECT_EQ(w.host.fileDialogs[1].initialName, "site.kvbin");
}

TEST(SaveAs, TheDxfFilterExportsBesideTheDrawingAndKeepsItUnsaved) {
  test::TempDir folder;
  CreatedWindow w;
  drawSegmentToSave(w);
  w.host.fileAnswers = {msg::FileChoice{(folder / "a.kvbin").string(), 1}};
  ASSERT_TRUE(w.window.save());
  // The second segment stays in memory only. Undo followed by redo brings it back, so the tab
  // holds two lines against one on disk and the title shows the unsaved mark.
  drawSegmentToSave(w);
  w.press('Z', 0x1A, kFilesCtrl);
  w.press('Y', 0x19, kFilesCtrl);
  ASSERT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - a.kvbin *");

  // The filter decides the format, not the typed name: filter 2 is DXF, so a.kvbin becomes a.dxf
  // next to the drawing.
  w.host.fileAnswers = {msg::FileChoice{(folder / "a.kvbin").string(), 2}};
  w.window.saveAs();
  EXPECT_EQ(w.window.statusText,
            "CAD interchange exported: a.dxf (keep KVBIN for original blocks/XREF/revisions; not "
            "marked saved)");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "a.dxf"));
  EXPECT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - a.kvbin *");
  EXPECT_EQ(w.window.activeTabPath(), folder / "a.kvbin");
  // Still the one line from the first save; a count of 2 would mean that the export had also
  // written the native file.
  EXPECT_EQ(linesIn(folder / "a.kvbin"), 1u);
}

TEST(SaveAs, ANativeTargetMovesTheTabAndItsLockToTheNewFile) {
  test::TempDir folder;
  CreatedWindow w;
  // The first answer names the untitled drawing in save(), the second is the new target for
  // saveAs().
  w.host.fileAnswers = {msg::FileChoice{(folder / "a.kvbin").string(), 1},
                        msg::FileChoice{(folder / "b.kvbin").string(), 1}};
  ASSERT_TRUE(w.window.save());
  w.window.saveAs();
  EXPECT_EQ(w.window.statusText, "Saved: b.kvbin");
  EXPECT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - b.kvbin");
  DrawingSessionLock other;
  EXPECT_TRUE(other.claim(folder / "a.kvbin"));
  EXPECT_FALSE(other.claim(folder / "b.kvbin"));
}

TEST(SaveAs, ATargetOpenInAnotherTabSelectsThatTabAndWritesNothing) {
  test::TempDir folder;
  writeDrawing(folder / "a.kvbin", 2);
  CreatedWindow w;
  w.window.openInNewTab(folder / "a.kvbin");
  const std::uint64_t holder = activeFileTabId(w);
  w.window.newDrawingTab();
  // One line here against two in the target file, so an overwrite would show as a count of 1 at
  // the end.
  drawSegmentToSave(w);
  w.host.fileAnswers = {msg::FileChoice{(folder / "a.kvbin").string(), 1}};
  w.window.saveAs();
  EXPECT_EQ(activeFileTabId(w), holder);
  EXPECT_EQ(w.window.statusText, "Drawing already open; existing tab selected: a.kvbin");
  EXPECT_EQ(linesIn(folder / "a.kvbin"), 2u);
}

TEST(Share, ACancelledFirstSaveCancelsTheShare) {
  CreatedWindow w;
  // The drawing has no file yet, so sharing starts with a save. Its dialog has no scripted answer
  // and is cancelled, and the share choices are never shown.
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Share cancelled: save the drawing before sharing");
  EXPECT_TRUE(w.host.commandLinkDialogs.empty());
}

// A window whose drawing is saved as a.kvbin, with the share dialog's answer and the copy
// dialog's choice scripted.
struct SharedWindow : CreatedWindow {
  // The save uses up the one scripted file answer and leaves its own request as fileDialogs[0]. A
  // test therefore sets commandLinkAnswers and fileAnswers itself before share(), and reads later
  // requests with back(). The check is an EXPECT because gtest's fatal assertions cannot be used
  // in a constructor.
  explicit SharedWindow(const test::TempDir& folder) {
    drawSegmentToSave(*this);
    host.fileAnswers = {msg::FileChoice{(folder / "a.kvbin").string(), 1}};
    EXPECT_TRUE(window.save());
  }
};

TEST(Share, TheDialogOffersFourCommandLinksWithCopyAsTheDefault) {
  test::TempDir folder;
  SharedWindow w(folder);
  // With no command link answer scripted the dialog counts as cancelled, which gives the status
  // checked at the end of this block.
  w.window.share();
  ASSERT_EQ(w.host.commandLinkDialogs.size(), 1u);
  const msg::CommandLinkDialog& dialog = w.host.commandLinkDialogs[0];
  EXPECT_EQ(dialog.title, "Kalvenor | Share");
  EXPECT_EQ(dialog.instruction, "Share the saved drawing");
  EXPECT_EQ(dialog.content,
            "Choose a local file operation. Linked XREFs are not bundled; no automatic uploads.");
  ASSERT_EQ(dialog.links.size(), 4u);
  // The other share tests answer with these ids: 2001 copies the file, 2002 exports a PDF, 2003
  // copies the path and 2004 shows the file.
  EXPECT_EQ(dialog.links[0].id, 2001);
  EXPECT_EQ(dialog.links[0].text, "Copy drawing file");
  EXPECT_EQ(dialog.links[0].note, "External XREFs and linked images are not included");
  EXPECT_EQ(dialog.links[3].id, 2004);
  EXPECT_EQ(dialog.links[3].text, "Show in File Explorer");
  EXPECT_EQ(dialog.defaultId, 2001);
  EXPECT_EQ(w.window.statusText, "Share cancelled");

  // A dialog that could not be shown is told apart from one the user cancelled, and has its own
  // message.
  w.host.commandLinkAnswers = {msg::kCommandLinkUnavailable};
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Share dialog could not be opened");
}

TEST(Share, ACopyOntoItselfWritesNothing) {
  test::TempDir folder;
  SharedWindow w(folder);
  const std::string before = test::readFileBytes(folder / "a.kvbin");
  w.host.commandLinkAnswers = {2001};
  w.host.fileAnswers = {msg::FileChoice{(folder / "a.kvbin").string(), 1}};
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Share cancelled: source and destination are identical");
  EXPECT_EQ(test::readFileBytes(folder / "a.kvbin"), before);
  // One entry means that no staged copy was left beside the drawing either.
  EXPECT_EQ(filesIn(folder.path()), 1u);
}

TEST(Share, ACopyIsPublishedWholeAndTheStagedFileGoes) {
  test::TempDir folder;
  SharedWindow w(folder);
  w.host.commandLinkAnswers = {2001};
  w.host.fileAnswers = {msg::FileChoice{(folder / "b.kvbin").string(), 1}};
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Drawing file copied (external references not included): b.kvbin");
  EXPECT_EQ(test::readFileBytes(folder / "b.kvbin"), test::readFileBytes(folder / "a.kvbin"));
  // Exactly the source and the copy: a staged file that had not been removed would make three.
  EXPECT_EQ(filesIn(folder.path()), 2u);
  const msg::FileDialogRequest& copy = w.host.fileDialogs.back();
  EXPECT_EQ(copy.initialName, "a.kvbin");
  EXPECT_EQ(copy.defaultExtension, "kvbin");
  ASSERT_EQ(copy.filters.size(), 2u);
  EXPECT_EQ(copy.filters[0].name, "Drawing file (*.kvbin)");
  EXPECT_EQ(copy.filters[0].pattern, "*.kvbin");
  EXPECT_EQ(copy.filters[1].name, "All files (*.*)");

  // Cancelling the copy dialog is reported.
  w.host.commandLinkAnswers = {2001};
  // The copy link is chosen again, but no file answer is left, so it is the file dialog that is
  // cancelled.
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Share copy cancelled");
}

TEST(Share, ACopyIntoAMissingFolderFailsAndLeavesNothing) {
  test::TempDir folder;
  SharedWindow w(folder);
  w.host.commandLinkAnswers = {2001};
  w.host.fileAnswers = {msg::FileChoice{(folder / "missing/b.kvbin").string(), 1}};
  w.window.share();
  EXPECT_EQ(w.window.statusText.rfind("Share copy failed: ", 0), 0u) << w.window.statusText;
  // Neither the missing folder nor a partial copy was created; a.kvbin is the sole entry.
  EXPECT_EQ(filesIn(folder.path()), 1u);
}

TEST(Share, ThePathGoesToTheClipboard) {
  test::TempDir folder;
  SharedWindow w(folder);
  auto clipboard = std::make_unique<test::RecordingClipboard>();
  // The reference is taken before the pointer is moved into the window, which then owns the
  // clipboard; it stays valid while the window keeps that object.
  test::RecordingClipboard& texts = *clipboard;
  w.window.clipboard = std::move(clipboard);
  w.host.commandLinkAnswers = {2003, 2003};
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Drawing path copied to clipboard");
  EXPECT_EQ(texts.texts, (std::vector<std::string>{(folder / "a.kvbin").string()}));
  texts.available = false;
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Share failed: clipboard unavailable");
}

TEST(Share, TheFileManagerShowsTheFileElseItsFolderOpens) {
  test::TempDir folder;
  SharedWindow w(folder);
  auto manager = std::make_unique<test::RecordingFileManager>();
  test::RecordingFileManager& calls = *manager;
  w.window.fileManager = std::move(manager);
  auto launcher = std::make_unique<test::RecordingUriLauncher>();
  test::RecordingUriLauncher& opened = *launcher;
  w.window.uriLauncher = std::move(launcher);
  const std::string fileUri = platform::fileUriOf(folder / "a.kvbin");

  w.host.commandLinkAnswers = {2004};
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Drawing shown in File Explorer");
  EXPECT_EQ(calls.shownItems, (std::vector<std::string>{fileUri}));
  // The launcher is a fallback, so it must stay untouched when the file manager has shown the
  // item.
  EXPECT_TRUE(opened.opened.empty());

  // Without a file manager on the bus the folder opens; without that too, the share fails.
  calls.available = false;
  w.host.commandLinkAnswers = {2004};
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Drawing shown in File Explorer");
  // The fallback opens the containing folder, not the file, yet reports the same status as showing
  // the item.
  EXPECT_EQ(opened.opened, (std::vector<std::string>{platform::fileUriOf(folder.path())}));
  opened.succeeds = false;
  w.host.commandLinkAnswers = {2004};
  w.window.share();
  EXPECT_EQ(w.window.statusText, "Share failed: File Explorer could not open");

  // The ribbon's File location saves first and shows the same way.
  w.window.runRibbonAction("$FILELOCATION");
  EXPECT_EQ(w.window.statusText, "Could not open file location in Explorer");
  // The launcher keeps failing, so the success that follows can come only from the file manager.
  calls.available = true;
  w.window.runRibbonAction("$FILELOCATION");
  EXPECT_EQ(w.window.statusText, "Opened file location in Explorer");
}

TEST(Share, PdfChoiceExportsThroughTheSaveDialog) {
  test::TempDir folder;
  SharedWindow w(folder);
  w.host.commandLinkAnswers = {2002};
  w.host.fileAnswers = {msg::FileChoice{(folder / "shared.pdf").string(), 1}};
  w.window.runRibbonAction("$SHARE");
  EXPECT_EQ(w.window.statusText, "PDF exported with Ostrelin Native PDF");
  ASSERT_FALSE(w.host.fileDialogs.empty());
  EXPECT_EQ(w.host.fileDialogs.back().initialName, "drawing.pdf");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "shared.pdf"));
}

TEST(CloseSaveAll, ACancelledSaveAsKeepsTheWindowAfterSavingTheFirstTab) {
  test::TempDir folder;
  CreatedWindow w;
  drawSegmentToSave(w);
  w.host.fileAnswers = {msg::FileChoice{(folder / "a.kvbin").string(), 1}};
  ASSERT_TRUE(w.window.save());
  // The first tab now has unsaved changes and a known path, so it can be saved without a dialog;
  // the second tab below has no file and needs a name.
  drawSegmentToSave(w);
  w.window.newDrawingTab();
  drawSegmentToSave(w);
  // Yes stands for saving all. The answer stays set, so it also serves the second close below.
  w.host.answer = msg::MessageBoxAnswer::kYes;
  w.send(msg::kWmClose);
  EXPECT_TRUE(w.host.exists);
  EXPECT_EQ(w.window.statusText, "Exit cancelled: a drawing was not saved as a native KVBIN.");
  // The first tab's save is not undone when the close is cancelled: both of its segments are on
  // disk and the tab is unmarked, while the second tab stays unsaved.
  EXPECT_EQ(linesIn(folder / "a.kvbin"), 2u);
  EXPECT_FALSE(w.window.sessions.tabs()[0].hasUnsavedChanges());
  EXPECT_TRUE(w.window.sessions.tabs()[1].hasUnsavedChanges());

  // With a name for the second drawing, Yes saves it too and the window closes.
  w.host.fileAnswers = {msg::FileChoice{(folder / "b.kvbin").string(), 1}};
  w.send(msg::kWmClose);
  EXPECT_FALSE(w.host.exists);
  EXPECT_EQ(w.host.exitCode, 0);
  EXPECT_EQ(linesIn(folder / "b.kvbin"), 1u);
}

}  // namespace
}  // namespace kv::ui
