// UIBUTTON, UISPACING, UITRACKING, UISTATUS and UIRESET: the interface's button scale, spacing
// and text tracking, clamped into their ranges, saved, and shown at once.
#include <algorithm>
#include <string>

#include "app/app_window.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/number_text.h"
#include "core/text/parse_double.h"

namespace kv::ui {
namespace {

// Sets three float members of the window from typed commands through one table, whose rows carry
// what differs between them: two accepted names, the member, its range and the status texts. A set
// command finds its row by the first token, parses the second, clamps and saves the value, then
// refreshes what that value affects. The status command reads the same members back, and the reset
// writes their defaults and runs both kinds of refresh.
struct InterfaceMetric {
  std::string_view names[2];
  float AppWindow::*value;
  float low;
  float high;
  const char* usage;
  const char* invalid;
  const char* updated;
};

const InterfaceMetric kInterfaceMetrics[] = {
    {{"UIBUTTON", "UIBUTTONSCALE"},
     &AppWindow::buttonScale,
     kMinButtonScale,
     kMaxButtonScale,
     "UIBUTTON value (0.70..1.60)",
     "Invalid UI button scale",
     "UI button scale updated"},
    {{"UISPACING", "UIPADDING"},
     &AppWindow::uiSpacing,
     kMinSpacing,
     kMaxSpacing,
     "UISPACING value (0.65..1.75)",
     "Invalid UI spacing",
     "UI spacing updated"},
    {{"UITRACKING", "UICHARSPACE"},
     &AppWindow::textTracking,
     kMinTextTracking,
     kMaxTextTracking,
     "UITRACKING DIP (-1.0..4.0)",
     "Invalid UI text tracking",
     "UI text tracking updated"},
};

}  // namespace

void AppWindow::runInterfaceMetricCommand(const GuiTokens& tokens) {
  // Names are compared exactly, so the first token must exist and already be in upper case. An
  // unknown name changes nothing, not even the status text.
  const auto metric = std::find_if(
      std::begin(kInterfaceMetrics), std::end(kInterfaceMetrics),
      [&](const InterfaceMetric& m) { return m.names[0] == tokens[0] || m.names[1] == tokens[0]; });
  if (metric == std::end(kInterfaceMetrics)) return;
  if (tokens.size() < 2) {
    statusText = metric->usage;
    return;
  }
  const std::optional<double> number = parseDouble(tokens[1]);
  if (!number) {
    statusText = metric->invalid;
    return;
  }
  // A number outside the range is not refused: UIBUTTON 5 stores kMaxButtonScale and still reports
  // an update.
  this->*metric->value = std::clamp(static_cast<float>(*number), metric->low, metric->high);
  saveUiSettings();
  // The tracking only spaces the letters; the scales move the chrome.
  if (metric->value == &AppWindow::textTracking) {
    // The renderer keeps its own copy of the tracking, so setting the member alone would not reach
    // it.
    renderer.uiLetterSpacing = textTracking;
    applyCommandLineColours();
  } else {
    updateLayout();
  }
  statusText = metric->updated;
}

void AppWindow::runInterfaceStatusCommand() {
  statusText = "UI button " + fixedNumberText(buttonScale, 2) + " | spacing " +
               fixedNumberText(uiSpacing, 2) + " | tracking " + fixedNumberText(textTracking, 2);
}

void AppWindow::runInterfaceResetCommand() {
  buttonScale = 1.0f;
  uiSpacing = 1.0f;
  textTracking = kDefaultTextTracking;
  renderer.uiLetterSpacing = textTracking;
  applyCommandLineColours();
  saveUiSettings();
  updateLayout();
  statusText = "UI metrics reset";
}

}  // namespace kv::ui
