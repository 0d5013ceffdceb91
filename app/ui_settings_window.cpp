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
  s.realtimeTheme = realtimeTheme;
  s.plot = plotSetup;
  s.plotBoundaryPreview = plotBoundaryPreview;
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
  realtimeTheme = s.realtimeTheme;
  plotSetup = s.plot;
  plotBoundaryPreview = s.plotBoundaryPreview;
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
  const std::filesystem::path path = uiSettingsFile.empty() ? uiSettingsPath() : uiSettingsFile;
  if (readUiSettingsFile(path, settings)) applyUiSettings(settings);
}

void AppWindow::saveUiSettings() {
  const std::filesystem::path path = uiSettingsFile.empty() ? uiSettingsPath() : uiSettingsFile;
  // A file that cannot be written leaves the change in memory only, without a message.
  writeUiSettingsFile(path, currentUiSettings());
}

}  // namespace kv::ui
