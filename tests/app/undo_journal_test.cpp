// Undo and redo from the keyboard through the active tab's journal, undo inside LINE and
// POLYLINE, the window title, autosave by the minute timer and the question before closing
// with unsaved drawings.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/app/created_window.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Presses undo and redo keys, timers and the close message on a window and checks the drawing, the
// active tab's journal and the status line. Typed commands add checkpoints to the journal; Ctrl+Z
// steps back through them, and Ctrl+Y or Ctrl+Shift+Z forward. While LINE runs, undo instead
// shortens the drawing and records that as a new checkpoint. The autosave tests replace the clock,
// so that minutes pass without waiting. The close tests answer the question through the recording
// host, which also keeps the exit code.
constexpr std::uint32_t kUndoControl = msg::kModifierControl;
constexpr std::uint32_t kCtrlShift = msg::kModifierControl | msg::kModifierShift;

// Kind 1 is what LINE creates, one entity for each segment, so this count is the number of
// segments drawn.
std::size_t lineCount(AppWindow& window) {
  return window.document.store.entityIdsOfKind(1).size();
}

// The empty line at the end finishes the command, so the segment is in the journal and a following
// Ctrl+Z goes to the journal instead of to a running LINE.
void drawOneSegment(CreatedWindow& w) {
  for (const char* line : {"LINE", "0,0", "10,0", ""})
    w.submit(line);
}

TEST(UndoJournal, AFreshSessionHasNothingToUndoOrRedo) {
  CreatedWindow w;
  w.press('Z', 0x1A, kUndoControl);
  EXPECT_EQ(w.window.statusText, "Nothing to undo");
  w.press('Y', 0x19, kUndoControl);
  EXPECT_EQ(w.window.statusText, "Nothing to redo");
  // A shortcut must not leave its control character or letter in the command line.
  EXPECT_EQ(w.host.commandLine, "");
}

TEST(UndoJournal, UndoAndRedoATypedLineReportTheRevisionAndTheLabel) {
  CreatedWindow w;
  drawOneSegment(w);
  ASSERT_EQ(lineCount(w.window), 1u);
  // Read before the undo, while the line's entry is still the newest; the undo message must name
  // the step it took back.
  const std::string label = w.journal().entries().back().label;
  EXPECT_FALSE(label.empty());

  w.press('Z', 0x1A, kUndoControl);
  EXPECT_EQ(lineCount(w.window), 0u);
  // The number is read after the key press, so it is the revision the undo arrived at, not the one
  // it left.
  const std::string undone =
      "UNDO compiled revision #" + std::to_string(w.journal().currentRevisionId()) + " | " + label;
  EXPECT_EQ(w.window.statusText, undone);

  w.press('Z', 0x1A, kCtrlShift);
  EXPECT_EQ(lineCount(w.window), 1u);
  // Only the start is compared. The revision is again the one in force after the step, here the
  // one with the line in it.
  EXPECT_TRUE(w.window.statusText.starts_with("REDO compiled revision #" +
                                              std::to_string(w.journal().currentRevisionId())));
  // Ctrl+Y redoes as well: here there is nothing left.
  w.press('Y', 0x19, kUndoControl);
  EXPECT_EQ(w.window.statusText, "Nothing to redo");
}

TEST(UndoJournal, InsideLineUndoTakesBackTheLastSegmentAndKeepsLineRunning) {
  CreatedWindow w;
  // Four points give three segments, and no empty line follows, so LINE is still waiting for its
  // next point when the undo arrives.
  for (const char* line : {"LINE", "0,0", "10,0", "10,10", "0,10"})
    w.submit(line);
  ASSERT_EQ(lineCount(w.window), 3u);
  const std::size_t index = w.journal().currentIndex();
  w.press('Z', 0x1A, kUndoControl);
  EXPECT_EQ(lineCount(w.window), 2u);
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  // The journal was not stepped back: the shortened drawing is a new checkpoint after it.
  EXPECT_EQ(w.journal().currentIndex(), index + 1);
  // The prompt is shown again, so the user can go on from the end of the second segment.
  EXPECT_NE(w.window.statusText.find("Specify next point"), std::string::npos);
}

TEST(UndoJournal, RedoWaitsForADrawingCommandToEnd) {
  CreatedWindow w;
  // No point is given: that the command is running is enough to refuse redo, and the refusal must
  // leave it running.
  w.submit("POLYLINE");
  w.press('Y', 0x19, kUndoControl);
  EXPECT_EQ(w.window.statusText, "Finish or cancel the drawing command before Redo");
  EXPECT_EQ(w.window.runtime.activeName, "POLYLINE");
}

TEST(UndoJournal, ASuccessfulUndoEndsAWaitingCommandAndResetsInteraction) {
  CreatedWindow w;
  drawOneSegment(w);
  // MOVE is left waiting, and the selection, a stored view and the hover flag are set by hand, so
  // the undo has one of each kind of interaction state to clear.
  w.submit("MOVE");
  w.window.document.setEntitySelection({1});
  w.window.viewStack.push_back({});
  w.window.hoverHighlight = true;
  w.press('Z', 0x1A, kUndoControl);
  EXPECT_EQ(w.window.runtime.activeName, "");
  EXPECT_TRUE(w.window.document.selectedEntities.empty());
  EXPECT_TRUE(w.window.viewStack.empty());
  EXPECT_FALSE(w.window.hoverHighlight);
}

