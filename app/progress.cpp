// The progress display of a long operation that runs on the window's thread: every step
// repaints before it returns, since the thread does not get back to the message loop in between.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app_window.h"

namespace kv::ui {
namespace {

float clampFraction(float fraction) {
  if (std::isnan(fraction)) return 0.0f;
  return std::clamp(fraction, 0.0f, 1.0f);
}

}  // namespace

void AppWindow::beginProgress(std::string text, float fraction) {
  progress.active = true;
  updateProgress(std::move(text), fraction);
}

void AppWindow::updateProgress(std::string text, float fraction) {
  if (!progress.active) return;
  progress.text = std::move(text);
  progress.fraction = clampFraction(fraction);
  statusText = progress.text;
  invalidate();
  host.repaintNow();
}

void AppWindow::endProgress() {
  progress.fraction = 1.0f;
  invalidate();
  host.repaintNow();
  progress.active = false;
  progress.text = "Ready";
  progress.fraction = 0.0f;
  // The frame at 100 % stays on screen until the next paint takes the bar away.
  invalidate();
}

}  // namespace kv::ui
