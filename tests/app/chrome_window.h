// A created main window at its default size whose chrome is pressed at layout points, with a
// report launcher that records what it was asked to open.
#pragma once

#include <memory>
#include <string>

#include "tests/app/created_window.h"
#include "tests/support/recording_uri_launcher.h"

namespace kv::ui {

struct ChromeWindow : CreatedWindow {
  ChromeWindow() {
    auto recording = std::make_unique<test::RecordingUriLauncher>();
    launcher = recording.get();
    window.uriLauncher = std::move(recording);
  }
  void press(float x, float y) { window.handleChromeClick(x, y); }
  void pressCentre(const platform::CanvasRect& rect) {
    press((rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f);
  }
  // The centre of the open flyout's tile for command; fails the test when there is none.
  void pressTile(const std::string& command) {
    for (const RibbonItem& item : window.layout.flyoutItems) {
      if (item.command != command) continue;
      pressCentre(item.rect);
      return;
    }
    ADD_FAILURE() << "no tile " << command;
  }
  std::string lastJournalLabel() { return journal().entries().back().label; }

  test::RecordingUriLauncher* launcher = nullptr;
};

}  // namespace kv::ui
