// The main window's side of the Settings window: the state it opens with and the apply step of
// Apply and OK.
#include <cmath>
#include <numbers>

#include "app/app_window.h"
#include "app/settings_window.h"
#include "core/geometry/round_to_pico.h"
#include "text/shx/external_font_folders.h"

namespace kv::ui {
namespace {

constexpr char kShxFoldersCaption[] = "External SHX folders";
// applySettings() holds the grid snap spacing within these bounds before handing it to the
// drafting aids: a spacing of 0 arrives there as 0.001.
constexpr double kMinApplySnapSpacing = 0.001;
constexpr double kMaxApplySnapSpacing = 1e9;
// Degrees. An increment of 0.05 is raised to 0.1 and one of 270 is lowered to 180.
constexpr double kMinApplyPolarIncrement = 0.1;
constexpr double kMaxApplyPolarIncrement = 180.0;

}  // namespace

SettingsState AppWindow::currentSettingsState() const {
  SettingsState s;
  s.themeId = theme;
  s.buttonScale = buttonScale;
  s.uiSpacing = uiSpacing;
  s.textTracking = textTracking;
  s.rulerVisible = rulers.visible;
  s.rulerTick100 = rulers.tick100;
  s.rulerTick1000 = rulers.tick1000;
  s.rulerTick10000 = rulers.tick10000;
  s.gridVisible = chromeState.gridVisible;
  const DraftingSettings drafting = document.draftingSettings();
  s.snapMaster = drafting.snapMaster != 0;
  s.gridSnap = drafting.gridSnap != 0;
  s.objectSnap = drafting.objectSnap != 0;
  s.ortho = drafting.ortho != 0;
  s.polar = drafting.polar != 0;
  s.gridSnapSpacing = drafting.gridSnapSpacing;
  s.polarIncrementDeg = drafting.polarIncrement;
  // The document keeps the angle in radians, the window shows degrees: pi / 4 appears as 45.
  // applySettings() converts it back.
  s.workPlaneAngleDeg = document.gridAngle * 180.0 / std::numbers::pi;
  s.enterRecallsHistory = runtime.repeatDetailed;
  s.externalShxFolders = shx::externalFontFolders();
  return s;
}

void AppWindow::showSettingsDialog() {
  SettingsState state = currentSettingsState();
  // The callback runs for each successful Apply or OK while the window is still open, so nothing
  // is left to apply after run() returns and its result is not needed.
  NativeSettingsWindow::run(host, state,
                            [this](const SettingsState& applied) { applySettings(applied); });
  focusCommandLine();
}

void AppWindow::applySettings(const SettingsState& state) {
  // An unchanged list skips both the save and the scene invalidation. When saving fails, the
  // reason is shown and the remaining settings are still applied.
  if (state.externalShxFolders != shx::externalFontFolders()) {
    std::string reason;
    if (shx::saveExternalFontFolders(state.externalShxFolders, &reason)) {
      renderer.invalidateScene();
    } else {
      host.showMessageBox(reason, kShxFoldersCaption, platform::ui::MessageBoxIcon::kWarning);
    }
  }

  // Starting from the current record keeps the values that the Settings window does not edit.
  UiSettings ui = currentUiSettings();
  ui.buttonScale = clampButtonScale(state.buttonScale);
  ui.uiSpacing = clampSpacing(state.uiSpacing);
  // std::clamp would let a NaN through, since every comparison with it is false. Infinities also
  // take the default here, not the nearer bound.
  ui.textTracking = std::isfinite(state.textTracking)
                        ? std::clamp(state.textTracking, kMinTextTracking, kMaxTextTracking)
                        : kDefaultTextTracking;
  ui.rulerVisible = state.rulerVisible;
  ui.rulerTick100 = state.rulerTick100;
  ui.rulerTick1000 = state.rulerTick1000;
  ui.rulerTick10000 = state.rulerTick10000;
  applyUiSettings(ui);
  applyTheme(state.themeId, false);
  chromeState.gridVisible = state.gridVisible;

  // Without a drawing the drafting values are skipped; the interface settings are still applied
  // and saved.
  if (Document* drawing = draftingAids.document()) {
    DraftingSettings& d = drawing->drafting;
    d.snapMaster = state.snapMaster ? 1 : 0;
    d.gridSnap = state.gridSnap ? 1 : 0;
    d.objectSnap = state.objectSnap ? 1 : 0;
    // Either snap needs the master switch: with snapMaster false and gridSnap true the drawing
    // still gets snapMaster 1. With both snaps off, the master keeps the value from the state.
    if (state.gridSnap || state.objectSnap) d.snapMaster = 1;
    d.ortho = state.ortho ? 1 : 0;
    if (state.ortho) d.polar = 0;
    d.polar = state.polar ? 1 : 0;
    // Ortho and polar exclude each other. If a state carries both, this last step decides: polar
    // stays 1 and ortho returns to 0.
    if (state.polar) d.ortho = 0;
    draftingAids.invalidate();
    draftingAids.setGridSnapSpacing(
        std::clamp(state.gridSnapSpacing, kMinApplySnapSpacing, kMaxApplySnapSpacing));
    draftingAids.setPolarIncrement(
        std::clamp(state.polarIncrementDeg, kMinApplyPolarIncrement, kMaxApplyPolarIncrement));
    // Only the angle of the grid frame changes; the drawing's own origin is passed back as it is.
    // 90 degrees becomes about 1.5708 radians.
    draftingAids.setGridFrame(drawing->gridOrigin.x, drawing->gridOrigin.y,
                              roundToPico(state.workPlaneAngleDeg * std::numbers::pi / 180.0));
  }
  runtime.repeatDetailed = state.enterRecallsHistory;
  dropCursorResolution();
  draftingAids.invalidate();

  saveUiSettings();
  updateLayout();
  statusText = "Settings applied";
  journalCommand("SETTINGS drafting state");
  invalidate();
}

}  // namespace kv::ui
