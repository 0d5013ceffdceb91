// The notice feed's refresh cycle and the merge of program and feed notices.
#include "app/feeds/notice_controller.h"

#include <algorithm>

#include "app/feeds/safe_display_text.h"

namespace kv::ui_common::live_notice {

// Fetches the notice feed on a worker thread at intervals and merges its notices with the
// program's own into one display list. The owner has to call poll repeatedly: it collects a
// finished fetch or starts one that is due, and the first is due at once. The worker gets copies
// and touches no member, so results enter the lists only through poll. After a failed fetch or an
// invalid feed the earlier notices stay.
Controller::Controller(std::string url, MonotonicClock clock)
    : url_(std::move(url)), clock_(std::move(clock)), nextRefresh_(clock_()) {}

// A fetch still running is told to stop and then waited for, which is brief: closing the window
// never waits on the network.
Controller::~Controller() {
  // The wait itself happens when pending_ is destroyed, because a future from std::async blocks
  // until its task ends.
  stopFetch_.request_stop();
}

void Controller::refresh(const Transport& transport) {
  if (url_.empty() || inFlight_) return;
  inFlight_ = true;
  // Counted from the start of the fetch, so a failed one also waits a full interval unless refresh
  // is called directly.
  nextRefresh_ = clock_() + kRefreshInterval;
  pending_ = std::async(std::launch::async, [transport, url = url_, stop = stopFetch_.get_token()] {
    return transport(url, stop);
  });
}

bool Controller::poll(const Transport& transport) {
  if (inFlight_ && pending_.valid() &&
      pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    const TransportResult result = pending_.get();
    inFlight_ = false;
    std::vector<Notice> parsed;
    if (!result.ok) {
      status_ = "Notice feed unavailable";
    } else if (!parseFeed(result.body, parsed, nullptr)) {
      status_ = "Invalid notice feed";
    } else {
      // Compares all fields and the order, so fetching the same feed again does not mark it
      // unseen.
      if (parsed != feedNotices_) unseen_ = true;
      feedNotices_ = std::move(parsed);
      rebuildDisplay();
      status_ = "Connected";
    }
    return true;
  }
  if (!url_.empty() && !inFlight_ && clock_() >= nextRefresh_) refresh(transport);
  return false;
}

void Controller::upsertLocalNotice(std::string_view id, std::string_view title,
                                   std::string_view body) {
  if (!isSafeDisplayText(id, kMaxNoticeIdBytes) ||
      !isSafeDisplayText(title, kMaxNoticeTitleBytes) ||
      !isSafeDisplayText(body, kMaxNoticeBodyBytes))
    return;
  const auto present = std::find_if(localNotices_.begin(), localNotices_.end(),
                                    [&](const Notice& notice) { return notice.id == id; });
  if (present != localNotices_.end()) {
    // Repeating an unchanged notice ends here and does not raise unseen_ again.
    if (present->title == title && present->body == body && present->priority == kPriorityImportant)
      return;
    *present = {std::string(id), std::string(title), std::string(body), "", kPriorityImportant};
  } else if (localNotices_.size() < kMaxLocalNotices) {
    localNotices_.push_back(
        {std::string(id), std::string(title), std::string(body), "", kPriorityImportant});
  }
  // A dropped notice still tells the user that something wanted to be shown.
  rebuildDisplay();
  unseen_ = true;
}

void Controller::removeLocalNotice(std::string_view id) {
  const auto removed =
      std::erase_if(localNotices_, [&](const Notice& notice) { return notice.id == id; });
  if (removed > 0) rebuildDisplay();
}

void Controller::rebuildDisplay() {
  // Program notices come first and feed notices fill what room is left. feedNotices_ keeps those
  // cut off, so removing a program notice can bring one back.
  display_ = localNotices_;
  for (const Notice& notice : feedNotices_) {
    if (display_.size() >= kMaxDisplayedNotices) break;
    display_.push_back(notice);
  }
}

}  // namespace kv::ui_common::live_notice
