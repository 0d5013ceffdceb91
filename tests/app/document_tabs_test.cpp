// Document tabs in the window: new, switch, close with its question, Ctrl+Tab, the title's
// unsaved mark, an edit in place across a tab change, and the tab strip's clicks, hover and
// overflow wheel.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/created_window.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

constexpr std::uint32_t kTabsCtrl = msg::kModifierControl;
constexpr char kTabsTitle[] = "Kalvenor Vintorela v1.5.50f - ";

void drawSegmentInTab(CreatedWindow& w) {
  for (const char* line : {"LINE", "0,0", "10,0", ""})
    w.submit(line);
}

std::uint64_t activeTabId(const CreatedWindow& w) {
  return w.window.sessions.tabList().activeTabId();
}

TEST(DocumentTabs, ClosingTheOnlyTabOpensUntitledFirst) {
  CreatedWindow w;
  drawSegmentInTab(w);
  const std::uint64_t only = activeTabId(w);
  w.host.yesNoAnswers = {msg::MessageBoxAnswer::kYes};
  ASSERT_TRUE(w.window.closeTab(only));
  EXPECT_EQ(w.window.statusText, "Active document: Untitled");
  ASSERT_EQ(w.window.sessions.tabs().size(), 1u);
  EXPECT_NE(activeTabId(w), only);
  EXPECT_TRUE(w.window.document.store.entityIdsOfKind(1).empty());
  EXPECT_EQ(w.host.title, std::string(kTabsTitle) + "Untitled");
}

TEST(DocumentTabs, ADirtyBackgroundTabAsksAndOnlyYesClosesIt) {
  CreatedWindow w;
  drawSegmentInTab(w);
  const std::uint64_t dirty = activeTabId(w);
  w.window.newDrawingTab();
  const std::uint64_t fresh = activeTabId(w);
  ASSERT_NE(dirty, fresh);

  w.host.yesNoAnswers = {msg::MessageBoxAnswer::kNo};
  EXPECT_FALSE(w.window.closeTab(dirty));
  ASSERT_EQ(w.host.yesNoQuestions.size(), 1u);
  EXPECT_EQ(w.host.yesNoQuestions[0].text,
            "This drawing has unsaved changes. Close it without saving?");
  EXPECT_EQ(w.host.yesNoQuestions[0].caption, "Close drawing");
  EXPECT_EQ(w.window.sessions.tabs().size(), 2u);
  EXPECT_EQ(activeTabId(w), fresh);

  w.host.yesNoAnswers = {msg::MessageBoxAnswer::kYes};
  EXPECT_TRUE(w.window.closeTab(dirty));
  EXPECT_EQ(w.window.statusText, "Closed background document tab");
  EXPECT_EQ(w.window.sessions.tabs().size(), 1u);
  EXPECT_EQ(activeTabId(w), fresh);
  // A clean tab closes without a question; an unknown id does nothing.
  EXPECT_FALSE(w.window.closeTab(9999));
  EXPECT_EQ(w.host.yesNoQuestions.size(), 2u);
}

TEST(DocumentTabs, CtrlTabTwiceReturnsToTheFirstTabFromTheWindowAndTheCommandLine) {
  CreatedWindow w;
  w.window.newDrawingTab();
  w.window.newDrawingTab();
  const std::uint64_t start = activeTabId(w);
  const std::uint64_t previous = w.window.sessions.tabList().mostRecentlyUsed()[1];
  w.press(msg::kVkTab, 0, kTabsCtrl);
  EXPECT_EQ(activeTabId(w), previous);
  EXPECT_EQ(w.window.statusText, "Active document: Untitled");
  w.send(msg::kWmKeyDown, msg::kVkTab, 0, kTabsCtrl);
  EXPECT_EQ(activeTabId(w), start);
}

TEST(DocumentTabs, CtrlTabWithOneTabDoesNothing) {
  CreatedWindow w;
  const std::uint64_t only = activeTabId(w);
  const std::string status = w.window.statusText;
  w.press(msg::kVkTab, 0, kTabsCtrl);
  EXPECT_EQ(activeTabId(w), only);
  EXPECT_EQ(w.window.statusText, status);
}

