// Replies of the command runtime applied to the window: list overlays, host requests, the
// BLOCKEDIT view stack and journaling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/entity_style.h"
#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

// Hand-built replies go straight to applyCommandReply, so the window's handling is tested without
// running a command; where the last line matters, the test sets runtime.lastLine itself. The kind
// chooses the path: 21 fills the list overlay, 19 carries a revision cloud id, 4 and 17 are host
// requests, and 0 with a change can push or pop the view. Journal checks first draw a line,
// because a checkpoint needs a change to record. reply defaults to kind 0 with no payload and no
// change.
CommandReply reply(std::string message, std::int32_t kind = 0, std::string payload = {},
                   bool changed = false) {
  CommandReply r;
  r.message = std::move(message);
  r.kind = kind;
  r.payload = std::move(payload);
  r.changed = changed;
  return r;
}

// A change to the drawing, so that the next checkpoint has something to record.
void drawALine(AppWindow& window, double y) {
  Vec2 a{0.0, y};
  Vec2 b{10.0, y};
  window.document.store.addLine(a, b, EntityStyle{});
}

TEST(CommandReplyList, EveryLineFeedEndsARowAndTheOverlayOpensAtLeast300High) {
  CreatedWindow w;
  // Text in the line, a small height, a scroll and a lost focus are planted, so that each reset by
  // the reply can be seen.
  w.host.commandLine = "PATLIST";
  w.window.commandLineState.listOverlay.height = 120.0f;
  w.window.commandLineState.listOverlay.scroll = 55.0f;
  w.host.commandLineFocused = false;
  w.window.applyCommandReply(reply("PATLIST / 3 patterns", 21, "a\nb\r\n"));
  // Rows are split at line feeds alone: "a\nb\r\n" gives "a", then "b\r" with its carriage return
  // kept, then an empty row after the last line feed.
  EXPECT_EQ(w.window.commandLineState.listOverlay.rows, (std::vector<std::string>{"a", "b\r", ""}));
  EXPECT_TRUE(w.window.commandLineState.listOverlay.visible);
  EXPECT_EQ(w.window.commandLineState.listOverlay.scroll, 0.0f);
  // The height of 120 is raised to the minimum of 300; the 420 set below is already above it and
  // is kept.
  EXPECT_EQ(w.window.commandLineState.listOverlay.height, 300.0f);
  EXPECT_EQ(w.window.statusText, "PATLIST · wheel to browse patterns");
  EXPECT_EQ(w.host.commandLine, "");
  EXPECT_TRUE(w.host.commandLineFocused);

  w.window.commandLineState.listOverlay.height = 420.0f;
  w.window.applyCommandReply(reply("LAYERMETA 2 layers", 21, ""));
  // An empty payload still gives one empty row, not an empty list.
  EXPECT_EQ(w.window.commandLineState.listOverlay.rows, (std::vector<std::string>{""}));
  EXPECT_EQ(w.window.commandLineState.listOverlay.height, 420.0f);
  EXPECT_EQ(w.window.statusText, "LAYERMETA 2 layers");
}

