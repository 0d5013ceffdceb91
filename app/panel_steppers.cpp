// The stepper rows of the right panel's grid and text pages: a value with a decrease button at
// the left and an increase button at the right, each changing one setting of the drawing.
#include "app/app_window.h"
#include "app/shell/step_series.h"

namespace kv::ui {
namespace {

constexpr float kButtonWidth = 28.0f;
constexpr float kButtonHeight = 28.0f;
constexpr float kDecreaseOffset = 64.0f;  // from the panel's inner left

enum class StepButton { kNone, kDecrease, kIncrease };

// Both buttons hold their edges.
StepButton stepButtonAt(float rowTop, float innerLeft, float innerRight, float x, float y) {
  if (y < rowTop || y > rowTop + kButtonHeight) return StepButton::kNone;
  const float decreaseLeft = innerLeft + kDecreaseOffset;
  if (x >= decreaseLeft && x <= decreaseLeft + kButtonWidth) return StepButton::kDecrease;
  if (x >= innerRight - kButtonWidth && x <= innerRight) return StepButton::kIncrease;
  return StepButton::kNone;
}

// A press on one of the row's buttons steps its setting (up for the increase button), journals
// the change and repaints; false for a press on neither.
template <typename Step>
bool stepRow(AppWindow& window, const char* journalLabel, StepButton button, Step step) {
  if (button == StepButton::kNone) return false;
  step(button == StepButton::kIncrease);
  window.journalCommand(journalLabel);
  window.invalidate();
  return true;
}

}  // namespace

bool AppWindow::stepGridSpacingRow(float rowTop, float innerLeft, float innerRight, float x,
                                   float y) {
  return stepRow(*this, "GRID settings", stepButtonAt(rowTop, innerLeft, innerRight, x, y),
                 [&](bool up) {
                   draftingAids.setGridSnapSpacing(stepGridSpacing(
                       document.drafting.gridSnapSpacing, document.blockEditPrecision != 0, up));
                 });
}

bool AppWindow::stepGridAngleRow(float rowTop, float innerLeft, float innerRight, float x,
                                 float y) {
  return stepRow(*this, "GRID settings", stepButtonAt(rowTop, innerLeft, innerRight, x, y),
                 [&](bool up) {
                   // No wrap: the angle keeps counting whole turns.
                   draftingAids.setGridFrame(document.gridOrigin.x, document.gridOrigin.y,
                                             stepGridAngle(document.gridAngle, up));
                 });
}

bool AppWindow::stepTextHeightRow(float rowTop, float innerLeft, float innerRight, float x,
                                  float y) {
  return stepRow(*this, "TEXT defaults", stepButtonAt(rowTop, innerLeft, innerRight, x, y),
                 [&](bool up) {
                   document.textHeight =
                       stepTextDefault(document.textHeight, up, kTextHeightMin, kTextHeightMax);
                 });
}

bool AppWindow::stepMTextWidthRow(float rowTop, float innerLeft, float innerRight, float x,
                                  float y) {
  return stepRow(*this, "TEXT defaults", stepButtonAt(rowTop, innerLeft, innerRight, x, y),
                 [&](bool up) {
                   document.mtextWidth =
                       stepTextDefault(document.mtextWidth, up, kMTextWidthMin, kMTextWidthMax);
                 });
}

}  // namespace kv::ui