TEST(DocumentTabs, ANewTabIsRefusedWhileACommandRuns) {
  CreatedWindow w;
  w.submit("LINE");
  w.window.newDrawingTab();
  EXPECT_EQ(w.window.statusText, "Finish or cancel the current command before opening a new tab");
  EXPECT_EQ(w.window.sessions.tabs().size(), 1u);
}

TEST(DocumentTabs, TheTitleEndsInAStarUntilSaved) {
  test::TempDir folder;
  CreatedWindow w;
  // The title follows saves, undo, redo and tab changes.
  drawSegmentInTab(w);
  w.press('Z', 0x1A, kTabsCtrl);
  w.press('Y', 0x19, kTabsCtrl);
  EXPECT_EQ(w.host.title, std::string(kTabsTitle) + "Untitled *");
  w.host.fileAnswers = {msg::FileChoice{(folder / "a.kvbin").string(), 1}};
  w.press('S', 0x13, kTabsCtrl);
  EXPECT_EQ(w.host.title, std::string(kTabsTitle) + "a.kvbin");
  EXPECT_EQ(w.window.statusText, "Saved: a.kvbin");
  drawSegmentInTab(w);
  w.window.newDrawingTab();
  w.press(msg::kVkTab, 0, kTabsCtrl);
  EXPECT_EQ(w.host.title, std::string(kTabsTitle) + "a.kvbin *");
  // A drawing with a path saves without a dialog.
  w.press('S', 0x13, kTabsCtrl);
  EXPECT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.title, std::string(kTabsTitle) + "a.kvbin");
}

TEST(DocumentTabs, ATabChangeCommitsAnEditInPlaceIntoItsOwnDrawing) {
  CreatedWindow w;
  Document& live = w.window.document;
  Vec2 origin{0.0, 0.0};
  const std::uint64_t first =
      live.store.addText(origin, "Hello", 100.0, 0.0, live.defaultEntityStyle(), "", 0, 0.0, 1.2);
  w.window.journalCommand("TEXT");
  w.window.newDrawingTab();
  const std::uint64_t other =
      live.store.addText(origin, "Other", 100.0, 0.0, live.defaultEntityStyle(), "", 0, 0.0, 1.2);
  ASSERT_EQ(other, first);  // the same id in both drawings
  w.window.journalCommand("TEXT");
  w.press(msg::kVkTab, 0, kTabsCtrl);
  ASSERT_EQ(live.store.textRecord(first)->text, "Hello");

  const Aabb2 box = live.store.entityBounds(first);
  const DipPoint p = w.window.worldToScreen({box.minX + 1.0, box.minY + 1.0});
  ASSERT_TRUE(w.window.startInlineTextEdit(p.x, p.y));
  w.host.commandLine = "Changed";
  // The window's Ctrl+Tab: the command line gives Ctrl keys to its text while a text is edited.
  w.send(msg::kWmKeyDown, msg::kVkTab, 0, kTabsCtrl);
  EXPECT_FALSE(w.window.isInlineTextEditActive());
  EXPECT_EQ(live.store.textRecord(other)->text, "Other");
  w.press(msg::kVkTab, 0, kTabsCtrl);
  EXPECT_EQ(live.store.textRecord(first)->text, "Changed");
}

// The strip in a window whose tab strip is 900 wide (12 to 912).
struct StripWindow : CreatedWindow {
  StripWindow() { window.onResize(924, 700); }
  static std::int32_t px(float x) { return static_cast<std::int32_t>(x); }
  float stripY() const { return (window.layout.tabStrip.top + window.layout.tabStrip.bottom) / 2; }
};

