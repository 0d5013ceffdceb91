// The one-line reports of OSNAPSTATS and PLOTSTATUS.
#include "app/shell/window_status_text.h"

#include <gtest/gtest.h>

namespace kv::ui {
namespace {

TEST(SnapTelemetryLine, ShowsEveryCounterAndStarsTheCapsReached) {
  SnapTelemetry t;
  // The speed is printed as a whole number, so 12.4 reads 12.
  t.cursorSpeed = 12.4;
  t.hotCandidates = 3;
  t.rebuilds = 5;
  t.candidateCaps = 2;
  // The star follows this flag and not the count: the default telemetry shows its caps without
  // one.
  t.candidateCapReached = true;
  t.intersectionJobs = 7;
  t.intersectionHits = 4;
  t.segmentCount = 9;
  t.segmentCaps = 16;
  t.segmentCapReached = true;
  t.workerRunning = true;
  EXPECT_EQ(snapTelemetryLine(t),
            "OSNAP 12 DIP/s | hot 3 | rebuild 5 | cand-cap 2* | INT jobs/hits 7/4 | seg 9 cap 16* "
            "| worker");
  EXPECT_EQ(snapTelemetryLine(SnapTelemetry{}),
            "OSNAP 0 DIP/s | hot 0 | rebuild 0 | cand-cap 0 | INT jobs/hits 0/0 | seg 0 cap 0 | "
            "idle");
}

TEST(PlotStatusLine, DenominatorsCarryThreeSignificantDigits) {
  PlotSetup setup;
  PrintPlacement placement;
  placement.effectiveDenominator = 250;
  placement.fitDenominator = 250;
  EXPECT_EQ(plotStatusLine(setup, placement, false),
            "A3 LANDSCAPE · AUTO FIT · effective 1:250 · fit minimum 1:250 · boundary OFF");
  // 9 is not a known paper code, so the line falls back to A4.
  setup.paper = 9;
  setup.orientation = 0;
  setup.scaleFixed = true;
  // Three significant digits turn 1234.5 into 1.23e+03, the exponent form that %g style printing
  // uses once the whole part has more digits than that.
  placement.effectiveDenominator = 1234.5;
  EXPECT_EQ(plotStatusLine(setup, placement, true),
            "A4 PORTRAIT · FIXED · effective 1:1.23e+03 · fit minimum 1:250 · boundary ON");
}

TEST(PrintSetupStatusText, PickModeAndSetupLines) {
  PlotSetup setup;  // A3 landscape, margin 10, millimetres
  // A3 landscape is 420 × 297 mm. A margin of 10 on each side leaves 400 × 277, and at 1:100 that
  // covers 40000 × 27700 mm of the model.
  setup.setScaleDenominator(100.0);
  EXPECT_EQ(printSetupStatusText(setup, true),
            "PRINT: click two opposite corners; preview follows cursor · A3 LANDSCAPE · "
            "placement 1:100 · printable model 40000 × 27700 mm · Shift+P next / Ctrl+Shift+P "
            "previous");
  // Halves round away from zero; other paper codes read A4.
  setup.paper = 7;
  setup.orientation = 0;
  // A4 portrait less its margins is 190 × 277 mm. Times 2.5 that gives 475 × 692.5, shown as 693.
  // The scale is shown as 1:3, but the size is worked out from the unrounded 2.5.
  setup.setScaleDenominator(2.5);
  EXPECT_EQ(printSetupStatusText(setup, false),
            "Print setup: A4 PORTRAIT · placement 1:3 · printable model 475 × 693 mm");
}

}  // namespace
}  // namespace kv::ui