TEST(UndoJournal, RefreshLeavesDrawingSelectionAndJournalAlone) {
  CreatedWindow w;
  drawOneSegment(w);
  w.window.document.setEntitySelection({1});
  const std::size_t entries = w.journal().entries().size();
  // The refresh must copy this point into the runtime, so that a command continues from where the
  // cursor really is.
  w.window.cursorDrawingPoint = {3.0, 4.0};
  w.window.refreshDerivedState();
  EXPECT_EQ(w.window.statusText, "Refreshed derived caches / layout / snap state (F5)");
  EXPECT_EQ(lineCount(w.window), 1u);
  // The selection is compared by id, because a refresh that rebuilt it could keep its size and
  // still lose the entity.
  EXPECT_EQ(w.window.document.selectedEntities, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(w.journal().entries().size(), entries);
  EXPECT_EQ(w.window.runtime.cursorPoint, (Vec2{3.0, 4.0}));
}

TEST(WindowTitle, FollowsUndoAndRedoNotEveryCommand) {
  CreatedWindow w;
  EXPECT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - Untitled");
  drawOneSegment(w);
  // The drawing has changed, but the title is not rebuilt after a command, so the star for unsaved
  // changes is not there yet.
  EXPECT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - Untitled");
  w.press('Z', 0x1A, kUndoControl);
  w.press('Z', 0x1A, kCtrlShift);
  // Undo and redo bring the title up to date. The line is back and unsaved, so the star now shows.
  EXPECT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - Untitled *");
}

std::size_t autosavesIn(const std::filesystem::path& folder) {
  std::size_t count = 0;
  // The iterator would throw on a missing folder, and the folder need not exist before the first
  // autosave.
  if (!std::filesystem::exists(folder)) return 0;
  // Searches subfolders as well, so the count does not depend on how autosaves are arranged below
  // the folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".kvbin") ++count;
  return count;
}

TEST(WindowAutosave, TheMinuteTimerWritesUnsavedDrawingsOnceTheirDeadlinePassed) {
  kv::test::TempDir dir;
  const std::filesystem::path folder = dir / "AutoBackup";
  // The timer's clock reads this variable by reference, so it is declared before the window and
  // outlives it. Moving it forward is how the test lets time pass.
  auto now = std::chrono::steady_clock::time_point{};
  CreatedWindow w;
  w.window.autosave = AutosaveTimer(
      folder, {[&] { return now; }, [] { return std::uint64_t{17'000'000'000'000'000}; }});
  drawOneSegment(w);
  // At 19 minutes the drawing is not yet due and the tick writes nothing; two more make 21, past
  // the deadline, and the next tick writes exactly one file. The deadline itself is only known to
  // lie between the two.
  now += std::chrono::minutes(19);
  EXPECT_EQ(w.send(msg::kWmTimer, kTimerAutosave), 0);
  EXPECT_EQ(autosavesIn(folder), 0u);
  now += std::chrono::minutes(2);
  EXPECT_EQ(w.send(msg::kWmTimer, kTimerAutosave), 0);
  EXPECT_EQ(autosavesIn(folder), 1u);
}

TEST(WindowClose, ACleanSessionClosesWithoutAQuestion) {
  CreatedWindow w;
  // Nothing was drawn, so the window closes directly with exit code 0.
  w.send(msg::kWmClose);
  EXPECT_TRUE(w.host.questions.empty());
  EXPECT_FALSE(w.host.exists);
  EXPECT_EQ(w.host.exitCode, 0);
}

TEST(WindowClose, UnsavedDrawingsAskFirst) {
  const char* question =
      "There are 1 unsaved drawing(s).\n\nYes = Save all\nNo = Discard changes and exit\n"
      "Cancel = Stay in Kalvenor";
  // Yes does not close the window here: the drawing has no path and no file dialog answer is
  // queued, so saving is cancelled and the exit with it.
  const struct {
    msg::MessageBoxAnswer answer;
    bool closes;
    const char* status;
  } cases[] = {
      {msg::MessageBoxAnswer::kCancel, false, "LINE finished"},
      {msg::MessageBoxAnswer::kYes, false,
       "Exit cancelled: a drawing was not saved as a native KVBIN."},
      {msg::MessageBoxAnswer::kNo, true, "LINE finished"},
  };
  for (const auto& c : cases) {
    CreatedWindow w;
    drawOneSegment(w);
    const std::string status = w.window.statusText;
    w.host.answer = c.answer;
    w.send(msg::kWmClose);
    ASSERT_EQ(w.host.questions.size(), 1u);
    EXPECT_EQ(w.host.questions[0].text, question);
    EXPECT_EQ(w.host.questions[0].caption, "Close Kalvenor");
    EXPECT_EQ(w.host.exists, !c.closes);
    // The exit code is empty as long as the window stays open, which tells "not closed" apart from
    // a close with code 0.
    EXPECT_EQ(w.host.exitCode, c.closes ? std::optional<int>(0) : std::nullopt);
    // Cancel and No must leave the status as it was before the question; only the abandoned save
    // writes a message of its own.
    EXPECT_EQ(w.window.statusText, c.answer == msg::MessageBoxAnswer::kYes ? c.status : status);
  }
}

}  // namespace
}  // namespace kv::ui