TEST(TabStripWindow, TheNewTabButtonAndATabClickSwitchAndTheCloseCrossCloses) {
  CreatedWindow w;
  const std::uint64_t first = activeTabId(w);
  const float y = (w.window.layout.tabStrip.top + w.window.layout.tabStrip.bottom) / 2;
  w.host.mouse(msg::kWmLButtonDown, 240, 67);
  ASSERT_EQ(w.window.sessions.tabs().size(), 2u);
  EXPECT_EQ(w.window.statusText, "New drawing tab");
  const std::uint64_t second = activeTabId(w);

  // The first tab spans 12-220 and the second 220-428.
  w.host.mouse(msg::kWmLButtonDown, 100, static_cast<std::int32_t>(y));
  EXPECT_EQ(activeTabId(w), first);
  // Hovering the second tab shows its cross; a click there closes it.
  w.host.mouse(msg::kWmMouseMove, 420, static_cast<std::int32_t>(y));
  EXPECT_EQ(w.window.tabState.hoverTabId, second);
  w.host.mouse(msg::kWmLButtonDown, 420, static_cast<std::int32_t>(y));
  EXPECT_EQ(w.window.sessions.tabs().size(), 1u);
  EXPECT_EQ(activeTabId(w), first);
  EXPECT_EQ(w.window.statusText, "Closed background document tab");
}

TEST(TabStripWindow, ThirtyTabsOverflowIntoAListTheWheelScrollsToSeventeen) {
  StripWindow w;
  for (int i = 0; i < 29; ++i)
    w.window.newDrawingTab();
  ASSERT_EQ(w.window.sessions.tabs().size(), 30u);
  ASSERT_TRUE(w.window.switchTab(w.window.sessions.tabs()[20].id));
  const std::vector<DocumentTabItem> strip = w.window.documentTabItems();
  ASSERT_EQ(strip.size(), 3u);
  EXPECT_EQ(strip.back().id, w.window.sessions.tabs()[20].id);
  EXPECT_FLOAT_EQ(strip.back().rect.left, 12.0f + 416.0f);

  // Resting on the overflow button (882-912) opens the list of the 27 hidden tabs, 10 shown.
  w.host.mouse(msg::kWmMouseMove, 900, StripWindow::px(w.stripY()));
  ASSERT_TRUE(w.window.tabState.overflowOpen);
  std::vector<DocumentTabItem> list = w.window.overflowTabItems();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_FLOAT_EQ(list[0].rect.left, 912.0f - 290.0f);
  EXPECT_FLOAT_EQ(list[0].rect.right, 912.0f);
  EXPECT_FLOAT_EQ(list[0].rect.top, w.window.layout.tabStrip.bottom + 5.0f);
  EXPECT_EQ(list[0].id, w.window.sessions.tabs()[0].id);

  // The pointer moves down into the list, and the wheel scrolls it one entry per notch.
  const auto listPoint = [&] {
    const DocumentTabItem entry = w.window.overflowTabItems()[2];
    return std::pair{StripWindow::px(entry.rect.left + 20.0f),
                     StripWindow::px((entry.rect.top + entry.rect.bottom) / 2)};
  };
  auto [x, y] = listPoint();
  w.host.mouse(msg::kWmMouseMove, x, y);
  ASSERT_TRUE(w.window.tabState.overflowOpen);
  w.host.wheel(-msg::kWheelNotch, x, y);
  EXPECT_EQ(w.window.tabState.overflowScroll, 1u);
  EXPECT_EQ(w.window.overflowTabItems()[0].id, w.window.sessions.tabs()[1].id);
  for (int i = 0; i < 30; ++i)
    w.host.wheel(-msg::kWheelNotch, x, y);
  EXPECT_EQ(w.window.tabState.overflowScroll, 17u);
  list = w.window.overflowTabItems();
  // Hidden tabs 17 to 29 without 18-20 shown in the strip: the last ten of the 27.
  EXPECT_EQ(list.back().id, w.window.sessions.tabs()[29].id);
  w.host.wheel(msg::kWheelNotch, x, y);
  EXPECT_EQ(w.window.tabState.overflowScroll, 16u);

  // A click on an entry switches to it and closes the list.
  const std::uint64_t target = w.window.overflowTabItems()[0].id;
  w.host.mouse(msg::kWmLButtonDown, x,
               StripWindow::px(w.window.overflowTabItems()[0].rect.top + 10));
  EXPECT_EQ(activeTabId(w), target);
  EXPECT_FALSE(w.window.tabState.overflowOpen);
}

}  // namespace
}  // namespace kv::ui
