// The NOTICE panel's feed and the update check: their transports, the version the check
// compares with, their controllers once started, and whether the panel is open.
#pragma once

#include <optional>
#include <string>

#include "app/feeds/feed_fetch.h"
#include "app/feeds/notice_controller.h"
#include "app/feeds/update_controller.h"

namespace kv::ui {

// Tests put in their own transports and the version the check compares with before the window
// is created.
struct FeedState {
  ui_common::Transport noticeFeedTransport = ui_common::live_notice::fetchFeed;
  ui_common::Transport updateTransport = ui_common::updates::fetchManifest;
  std::string updateCheckVersion{ui_common::updates::builtInCheckVersion()};
  std::optional<ui_common::live_notice::Controller> notices;
  std::optional<ui_common::updates::Controller> updates;
  bool noticePanelOpen = false;
};

}  // namespace kv::ui
