/*
 * Turns a control id and a client size into a rectangle, using fixed offsets for what hugs the
 * left and top and offsets from w or h for what follows the right and bottom edges. Rectangles
 * come back whichever page is showing, and those of different pages overlap, so a caller has to
 * filter by ctbControlPage before drawing or hit testing. The blend and pen rules are plain
 * arithmetic with bounded results.
 */
#include "app/plot_style_editor/ctb_editor_layout.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr int kMaxPreviewPen = 14;
constexpr double kMinPreviewLineweightMm = 0.08;
constexpr double kPreviewPixelsPerMm = 12.0;

bool inRange(int id, int first, int count) {
  return id >= first && id < first + count;
}

}  // namespace

int ctbChipWidth(int width) {
  // At a width of 1192, 660 / 5 = 132 is cut to 65 and halved to 32. The lower bound keeps a
  // narrow client from giving a zero or negative width.
  return std::max(std::min((width - 532) / 5, 65) / 2, 1);
}

int ctbWeightStep(int width) {
  // A width of 1192 gives 713 / 4 = 178, so the buttons are 170 wide with gaps of 8.
  const int step = (width - 479) / 4;
  return step < 83 ? 82 : step;
}

std::optional<CtbControlRect> ctbControlRect(int id, int w, int h) {
  if (inRange(id, kCtbFirstTab, kCtbPages))
    return CtbControlRect{w - 170, 111 + 51 * (id - kCtbFirstTab), 148, 42};
  if (inRange(id, kCtbFirstChip, kCtbChips)) {
    // Chips fill two rows of five: at a width of 1192, k = 7 is column 2 of row 1, at left 254 + 2
    // * 37 = 328 and top 357. The row tops, 321 and 357, match the two flap buttons.
    const int k = id - kCtbFirstChip;
    const int c = ctbChipWidth(w);
    return CtbControlRect{254 + (k % 5) * (c + 5), 321 + (k / 5) * 36, c, 30};
  }
  if (inRange(id, kCtbFirstWeight, kCtbWeightButtons)) {
    const int k = id - kCtbFirstWeight;
    const int step = ctbWeightStep(w);
    return CtbControlRect{254 + step * (k % 4), 250 + 39 * (k / 4), step - 8, 32};
  }
  if (inRange(id, kCtbFirstCode, kCtbCodeFields))
    return CtbControlRect{254 + 96 * (id - kCtbFirstCode), 301, 80, 28};
  switch (id) {
    case kCtbPresetList:
      return CtbControlRect{w - 282, 13, 260, 300};
    case kCtbOpen:
      return CtbControlRect{w - 170, 318, 148, 33};
    case kCtbAciList:
      return CtbControlRect{20, 115, 189, h - 365};
    case kCtbUseObjectColor:
      return CtbControlRect{252, 197, 185, 30};
    case kCtbRgbField:
      return CtbControlRect{254, 255, 140, 28};
    case kCtbChooseColor:
      return CtbControlRect{407, 255, std::max(w - 621, 120), 29};
    case kCtbPreviousFlap:
      return CtbControlRect{w - 239, 321, 30, 30};
    case kCtbNextFlap:
      return CtbControlRect{w - 239, 357, 30, 30};
    case kCtbLineweightField:
      return CtbControlRect{254, 179, 185, 30};
    case kCtbScreeningField:
      return CtbControlRect{254, 168, 160, 30};
    case kCtbGrayscale:
      return CtbControlRect{254, 209, 174, 32};
    case kCtbDither:
      return CtbControlRect{440, 209, 154, 32};
    case kCtbSelectionField:
      return CtbControlRect{234, h - 197, w - 531, 29};
    case kCtbApply:
      return CtbControlRect{w - 290, h - 197, 97, 29};
    case kCtbOk:
      return CtbControlRect{w - 306, h - 37, 145, 31};
    case kCtbCancel:
      return CtbControlRect{w - 150, h - 37, 126, 31};
    default:
      return std::nullopt;
  }
}

int ctbControlPage(int id) {
  if (inRange(id, kCtbFirstChip, kCtbChips)) return 0;
  if (inRange(id, kCtbFirstWeight, kCtbWeightButtons)) return 1;
  if (inRange(id, kCtbFirstCode, kCtbCodeFields)) return 2;
  switch (id) {
    case kCtbUseObjectColor:
    case kCtbRgbField:
    case kCtbChooseColor:
    case kCtbPreviousFlap:
    case kCtbNextFlap:
      return 0;
    case kCtbLineweightField:
      return 1;
    case kCtbScreeningField:
    case kCtbGrayscale:
    case kCtbDither:
      return 2;
    // Unknown ids also end here, so -1 does not prove that a control exists.
    default:
      return -1;
  }
}

const std::vector<int>& ctbPaintedControls() {
  // Built on the first call and shared afterwards. The order matters twice, for painting and for
  // paintedControlAt, which returns the first match.
  static const std::vector<int> ids = [] {
    std::vector<int> out = {kCtbOk,     kCtbCancel,      kCtbUseObjectColor, kCtbGrayscale,
                            kCtbDither, kCtbChooseColor, kCtbPreviousFlap,   kCtbNextFlap,
                            kCtbApply,  kCtbOpen};
    for (int k = 0; k < kCtbPages; ++k)
      out.push_back(kCtbFirstTab + k);
    for (int k = 0; k < kCtbWeightButtons; ++k)
      out.push_back(kCtbFirstWeight + k);
    for (int k = 0; k < kCtbChips; ++k)
      out.push_back(kCtbFirstChip + k);
    return out;
  }();
  return ids;
}

std::uint32_t blendRgb(std::uint32_t a, std::uint32_t b, int percent) {
  std::uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    // Blending 0x80 with 0xFF at 7 percent gives 13689 / 100 = 136. The clamp below matters only
    // for a percentage outside 0 to 100.
    const int mixed = (ca * (100 - percent) + cb * percent) / 100;
    out |= static_cast<std::uint32_t>(std::clamp(mixed, 0, 255)) << shift;
  }
  return out;
}

int ctbPreviewPenWidth(double lineweightMm) {
  if (!std::isfinite(lineweightMm)) return 1;
  // Anything past the widest pen draws the widest; the bound keeps lround in range.
  const double mm = std::clamp(lineweightMm, kMinPreviewLineweightMm, 2.0 * kMaxPreviewPen);
  // 0.25 mm gives 3 pixels and 1.00 mm gives 12; from 1.125 mm on the result is 14.
  const long pen = std::lround(mm * kPreviewPixelsPerMm);
  return static_cast<int>(std::clamp(pen, 1L, static_cast<long>(kMaxPreviewPen)));
}

}  // namespace kv
