// The 1-2-5 step choice shared by the drawn grid and grid snapping, so both agree.
#pragma once

namespace kv::render {

// The next value of the 1-2-5 sequence over `base` that is larger than `current`; `current`
// below `base` gives `base`. A base that is not finite or not positive reads as 100, and no
// result exceeds 1e9.
double nextNiceGridStep(double base, double current);

// The smallest nice step, not below `base` (nor below `minStep` clamped to 1e-4..1), whose
// on-screen gap reaches `minGapPixels`.
double adaptiveGridSpacing(double base, double pixelsPerUnit, double minGapPixels, double minStep);

// The smallest angle step in degrees, grown from the polar increment (clamped to 0.1..180), that
// gives at most `maxTicks` spokes around the circle; never above 180. A budget below 2 reads
// as 72.
double adaptivePolarStep(double incrementDegrees, double maxTicks);

}  // namespace kv::render
