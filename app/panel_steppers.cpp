// The stepper rows of the right panel's grid and text pages: a value with a decrease button at
// the left and an increase button at the right, each changing one setting of the drawing.
#include <cmath>
#include <numbers>

#include "app/app_window.h"
#include "app/shell/step_series.h"
#include "core/geometry/round_to_pico.h"

namespace kv::ui {
namespace {

constexpr float kButtonWidth = 28.0f;
constexpr float kButtonHeight = 28.0f;
constexpr float kDecreaseOffset = 64.0f;  // from the panel's inner left
constexpr double kGridAngleStep = std::numbers::pi / 12.0;
constexpr double kPicoTolerance = 1e-12;

constexpr double kTextHeightMin = 1.0;
constexpr double kTextHeightMax = 1e8;
constexpr double kMTextWidthMin = 10.0;
constexpr double kMTextWidthMax = 1e9;

enum class StepButton { kNone, kDecrease, kIncrease };

// Both buttons hold their edges.
StepButton stepButtonAt(float rowTop, float innerLeft, float innerRight, float x, float y) {
  if (y < rowTop || y > rowTop + kButtonHeight) return StepButton::kNone;
  const float decreaseLeft = innerLeft + kDecreaseOffset;
  if (x >= decreaseLeft && x <= decreaseLeft + kButtonWidth) return StepButton::kDecrease;
  if (x >= innerRight - kButtonWidth && x <= innerRight) return StepButton::kIncrease;
  return StepButton::kNone;
}

// One 15-degree step, on the 1e-12 grid. An angle on a multiple of the step moves to the next
// multiple itself, so that rounding each step does not add up (24 steps are a whole turn).
double steppedGridAngle(double angle, double direction) {
  const double steps = std::round(angle / kGridAngleStep);
  if (std::abs(angle - roundToPico(steps * kGridAngleStep)) <= kPicoTolerance)
    return roundToPico((steps + direction) * kGridAngleStep);
  return roundToPico(angle + direction * kGridAngleStep);
}

// Steps of 1 below 20 and of 10 from 20 on, within [min, max]; a value that is not finite
// counts as the minimum.
double stepTextDefault(double value, bool up, double min, double max) {
  if (!std::isfinite(value)) value = min;
  return up ? stepTextHeightUp(value, max) : stepTextHeightDown(value, min);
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
                   const bool fine = document.blockEditPrecision != 0;
                   const double spacing = document.drafting.gridSnapSpacing;
                   draftingAids.setGridSnapSpacing(
                       up ? (fine ? stepUp125(spacing) : stepUpDecade(spacing))
                          : (fine ? stepDown125(spacing) : stepDownDecade(spacing)));
                 });
}

bool AppWindow::stepGridAngleRow(float rowTop, float innerLeft, float innerRight, float x,
                                 float y) {
  return stepRow(*this, "GRID settings", stepButtonAt(rowTop, innerLeft, innerRight, x, y),
                 [&](bool up) {
                   // No wrap: the angle keeps counting whole turns.
                   draftingAids.setGridFrame(document.gridOrigin.x, document.gridOrigin.y,
                                             steppedGridAngle(document.gridAngle, up ? 1.0 : -1.0));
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
