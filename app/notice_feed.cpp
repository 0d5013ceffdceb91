// The NOTICE panel's feed and the update check in the window: both start with the window, a
// one-second timer collects their results, and the panel's own buttons open, close and refresh.
#include <algorithm>
#include <cstdlib>

#include "app/app_window.h"

namespace kv::ui {

namespace {

constexpr char kUpdateNoticeId[] = "update-ready";
constexpr std::uint32_t kFeedPollPeriodMs = 1000;

}  // namespace

void AppWindow::startNoticeFeedAndUpdateCheck() {
  // Only the maker's own feed address may be named; anything else leaves the feed off and the
  // program never contacts it.
  const char* feedUrl = std::getenv("KALVENOR_NOTICES_URL");
  notices.emplace(feedUrl && ui_common::live_notice::isAllowedFeedUrl(feedUrl) ? feedUrl : "");
  notices->refresh(noticeFeedTransport);
  host.setTimer(kTimerFeedPoll, kFeedPollPeriodMs);
  updates.emplace(updateCheckVersion);
  updates->refresh(updateTransport);
}

void AppWindow::openNoticePanel() {
  noticePanelOpen = true;
  notices->clearUnseen();
}

void AppWindow::onFeedPollTimer() {
  if (!notices || !updates) return;
  if (updates->poll(updateTransport)) {
    if (updates->updateAvailable()) {
      notices->upsertLocalNotice(kUpdateNoticeId, "Kalvenor update available",
                                 "Version " + updates->latest()->versionText +
                                     " is available. Visit the official website. No automatic "
                                     "download occurs.");
      if (updates->announcePending()) {
        openNoticePanel();
        updates->clearAnnounce();
      }
    } else {
      notices->removeLocalNotice(kUpdateNoticeId);
    }
    invalidate();
  }
  if (notices->poll(noticeFeedTransport)) {
    const auto& shown = notices->display();
    if (notices->unseen() &&
        std::any_of(shown.begin(), shown.end(), [](const ui_common::live_notice::Notice& notice) {
          return notice.priority == ui_common::live_notice::kPriorityCritical;
        }))
      openNoticePanel();
    invalidate();
  }
}

bool AppWindow::handleNoticePanelClick(float x, float y) {
  if (!notices) return false;
  const float width = layout.width;
  if (x >= width - 112 && x <= width - 18 && y >= 8 && y <= 38) {
    if (noticePanelOpen)
      noticePanelOpen = false;
    else
      openNoticePanel();
    invalidate();
    return true;
  }
  if (!noticePanelOpen) return false;
  const float left = std::max(10.0f, width - 460);
  const auto inside = [&](float l, float r, float t, float b) {
    return x >= l && x <= r && y >= t && y <= b;
  };
  if (inside(left + 354, left + 428, 60, 90)) {
    noticePanelOpen = false;
  } else if (inside(left + 12, left + 128, 314, 344)) {
    notices->refresh(noticeFeedTransport);
  } else if (inside(left, left + 440, 50, 355)) {
    return true;
  } else {
    noticePanelOpen = false;
  }
  invalidate();
  return true;
}

}  // namespace kv::ui
