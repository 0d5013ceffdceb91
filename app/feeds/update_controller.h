// The update check: the maker's manifest fetched in the background at start and every six
// hours, and whether it names a release newer than this program. Nothing is downloaded.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/feeds/feed_fetch.h"
#include "app/feeds/updates.h"

namespace kv::ui_common::updates {

inline constexpr std::chrono::seconds kCheckInterval{21600};

// "https://" + the update host fixed when the program was built + "/api/kalvenor/updates/v1".
std::string builtInUpdateUrl();
// The version the check compares releases with: a build setting, by default the product's own.
std::string_view builtInCheckVersion();

// UI thread only; only the transport runs elsewhere.
class Controller {
 public:
  // A program version text that is no release version leaves the check off for good.
  explicit Controller(std::string_view programVersion,
                      MonotonicClock clock = std::chrono::steady_clock::now);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Starts a check of the built-in address unless the check is off or one runs.
  void refresh(const Transport& transport);
  // Collects a finished check (true); otherwise starts the automatic one when it is due (false).
  bool poll(const Transport& transport);

  bool enabled() const { return enabled_; }
  bool inFlight() const { return inFlight_; }
  bool updateAvailable() const { return updateAvailable_; }
  // A newer version not announced yet.
  bool announcePending() const { return announce_; }
  void clearAnnounce() { announce_ = false; }
  const std::optional<Manifest>& latest() const { return latest_; }
  const std::string& status() const { return status_; }

 private:
  Version current_;
  bool enabled_ = false;
  bool inFlight_ = false;
  bool updateAvailable_ = false;
  bool announce_ = false;
  std::optional<Manifest> latest_;
  std::string status_ = "Not checked";
  std::future<TransportResult> pending_;
  // Asks a running fetch to end when the controller goes.
  std::stop_source stopFetch_;
  MonotonicClock clock_;
  std::chrono::steady_clock::time_point nextCheck_;
};

}  // namespace kv::ui_common::updates
