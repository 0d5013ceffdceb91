// What painting gathers and keeps between frames: the chrome's inputs of the last paint, the
// progress shown, the magnifier, the first-frame timing and the render profiling line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnostics/diagnostic_switch.h"

namespace kv::ui {

inline constexpr std::size_t kMaxCommandSuggestions = 5;
// The magnifier's enlargement while the loupe is on.
inline constexpr float kLoupeFactor = 5.0f;

// The progress bar of a long operation on the UI thread, shown in the status line.
struct ProgressDisplay {
  bool active = false;
  float fraction = 0.0f;  // 0..1
  std::string text = "Ready";
};

// The banner of a long operation in the chrome.
struct ProgressBanner {
  bool visible = false;
  bool informationOnly = false;  // a finished operation's result, no bar
  float fraction = 0.0f;         // 0..1
  std::array<std::uint64_t, 3> counters{};
  std::string text;
};

// What a paint gathers for the window chrome, beside the layout and the window's own state.
struct ChromeInputs {
  // Command names like the typed line, best first; only while no command runs.
  std::vector<std::string> suggestions;
  ProgressBanner progress;
  // The Command Browser's filter: the command line while the browser is open.
  std::string browserSearchText;
  std::vector<std::string> listRows;
  // The command line while a layer is renamed.
  std::string layerRenameText;
};

struct PaintState {
  // Gathered by the last paint.
  ChromeInputs chromeInputs;
  // The magnifier follows the cursor over the canvas.
  bool loupeMode = false;
  // When the drawing shown was opened (paintClock); its first frame reports and clears it.
  std::optional<std::uint64_t> fastOpenStartMs;
  // The paint's RenderPerf line, on from KALVENOR_PROFILE_RENDER, at most one a second.
  bool renderPerf = renderProfilingEnabled();
  DiagnosticLinePace paintPerfPace;
  // Milliseconds of the monotonic clock.
  std::function<std::uint64_t()> paintClock;
  // The text store the painter saw last; a new one arms the build timer.
  std::weak_ptr<const void> paintedTextStore;
  // The last frame was lost with its target; the next paint draws a whole new one.
  bool frameLost = false;
};

}  // namespace kv::ui
