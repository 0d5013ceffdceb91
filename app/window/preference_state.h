// The preferences beside the settings file: where they and the print presets are kept, the
// theme's fade, and the realtime sun that tints the chrome at twilight.
#pragma once

#include <filesystem>

namespace kv::ui {

struct PreferenceState {
  // Where the preferences are read and written; the settings folder's file when empty.
  std::filesystem::path uiSettingsFile;
  // Where the print presets are kept; the user data folder's file when empty.
  std::filesystem::path printPresetsFile;
  bool realtimeTheme = false;  // the interface follows the sun at the drawing's site
  struct RealtimeSun {
    bool on = false;
    double fade = 0.0;
    double elevation = 0.0;  // degrees
  };
  RealtimeSun realtimeSun;
  bool themeTimerRunning = false;
};

}  // namespace kv::ui
