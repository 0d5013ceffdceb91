// The aperture around the cursor that canvas picks and object snaps share, sized by the pane.
#pragma once

namespace kv::ui {

struct ApertureSize {
  double size = 0.0;   // pixels; divided by the view scale it is the pick tolerance
  double outer = 0.0;  // 1.5 x size: how far a kept snap may drift before it is let go
};

// 1.6 % of the pane's shorter side (at least 1 pixel), kept within 12..24 pixels.
ApertureSize pickApertureSize(double paneWidth, double paneHeight);

}  // namespace kv::ui