TEST(CommandReplyList, BrowsingHintsFollowTheMessage) {
  // The first two messages are replaced by a hint. CMDSTATS has none, and lower-case "patlist"
  // does not match PATLIST, so both stay as the status.
  const struct {
    const char* message;
    const char* status;
  } cases[] = {
      {"HATCHINFO 2 hatches", "HATCHINFO · wheel to inspect selected hatches"},
      {"BLOCKTREE root", "BLOCKTREE / BT · wheel to browse hierarchy"},
      {"CMDSTATS", "CMDSTATS"},
      {"patlist", "patlist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A new window for each case keeps the status of one from passing for the result of the next.
    CreatedWindow w;
    w.window.applyCommandReply(reply(c.message, 21, "row"));
    EXPECT_EQ(w.window.statusText, c.status);
  }
}

TEST(CommandReplyHost, RevcloudSnapshotIdMustBeDecimalWithin64BitsAndIsJournaledEither) {
  // 18446744073709551615 is 2^64 - 1, the largest id that fits; one more must be refused rather
  // than wrap to 0. A sign, a leading blank and an empty payload are refused too.
  const struct {
    const char* payload;
    bool valid;
  } cases[] = {
      {"x", false},
      {"-1", false},
      {"+5", false},
      {" 5", false},
      {"", false},
      {"18446744073709551616", false},
      {"18446744073709551615", true},
      {"42", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    CreatedWindow w;
    // Gives the checkpoint something to record, since the label is checked for valid and invalid
    // ids alike.
    drawALine(w.window, 1.0);
    w.window.applyCommandReply(reply("REVCLOUD created", 19, c.payload));
    // A valid id goes to the capture, which finds no such cloud in this drawing.
    EXPECT_EQ(w.window.statusText,
              c.valid ? "REVCLOUD created, but review capture target no longer exists"
                      : "REVCLOUD created, but review snapshot id was invalid");
    // The journal label is the reply's own message, although the status now shows the outcome of
    // the capture.
    EXPECT_EQ(w.journal().entries().back().label, "REVCLOUD created");
  }
}

TEST(CommandReplyHost, AnUnchangedHostRequestIsJournaledUnderItsMessageOrTheLastLine) {
  CreatedWindow w;
  drawALine(w.window, 1.0);
  // The reply is not marked as changed, so it is the kind that causes the line drawn above to be
  // journaled.
  w.window.applyCommandReply(reply("IMPORTDWG: choose a file", 4));
  EXPECT_EQ(w.journal().entries().back().label, "IMPORTDWG: choose a file");
  EXPECT_EQ(w.window.statusText, "IMPORTDWG: choose a file");

  // The first line is already recorded, so the second reply needs a new change of its own.
  drawALine(w.window, 2.0);
  // With an empty message, the label falls back to this last line.
  w.window.runtime.lastLine = "EXPORTSVG";
  w.window.applyCommandReply(reply("", 17));
  EXPECT_EQ(w.journal().entries().back().label, "EXPORTSVG");

  // Kind 0 without a change records nothing.
  drawALine(w.window, 3.0);
  // Counted after the third line is drawn, so a change is waiting that a checkpoint could have
  // recorded; an equal count afterwards shows that none was made.
  const std::size_t before = w.journal().entries().size();
  w.window.applyCommandReply(reply("Command:"));
  EXPECT_EQ(w.journal().entries().size(), before);
}

TEST(CommandReplyView, BlockEditPushesTheViewAndBcloseReturnsToItInOrder) {
  CreatedWindow w;
  // Sets the last line and the message to the same text, as if that line had just been run and
  // answered.
  const auto blockReply = [&](const char* line, bool changed = true) {
    w.window.runtime.lastLine = line;
    w.window.applyCommandReply(reply(line, 0, {}, changed));
  };
  w.window.viewCentre = {1.0, 1.0};
  w.window.viewScale = 2.0;
  blockReply("BLOCKEDIT", false);  // nothing changed: no push
  EXPECT_TRUE(w.window.viewStack.empty());
  blockReply("BLOCKEDIT");
  // Each view differs, so the order can be traced: (1, 1) at 2 is pushed first, then (5, 5) at 3.
  // The third view, (9, 9) at 7, is current and is given up by the first BCLOSE.
  w.window.viewCentre = {5.0, 5.0};
  w.window.viewScale = 3.0;
  blockReply("BLOCKEDIT");
  w.window.viewCentre = {9.0, 9.0};
  w.window.viewScale = 7.0;
  ASSERT_EQ(w.window.viewStack.size(), 2u);

  blockReply("BCLOSE");
  EXPECT_EQ(w.window.viewCentre, (Vec2{5.0, 5.0}));
  EXPECT_EQ(w.window.viewScale, 3.0);
  blockReply("BCLOSE");
  EXPECT_EQ(w.window.viewCentre, (Vec2{1.0, 1.0}));
  EXPECT_EQ(w.window.viewScale, 2.0);
  blockReply("BCLOSE");  // an empty stack leaves the view
  EXPECT_EQ(w.window.viewCentre, (Vec2{1.0, 1.0}));
  EXPECT_EQ(w.window.viewScale, 2.0);
}

TEST(CommandReplyView, BlockEditFitsTheEditedBlockIntoTheCanvas) {
  CreatedWindow w;
  // The canvas of this window is 632 by 300.
  w.send(platform::ui::kWmSize, 0, platform::ui::packSize(1000, 506));
  Document& drawing = w.window.document;
  const std::uint64_t instance = addBlockInstance(drawing);
  // BLOCKEDIT does not run here, so the state it would leave is made by hand: the edited instance
  // has to be on this stack before the reply is applied.
  drawing.blockEditStack.push_back(instance);
  w.window.runtime.lastLine = "BLOCKEDIT";
  w.window.applyCommandReply(reply("BLOCKEDIT D", 0, {}, true));
  // The block spans 10 by 5 at (100, 0); it fills 78% of the canvas's height.
  EXPECT_DOUBLE_EQ(w.window.viewCentre.x, 105.0);
  // The instance covers x from 100 to 110 and y from 0 to 5, which puts the centre at (105, 2.5).
  EXPECT_DOUBLE_EQ(w.window.viewCentre.y, 2.5);
  // The height sets the scale: 300 * 0.78 / 5 is 46.8, while the same share of the width would
  // give 632 * 0.78 / 10, about 49.3, too large for the height.
  EXPECT_DOUBLE_EQ(w.window.viewScale, 300.0 * 0.78 / 5.0);
  ASSERT_EQ(w.window.viewStack.size(), 1u);
  // The pushed view is the one from before the fit, at scale 1, so that closing the block can
  // return to it.
  EXPECT_EQ(w.window.viewStack[0].scale, 1.0);
}

TEST(CommandReplySuch, ANewResultShowsThePropertiesPageOnceAndClosesThePicker) {
  CreatedWindow w;
  w.window.chromeState.panelPage = kPanelPageLayers;
  w.window.chromeState.layerColorPickerOpen = true;
  // The result is in the document before the reply arrives. The window reacts to it there, and the
  // reply itself carries neither a payload nor a change.
  w.window.document.suchResults.active = 1;
  w.window.document.suchResults.first = 7;
  w.window.applyCommandReply(reply("SUCH"));
  EXPECT_EQ(w.window.chromeState.panelPage, kPanelPageProperties);
  EXPECT_FALSE(w.window.chromeState.layerColorPickerOpen);
  // The same result again leaves the page the user chose since.
  w.window.chromeState.panelPage = kPanelPageGrid;
  // The message differs but active and first do not, so the result does not count as new.
  w.window.applyCommandReply(reply("LIST"));
  EXPECT_EQ(w.window.chromeState.panelPage, kPanelPageGrid);
  // A result that went away switches nothing.
  w.window.document.suchResults.active = 0;
  w.window.applyCommandReply(reply("CLEAR"));
  EXPECT_EQ(w.window.chromeState.panelPage, kPanelPageGrid);
}

TEST(CommandReplyFailure, LeavesTheViewStackOverlayAndJournalAlone) {
  CreatedWindow w;
  drawALine(w.window, 1.0);
  // The drawn line is still unrecorded at this point, so a checkpoint made by mistake would raise
  // the count.
  const std::size_t entries = w.journal().entries().size();
  w.window.runtime.lastLine = "BLOCKEDIT";
  w.host.commandLine = "BLOCKEDIT";
  CommandReply refused = CommandReply::failure("BLOCKEDIT needs one selected block instance.");
  // A change and a host request kind are forced onto the failed reply. On a successful reply they
  // would push a view and write a journal entry, so the failure has to take precedence over both.
  refused.changed = true;
  refused.kind = 4;
  w.window.applyCommandReply(refused);
  EXPECT_TRUE(w.window.viewStack.empty());
  EXPECT_FALSE(w.window.commandLineState.listOverlay.visible);
  EXPECT_EQ(w.journal().entries().size(), entries);
  EXPECT_EQ(w.window.statusText, "BLOCKEDIT needs one selected block instance.");
  // The typed line is cleared on failure too; the reason stays in the status.
  EXPECT_EQ(w.host.commandLine, "");
}

}  // namespace
}  // namespace kv::ui
