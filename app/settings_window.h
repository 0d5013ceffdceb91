// The Settings window: a modal form over the main window that edits a copy of the settings and
// hands it, validated, to the main window's apply step on Apply and OK.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/settings_state.h"
#include "platform/ui/form_window.h"

namespace kv::platform {
class UiTextFormat;
}

namespace kv::ui {

inline constexpr char kSettingsWindowTitle[] = "Kalvenor Settings";

// Control ids of the window.
enum SettingsControl : int {
  kSwatchLight = 3001,
  kSwatchLavender = 3002,
  kSwatchCoral = 3003,
  kSwatchCharcoal = 3004,
  kButtonScaleField = 3005,
  kUiSpacingField = 3006,
  kTextTrackingField = 3007,
  kRulerVisibleBox = 3008,
  kRulerTick100Box = 3009,
  kRulerTick1000Box = 3010,
  kRulerTick10000Box = 3011,
  kGridVisibleBox = 3012,
  kSnapMasterBox = 3013,
  kGridSnapBox = 3014,
  kObjectSnapBox = 3015,
  kOrthoBox = 3016,
  kPolarBox = 3017,
  kSnapSpacingField = 3018,
  kPolarIncrementField = 3019,
  kWorkPlaneAngleField = 3020,
  kEnterRecallsBox = 3021,
  kRestoreDefaultsButton = 3022,
  kApplyButton = 3023,
  kOkButton = 3024,
  kCancelButton = 3025,
  kAddShxFolderButton = 3027,
  kClearShxFoldersButton = 3028,
  kShxFolderCountLabel = 3029,
};

class NativeSettingsWindow final : public platform::ui::FormHandler {
 public:
  using ApplyCallback = std::function<void(const SettingsState&)>;

  // Shows the window over host's until it closes; true when it closed with OK after a successful
  // apply, false when it could not be shown or was closed otherwise. state is the working copy:
  // each successful Apply or OK leaves the applied state in it.
  static bool run(platform::ui::WindowHost& host, SettingsState& state, ApplyCallback apply);

  // The window's controls and their rectangles.
  static platform::ui::FormWindowSpec spec();

  void onCreate(platform::ui::FormWindow& window) override;
  void onClick(platform::ui::FormWindow& window, int id) override;
  void paintSwatch(int id, platform::ImageCanvas& canvas, double scale, bool focused) override;

 private:
  NativeSettingsWindow(SettingsState& state, ApplyCallback apply);
  ~NativeSettingsWindow() override;
  void load(platform::ui::FormWindow& window, const SettingsState& shown);
  // Validation, then the callback; false, with the reason in a box, when a field is refused.
  bool commit(platform::ui::FormWindow& window);
  void addShxFolder(platform::ui::FormWindow& window);
  void showFolderCount(platform::ui::FormWindow& window);
  void selectTheme(platform::ui::FormWindow& window, UiTheme theme);

  SettingsState& state_;
  ApplyCallback apply_;
  UiTheme selectedTheme_ = UiTheme::Light;
  std::vector<std::filesystem::path> folders_;
  bool okPressed_ = false;
  std::unique_ptr<platform::UiTextFormat> swatchFont_;
  double swatchFontScale_ = 0.0;
};

}  // namespace kv::ui
