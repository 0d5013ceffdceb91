// The number series that the mouse wheel and the stepper buttons walk: decades and 1-2-5 steps
// for grid and snap spacings, a fixed angle table, and text heights.
#pragma once

namespace kv {

// The limits and steps of the text defaults that the wheel and the steppers change.
inline constexpr double kTextHeightMin = 1.0;
inline constexpr double kTextHeightMax = 1e8;
inline constexpr double kMTextWidthMin = 10.0;
inline constexpr double kMTextWidthMax = 1e9;
inline constexpr double kLineSpacingStep = 0.1;
inline constexpr double kLineSpacingMin = 0.5;
inline constexpr double kLineSpacingMax = 4.0;
inline constexpr double kTextRotationStep = 15.0;  // degrees

// The next power of ten above x (a power of ten steps to the next one); 1 for x below 1 or not
// finite; clamped to 1..1e9.
double stepUpDecade(double x);
// The power of ten below x; 1 for x at most 1 or not finite; clamped to 1..1e9.
double stepDownDecade(double x);
// The table 1, 5, 10, 15, 30, 45, 90: the first entry above x (90 when none), 15 for non-finite.
double stepUpAngle(double x);
// The last table entry below x (1 when none), 15 for non-finite.
double stepDownAngle(double x);
// 1, 2, 5 times a power of ten up to 1, decades above; at least 1e-4.
double stepUp125(double x);
double stepDown125(double x);
// Steps of 1 below 20 and 10 from 20 on, limited by max (up) or min (down).
double stepTextHeightUp(double value, double max);
double stepTextHeightDown(double value, double min);
// A text default (height, MTEXT width) one step up or down within [min, max]; a value that is
// not finite counts as the minimum.
double stepTextDefault(double value, bool up, double min, double max);
// The grid snap spacing one step up or down: 1-2-5 steps with fine grid stepping, else decades.
double stepGridSpacing(double spacing, bool fine, bool up);
// One 15-degree step of an angle in radians, on the 1e-12 grid, not wrapped. An angle on a
// multiple of the step moves to the next multiple itself, so rounding never adds up (24 steps
// are a whole turn).
double stepGridAngle(double radians, bool up);

}  // namespace kv
