// The notices card: where it sits, what it says without a feed or without notices, and that
// only two notices fit, each with its severity before the title.
#include "app/feeds/notice_controller.h"
#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {
namespace {

namespace notices = ui_common::live_notice;

// Hands the controller a feed body and collects it.
void deliver(notices::Controller& feed, const std::string& body) {
  // The transport ignores the address and the stop token and reports success with the given body.
  // It captures the body by value, so it owns its copy however long the controller keeps it.
  const ui_common::Transport answer = [body](const std::string&, std::stop_token) {
    return ui_common::TransportResult{true, body};
  };
  feed.refresh(answer);
  // Polls until the controller reports the result as collected, so on return the feed's display
  // reflects this body. The loop has no time limit.
  while (!feed.poll(answer)) {
  }
}

// The arguments go into the JSON unescaped, so they must not contain quotes or backslashes.
std::string noticeJson(const char* id, const char* title, const char* priority) {
  return std::string("{\"id\":\"") + id + "\",\"title\":\"" + title + "\",\"body\":\"Body of " +
         id + "\",\"priority\":\"" + priority + "\"}";
}

TEST_F(ChromeTest, NoticesCardWithoutAFeedSaysSoAndSitsUnderTheNoticeButton) {
  notices::Controller feed;
  frame.notices = &feed;
  frame.noticePanelOpen = true;
  paintChrome();
  // The notices step comes last, which puts the open card on top of the rest of the window.
  ASSERT_EQ(steps().back(), "notices");
  // The card starts 460 units left of the window's right edge, at 1040 in a window 1500 wide.
  const float x = 1500.0f - 460.0f;
  const struct {
    const char* text;
    platform::CanvasRect rect;
  } texts[] = {
      {"Ostrelin Notices", {x + 12, 55, x + 322, 87}},
      {"Close", {x + 354, 60, x + 428, 90}},
      {"Live feed: not configured", {x + 12, 91, x + 428, 115}},
      {"Notices not connected", {x + 12, 119, x + 428, 148}},
      {"No server set", {x + 12, 314, x + 128, 344}},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.text);
    const DrawRecord* text = trace.findText(t.text);
    ASSERT_NE(text, nullptr);
    expectRect(text->rect, t.rect.left, t.rect.top, t.rect.right, t.rect.bottom);
  }
  EXPECT_NE(trace.findText("Configure the Ostrelin notice feed to receive updates."), nullptr);
  // The card's own fill covers the canvas below it.
  EXPECT_NE(pixel(1300, 250), pixel(600, 250));

  // The controller stays attached, so this shows that the open flag alone hides the card.
  frame.noticePanelOpen = false;
  paintChrome();
  EXPECT_EQ(trace.findText("Ostrelin Notices"), nullptr);
}

TEST_F(ChromeTest, NoticesCardListsTwoNoticesWithTheirSeverityOrSaysNoneCame) {
  notices::Controller feed(notices::builtInFeedUrl());
  frame.notices = &feed;
  frame.noticePanelOpen = true;
  // An empty list is still a valid answer: the card reports a connection and says there are no
  // notices, unlike the card without a feed.
  deliver(feed, "{\"version\":1,\"notices\":[]}");
  paintChrome();
  EXPECT_NE(trace.findText("Connected"), nullptr);
  EXPECT_NE(trace.findText("No current notices"), nullptr);
  EXPECT_NE(trace.findText("Refresh"), nullptr);

  deliver(feed, "{\"version\":1,\"notices\":[" + noticeJson("a", "Outage <b>", "critical") + "," +
                    noticeJson("b", "Release", "important") + "," +
                    noticeJson("c", "Third", "info") + "]}");
  // "<" is refused in a feed: the list stays as it was.
  EXPECT_TRUE(feed.display().empty());
  // The same three notices without the markup are accepted, so it was the title that had the
  // previous body refused.
  deliver(feed, "{\"version\":1,\"notices\":[" + noticeJson("a", "Outage", "critical") + "," +
                    noticeJson("b", "Release", "important") + "," +
                    noticeJson("c", "Third", "info") + "]}");
  paintChrome();
  const float x = 1040.0f;
  const DrawRecord* first = trace.findText("[CRITICAL] Outage");
  ASSERT_NE(first, nullptr);
  expectRect(first->rect, x + 12, 119, x + 428, 146);
  const DrawRecord* second = trace.findText("[IMPORTANT] Release");
  ASSERT_NE(second, nullptr);
  // Notices are 68 units apart, 119 and 187, and a body starts 28 below its title. A third would
  // have its body at 283 to 319, past 314, where the bottom button of the card starts.
  expectRect(second->rect, x + 12, 187, x + 428, 214);
  ASSERT_NE(trace.findText("Body of b"), nullptr);
  expectRect(trace.findText("Body of b")->rect, x + 12, 215, x + 428, 251);
  EXPECT_EQ(trace.findText("Third"), nullptr);
  EXPECT_EQ(trace.findText("No current notices"), nullptr);
}

TEST_F(ChromeTest, NoticesCardKeepsTenUnitsFromTheLeftOfANarrowWindow) {
  notices::Controller feed;
  // In a window 300 wide the usual position would be 300 - 460 = -160, so the left edge is held at
  // 10. The title sits 12 units inside the card, hence 22.
  paintWith([&] { renderer.drawNoticesPanel(300.0f, feed); });
  const DrawRecord* title = trace.findText("Ostrelin Notices");
  ASSERT_NE(title, nullptr);
  EXPECT_FLOAT_EQ(title->rect.left, 22.0f);
}

}  // namespace
}  // namespace kv::ui::testing
