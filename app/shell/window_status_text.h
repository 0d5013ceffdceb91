// Status lines of the window commands that report several values at once: the object-snap
// telemetry, the print settings and the page setup during the print window pick.
#pragma once

#include <string>

#include "commands/selection/snap/drafting_aids.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/page_setup/print_placement.h"

namespace kv::ui {

// "OSNAP <speed> DIP/s | hot <n> | rebuild <n> | cand-cap <n>[*] | INT jobs/hits <j>/<h> |
// seg <n> cap <n>[*] | worker|idle"; a star marks a cap that was reached.
std::string snapTelemetryLine(const SnapTelemetry& telemetry);

// "<paper> <orientation> · FIXED|AUTO FIT · effective 1:<n> · fit minimum 1:<n> · boundary
// ON|OFF", the denominators with three significant digits.
std::string plotStatusLine(const PlotSetup& setup, const PrintPlacement& placement,
                           bool boundaryPreview);

// The page setup while the print window is picked ("PRINT: click two opposite corners; preview
// follows cursor · A3 LANDSCAPE · placement 1:100 · printable model 40000 × 27700 mm · Shift+P
// next / Ctrl+Shift+P previous") or else ("Print setup: A3 LANDSCAPE · ... mm"), the numbers
// rounded half away from zero.
std::string printSetupStatusText(const PlotSetup& setup, bool pickMode);

}  // namespace kv::ui
