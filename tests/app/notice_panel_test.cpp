// The window's side of the notice feed and the update check: what starts with the window, what
// the one-second poll does with a finished check, and the NOTICE panel's clicks.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "tests/app/created_window.h"
#include "tests/app/feeds/feed_documents.h"
#include "tests/support/scoped_variable.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Answers every fetch with one body and counts the fetches.
struct CountingTransport {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::string body;
  ui_common::Transport transport() const {
    return [calls = calls, body = body](const std::string&, std::stop_token) {
      ++*calls;
      return ui_common::TransportResult{true, body};
    };
  }
};

// Sends the poll timer until a check or refresh has been collected.
template <typename Controller>
void pollUntilCollected(CreatedWindow& w, const Controller& controller) {
  while (controller.inFlight())
    w.send(msg::kWmTimer, kTimerFeedPoll);
}

TEST(NoticeFeedWindow, StartsThePollAndLeavesTheNetworkAloneWithoutAFeedOrARelease) {
  CreatedWindow w;
  EXPECT_EQ(w.host.timers.at(kTimerFeedPoll), 1000u);
  EXPECT_TRUE(w.window.feedState.notices->url().empty());
  EXPECT_EQ(w.window.feedState.notices->status(), "Not configured");
  // The product version "1.5.50f" is no release version: the check stays off.
  EXPECT_FALSE(w.window.feedState.updates->enabled());
  EXPECT_EQ(w.window.feedState.updates->status(), "Not checked");
}

TEST(NoticeFeedWindow, OnlyTheMakersFeedAddressFromTheEnvironmentSwitchesTheFeedOn) {
  const std::string allowed = ui_common::live_notice::builtInFeedUrl() + "?lang=ko&ch=beta";
  for (const std::string& value :
       {allowed, std::string("https://feeds.example.test/api/notices/v1"),
        ui_common::live_notice::builtInFeedUrl() + "/../x"}) {
    SCOPED_TRACE(value);
    test::ScopedVariable variable("KALVENOR_NOTICES_URL", value.c_str());
    CreatedWindow w;
    const bool on = value == allowed;
    EXPECT_EQ(w.window.feedState.notices->url(), on ? allowed : "");
    // The first refresh starts with the window.
    EXPECT_EQ(w.window.feedState.notices->inFlight(), on);
  }
}

TEST(NoticeFeedWindow, ANewerReleaseBecomesTheUpdateNoticeAndOpensThePanelOncePerVersion) {
  CreatedWindow w;
  CountingTransport release;
  const auto check = [&](const std::string& version) {
    release.body = test::manifestBody(version);
    w.window.feedState.updateTransport = release.transport();
    w.window.feedState.updates->refresh(w.window.feedState.updateTransport);
    pollUntilCollected(w, *w.window.feedState.updates);
  };
  w.window.feedState.updates.emplace("1.5.3");
  check("1.6.0");
  ASSERT_EQ(w.window.feedState.notices->display().size(), 1u);
  const auto& notice = w.window.feedState.notices->display()[0];
  EXPECT_EQ(notice.id, "update-ready");
  EXPECT_EQ(notice.title, "Kalvenor update available");
  EXPECT_EQ(notice.body,
            "Version 1.6.0 is available. Visit the official website. No automatic download "
            "occurs.");
  EXPECT_TRUE(w.window.feedState.noticePanelOpen);
  EXPECT_FALSE(w.window.feedState.notices->unseen());

  w.window.feedState.noticePanelOpen = false;
  check("1.6.0");
  EXPECT_FALSE(w.window.feedState.noticePanelOpen);
  check("1.7.0");
  EXPECT_TRUE(w.window.feedState.noticePanelOpen);
  EXPECT_EQ(w.window.feedState.notices->display()[0].body.substr(0, 13), "Version 1.7.0");
  // The program's own version again: no update, and the notice goes.
  check("1.5.3");
  EXPECT_TRUE(w.window.feedState.notices->display().empty());
  EXPECT_EQ(*release.calls, 4);
}

TEST(NoticeFeedWindow, ACriticalFeedNoticeOpensThePanelAnOrdinaryOneOnlyMarksIt) {
  CreatedWindow w;
  for (const bool critical : {false, true}) {
    SCOPED_TRACE(critical);
    w.window.feedState.noticePanelOpen = false;
    w.window.feedState.notices.emplace(ui_common::live_notice::builtInFeedUrl());
    CountingTransport feed;
    feed.body = critical ? R"({"version":1,"notices":[{"id":"a","title":"T","body":"B",)"
                           R"("priority":"critical"}]})"
                         : test::feedBody(2);
    w.window.feedState.noticeFeedTransport = feed.transport();
    w.window.feedState.notices->refresh(w.window.feedState.noticeFeedTransport);
    pollUntilCollected(w, *w.window.feedState.notices);
    EXPECT_EQ(w.window.feedState.noticePanelOpen, critical);
    EXPECT_EQ(w.window.feedState.notices->unseen(), !critical);
    EXPECT_EQ(w.window.chromeFrame().notices->unseen(), !critical);
  }
}

TEST(NoticeFeedWindow, PanelClicksAtTheDefaultWidth) {
  CreatedWindow w;
  ASSERT_EQ(w.host.width, 1500);
  w.window.feedState.notices.emplace(ui_common::live_notice::builtInFeedUrl());
  CountingTransport feed;
  feed.body = test::feedBody(1);
  w.window.feedState.noticeFeedTransport = feed.transport();
  auto& window = w.window;

  EXPECT_FALSE(window.handleNoticePanelClick(500, 500));  // closed: not the panel's
  EXPECT_TRUE(window.handleNoticePanelClick(1390, 20));   // the toggle opens it
  EXPECT_TRUE(window.feedState.noticePanelOpen);
  EXPECT_TRUE(window.handleNoticePanelClick(1200, 200));  // inside: taken, nothing changes
  EXPECT_TRUE(window.feedState.noticePanelOpen);
  EXPECT_EQ(*feed.calls, 0);
  EXPECT_TRUE(window.handleNoticePanelClick(1060, 320));  // Refresh
  pollUntilCollected(w, *window.feedState.notices);
  EXPECT_EQ(*feed.calls, 1);
  EXPECT_TRUE(window.feedState.noticePanelOpen);
  EXPECT_TRUE(window.handleNoticePanelClick(1400, 70));  // Close
  EXPECT_FALSE(window.feedState.noticePanelOpen);
  EXPECT_TRUE(window.handleNoticePanelClick(1390, 20));
  EXPECT_TRUE(window.handleNoticePanelClick(1390, 20));  // the toggle closes it again
  EXPECT_FALSE(window.feedState.noticePanelOpen);
  EXPECT_TRUE(window.handleNoticePanelClick(1390, 20));
  EXPECT_TRUE(window.handleNoticePanelClick(500, 500));  // outside an open panel closes it
  EXPECT_FALSE(window.feedState.noticePanelOpen);

  // A press on the toggle reaches the panel through the window's mouse handling.
  w.host.mouse(msg::kWmLButtonDown, 1390, 20);
  EXPECT_TRUE(window.feedState.noticePanelOpen);
}

}  // namespace
}  // namespace kv::ui
