// The window's side of "ui_settings.ini": its values gathered into the settings record and
// spread back over the window, the renderer's copies and the runtime.
#include <cmath>

#include "app/app_window.h"

namespace kv::ui {

UiSettings AppWindow::currentUiSettings() const {
  UiSettings s;
  s.buttonScale = buttonScale;
  s.uiSpacing = uiSpacing;
  s.textTracking = textTracking;
  s.theme = theme;
  s.repeatDetailedCommand = runtime.repeatDetailed;
  s.rulerVisible = rulers.visible;
  s.rulerUnit = rulers.unit;
  s.rulerTick100 = rulers.tick100;
  s.rulerTick1000 = rulers.tick1000;
  s.rulerTick10000 = rulers.tick10000;
  s.realtimeTheme = preferenceState.realtimeTheme;
  s.plot = printState.plotSetup;
  s.plotBoundaryPreview = printState.plotBoundaryPreview;
  return s;
}

void AppWindow::applyUiSettings(const UiSettings& s) {
  buttonScale = s.buttonScale;
  uiSpacing = s.uiSpacing;
  textTracking = s.textTracking;
  theme = s.theme;
  runtime.repeatDetailed = s.repeatDetailedCommand;
  // Hidden rulers can hold no guide drag.
  if (!s.rulerVisible && rulers.isGuideDragActive()) cancelRulerGuideDrag();
  rulers.visible = s.rulerVisible;
  rulers.unit = s.rulerUnit;
  rulers.tick100 = s.rulerTick100;
  rulers.tick1000 = s.rulerTick1000;
  rulers.tick10000 = s.rulerTick10000;
  preferenceState.realtimeTheme = s.realtimeTheme;
  printState.plotSetup = s.plot;
  printState.plotBoundaryPreview = s.plotBoundaryPreview;
  // The painter's copies.
  renderer.rulerUnit = static_cast<std::uint8_t>(rulers.unit);
  renderer.rulerTick100 = rulers.tick100;
  renderer.rulerTick1000 = rulers.tick1000;
  renderer.rulerTick10000 = rulers.tick10000;
  renderer.uiLetterSpacing = std::isfinite(textTracking)
                                 ? std::clamp(textTracking, kMinTextTracking, kMaxTextTracking)
                                 : kDefaultTextTracking;
}

void AppWindow::loadUiSettings() {
  UiSettings settings = currentUiSettings();
  const std::filesystem::path path =
      preferenceState.uiSettingsFile.empty() ? uiSettingsPath() : preferenceState.uiSettingsFile;
  if (readUiSettingsFile(path, settings)) applyUiSettings(settings);
}

void AppWindow::saveUiSettings() {
  const std::filesystem::path path =
      preferenceState.uiSettingsFile.empty() ? uiSettingsPath() : preferenceState.uiSettingsFile;
  // A file that cannot be written leaves the change in memory only, without a message.
  writeUiSettingsFile(path, currentUiSettings());
}

}  // namespace kv::ui
