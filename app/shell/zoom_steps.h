// The view scale after a number of zoom steps, as the wheel and the compare view's zoom take it.
#pragma once

namespace kv::ui {

// Each step multiplies the scale by 1.15 (a negative step divides), at most 512 steps either
// way, and the result stays within [minScale, maxScale]. The scale comes back unchanged for no
// step or a non-finite one, a scale that is not finite and positive, or limits that are not
// finite with 0 < minScale <= maxScale.
double zoomScaleBySteps(double scale, double steps, double minScale, double maxScale);

}  // namespace kv::ui
