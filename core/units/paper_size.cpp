/*
 * Maps sheet codes to portrait sizes and checks the range of plot scales.
 */
#include "core/units/paper_size.h"

#include <cmath>

namespace kv {

PaperSizeMm paperSizeMm(int code) {
  switch (code) {
    case 0:
      return {841.0, 1189.0};
    case 1:
      return {594.0, 841.0};
    case 2:
      return {420.0, 594.0};
    case 3:
      return {297.0, 420.0};
    // Negative codes land here too, so a caller always gets a usable sheet.
    default:
      return {210.0, 297.0};
  }
}

bool isValidPlotScale(double millimetresPerUnit) {
  return std::isfinite(millimetresPerUnit) && millimetresPerUnit > 0.0 && millimetresPerUnit <= 1e9;
}

}  // namespace kv
