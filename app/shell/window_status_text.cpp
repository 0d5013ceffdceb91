/*
 * Turns the snap counters and the print settings into single-line texts by concatenation, one free
 * function per line. Nothing is kept between calls, and the finished string is returned for the
 * caller to show.
 */
#include "app/shell/window_status_text.h"

#include "app/shell/file_names.h"
#include "commands/runtime/number_text.h"
#include "core/text/format_fixed.h"

namespace kv::ui {

std::string snapTelemetryLine(const SnapTelemetry& t) {
  // A count of 12 reads "12*" once its cap was reached and plain "12" otherwise.
  const auto cap = [](std::uint64_t count, bool reached) {
    return std::to_string(count) + (reached ? "*" : "");
  };
  return "OSNAP " + fixedNumberText(t.cursorSpeed, 0) + " DIP/s | hot " +
         std::to_string(t.hotCandidates) + " | rebuild " + std::to_string(t.rebuilds) +
         " | cand-cap " + cap(t.candidateCaps, t.candidateCapReached) + " | INT jobs/hits " +
         std::to_string(t.intersectionJobs) + "/" + std::to_string(t.intersectionHits) + " | seg " +
         std::to_string(t.segmentCount) + " cap " + cap(t.segmentCaps, t.segmentCapReached) +
         " | " + (t.workerRunning ? "worker" : "idle");
}

// Paper and orientation come from the setup but both denominators from the placement, so the two
// arguments must belong together; a mismatched pair would mix two pages in one line.
std::string plotStatusLine(const PlotSetup& setup, const PrintPlacement& placement,
                           bool boundaryPreview) {
  std::string line(paperSizeName(setup.paper));
  line += " ";
  line += orientationName(setup.orientation);
  line += setup.scaleFixed ? " · FIXED" : " · AUTO FIT";
  line += " · effective 1:" + generalNumberText(placement.effectiveDenominator, 3);
  line += " · fit minimum 1:" + generalNumberText(placement.fitDenominator, 3);
  line += boundaryPreview ? " · boundary ON" : " · boundary OFF";
  return line;
}

std::string printSetupStatusText(const PlotSetup& setup, bool pickMode) {
  std::string line =
      pickMode ? "PRINT: click two opposite corners; preview follows cursor · " : "Print setup: ";
  line += paperSizeName(setup.paper);
  line += " ";
  line += orientationName(setup.orientation);
  // The denominator is the setup's own here, since no placement is passed in; without decimals,
  // 2.5 reads 1:3.
  line += " · placement 1:" + formatFixed(setup.scaleDenominator(), 0);
  const Vec2 extent = setup.printableExtent();
  line +=
      " · printable model " + formatFixed(extent.x, 0) + " × " + formatFixed(extent.y, 0) + " mm";
  if (pickMode) line += " · Shift+P next / Ctrl+Shift+P previous";
  return line;
}

}  // namespace kv::ui
