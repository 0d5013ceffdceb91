#include "render/screen/pick_aperture.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {

ApertureSize pickApertureSize(double paneWidth, double paneHeight) {
  // fmax drops a NaN side, so a pane of unknown size still gets the smallest aperture.
  const double shorter = std::fmax(std::fmin(std::fabs(paneWidth), std::fabs(paneHeight)), 1.0);
  ApertureSize aperture;
  aperture.size = std::clamp(0.016 * shorter, 12.0, 24.0);
  aperture.outer = 1.5 * aperture.size;
  return aperture;
}

}  // namespace kv::ui
