// The update check's cycle and the comparison of the manifest's version with the program's.
#include "app/feeds/update_controller.h"

#include "core/product/product_version.h"

#ifndef KV_UPDATE_HOST
#error "KV_UPDATE_HOST names the host of the maker's update manifest"
#endif
#ifndef KV_UPDATE_VERSION
#error "KV_UPDATE_VERSION names the version the update check compares with (empty: the product's)"
#endif

namespace kv::ui_common::updates {

// Runs a repeating check: poll starts a fetch once the due time has come, and a later poll takes
// the finished result out of the future, parses it and compares its version with the program's.
// The fetch runs on its own thread and hands back only its result, so the other state stays with
// the calling thread.
std::string builtInUpdateUrl() {
  return std::string("https://") + KV_UPDATE_HOST + "/api/kalvenor/updates/v1";
}

std::string_view builtInCheckVersion() {
  constexpr std::string_view configured = KV_UPDATE_VERSION;
  return configured.empty() ? std::string_view(kProductVersion) : configured;
}

// clock_ is declared before nextCheck_ and so is ready to supply it. The first due time is the
// moment of construction, so an enabled controller's first poll starts a check.
Controller::Controller(std::string_view programVersion, MonotonicClock clock)
    : clock_(std::move(clock)), nextCheck_(clock_()) {
  enabled_ = parseVersion(programVersion, current_);
}

// A check still running is told to stop and then waited for, which is brief: closing the window
// never waits on the network.
Controller::~Controller() {
  // The std::async future blocks in its own destructor, which runs after this body, so the stop
  // request has to come first.
  stopFetch_.request_stop();
}

void Controller::refresh(const Transport& transport) {
  if (!enabled_ || inFlight_) return;
  inFlight_ = true;
  // Counted from the start of the check, so a manual refresh postpones the automatic one and a
  // failed check waits the full interval too.
  nextCheck_ = clock_() + kCheckInterval;
  pending_ = std::async(std::launch::async,
                        [transport, url = builtInUpdateUrl(), stop = stopFetch_.get_token()] {
                          return transport(url, stop);
                        });
}

bool Controller::poll(const Transport& transport) {
  if (inFlight_ && pending_.valid() &&
      pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    const TransportResult result = pending_.get();
    inFlight_ = false;
    Manifest manifest;
    // A failed check changes only the status; a release found earlier stays available.
    if (!result.ok || !parseManifest(result.body, manifest)) {
      status_ = "Update server unavailable or invalid response";
      return true;
    }
    const bool newer = manifest.version > current_;
    // Compared before latest_ is replaced: with 1.2.0 running, finding 1.3.0 twice announces it
    // once, and 1.4.0 announces again.
    if (newer && (!updateAvailable_ || !latest_ || latest_->versionText != manifest.versionText))
      announce_ = true;
    latest_ = std::move(manifest);
    updateAvailable_ = newer;
    status_ = "Checked";
    return true;
  }
  if (enabled_ && !inFlight_ && clock_() >= nextCheck_) refresh(transport);
  return false;
}

}  // namespace kv::ui_common::updates
