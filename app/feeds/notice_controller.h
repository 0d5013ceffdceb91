// The NOTICE panel's model: the maker's feed fetched in the background every five minutes,
// merged with the few notices the program raises itself, with a status and an unseen flag.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/feeds/feed_fetch.h"
#include "app/feeds/live_notice.h"

namespace kv::ui_common::live_notice {

inline constexpr std::size_t kMaxLocalNotices = 3;
inline constexpr std::size_t kMaxDisplayedNotices = 8;
inline constexpr std::chrono::seconds kRefreshInterval{300};

// UI thread only; only the transport runs elsewhere, and its result comes back through a future
// the UI thread checks without waiting.
class Controller {
 public:
  // An empty url leaves the controller not configured: it never fetches.
  explicit Controller(std::string url = {}, MonotonicClock clock = std::chrono::steady_clock::now);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Starts a fetch unless not configured or one runs.
  void refresh(const Transport& transport);
  // Collects a finished fetch (true); otherwise starts the automatic one when it is due (false).
  bool poll(const Transport& transport);
  // A program notice, shown first and important; refused unless its texts are display-safe,
  // and dropped when three are held already.
  void upsertLocalNotice(std::string_view id, std::string_view title, std::string_view body);
  void removeLocalNotice(std::string_view id);

  const std::string& url() const { return url_; }
  const std::vector<Notice>& display() const { return display_; }
  const std::string& status() const { return status_; }
  bool inFlight() const { return inFlight_; }
  bool unseen() const { return unseen_; }
  // The panel was opened.
  void clearUnseen() { unseen_ = false; }

 private:
  void rebuildDisplay();

  std::string url_;
  std::vector<Notice> display_;
  std::vector<Notice> localNotices_;
  std::vector<Notice> feedNotices_;
  std::string status_ = "Not configured";
  bool inFlight_ = false;
  bool unseen_ = false;
  std::future<TransportResult> pending_;
  // Asks a running fetch to end when the controller goes.
  std::stop_source stopFetch_;
  MonotonicClock clock_;
  std::chrono::steady_clock::time_point nextRefresh_;
};

}  // namespace kv::ui_common::live_notice
