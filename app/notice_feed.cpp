// The NOTICE panel's feed and the update check in the window: both start with the window, a
// one-second timer collects their results, and the panel's own buttons open, close and refresh.
#include <algorithm>
#include <cstdlib>

#include "app/app_window.h"

namespace kv::ui {

namespace {

// Adding and removing both use this id, so a later check replaces the update notice instead of
// adding a second one.
constexpr char kUpdateNoticeId[] = "update-ready";
constexpr std::uint32_t kFeedPollPeriodMs = 1000;

}  // namespace

void AppWindow::startNoticeFeedAndUpdateCheck() {
  // Only the maker's own feed address may be named; anything else leaves the feed off and the
  // program never contacts it.
  const char* feedUrl = std::getenv("KALVENOR_NOTICES_URL");
  feedState.notices.emplace(feedUrl && ui_common::live_notice::isAllowedFeedUrl(feedUrl) ? feedUrl
                                                                                         : "");
  feedState.notices->refresh(feedState.noticeFeedTransport);
  host.setTimer(kTimerFeedPoll, kFeedPollPeriodMs);
  feedState.updates.emplace(feedState.updateCheckVersion);
  feedState.updates->refresh(feedState.updateTransport);
}

// Needs the feed to exist already; both callers test for that. Opening counts as having seen the
// notices.
void AppWindow::openNoticePanel() {
  feedState.noticePanelOpen = true;
  feedState.notices->clearUnseen();
}

void AppWindow::onFeedPollTimer() {
  // Both objects are created in startNoticeFeedAndUpdateCheck, and nothing is collected until both
  // are there.
  if (!feedState.notices || !feedState.updates) return;
  if (feedState.updates->poll(feedState.updateTransport)) {
    if (feedState.updates->updateAvailable()) {
      feedState.notices->upsertLocalNotice(
          kUpdateNoticeId, "Kalvenor update available",
          "Version " + feedState.updates->latest()->versionText +
              " is available. Visit the official website. No automatic "
              "download occurs.");
      // The announcement opens the panel once. Without clearing it, a later result could reopen a
      // panel the user had closed.
      if (feedState.updates->announcePending()) {
        openNoticePanel();
        feedState.updates->clearAnnounce();
      }
    } else {
      feedState.notices->removeLocalNotice(kUpdateNoticeId);
    }
    invalidate();
  }
  if (feedState.notices->poll(feedState.noticeFeedTransport)) {
    const auto& shown = feedState.notices->display();
    // Only an unseen critical notice opens the panel by itself. openNoticePanel clears the unseen
    // state, so closing the panel is respected until the feed reports something unseen again.
    if (feedState.notices->unseen() &&
        std::any_of(shown.begin(), shown.end(), [](const ui_common::live_notice::Notice& notice) {
          return notice.priority == ui_common::live_notice::kPriorityCritical;
        }))
      openNoticePanel();
    invalidate();
  }
}

// Returns true when the click was used up. The toggle button is tested first because it works with
// the panel closed too.
bool AppWindow::handleNoticePanelClick(float x, float y) {
  if (!feedState.notices) return false;
  const float width = layout.width;
  if (x >= width - 112 && x <= width - 18 && y >= 8 && y <= 38) {
    if (feedState.noticePanelOpen)
      feedState.noticePanelOpen = false;
    else
      openNoticePanel();
    invalidate();
    return true;
  }
  if (!feedState.noticePanelOpen) return false;
  // At a width of 1000 the panel runs from 540 to 980. Below 470 its left edge stays at 10.
  const float left = std::max(10.0f, width - 460);
  const auto inside = [&](float l, float r, float t, float b) {
    return x >= l && x <= r && y >= t && y <= b;
  };
  // The close and refresh buttons lie inside the panel's body, so they must be tested before it. A
  // click on the body is swallowed without a repaint; one outside closes the panel and is
  // swallowed as well.
  if (inside(left + 354, left + 428, 60, 90)) {
    feedState.noticePanelOpen = false;
  } else if (inside(left + 12, left + 128, 314, 344)) {
    feedState.notices->refresh(feedState.noticeFeedTransport);
  } else if (inside(left, left + 440, 50, 355)) {
    return true;
  } else {
    feedState.noticePanelOpen = false;
  }
  invalidate();
  return true;
}

}  // namespace kv::ui
