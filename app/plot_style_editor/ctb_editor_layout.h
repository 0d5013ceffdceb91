// Where the plot-style editor's controls lie in its client area of W by H layout units, which
// page shows which control, and the small colour and pen rules its painting follows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// Control ids. The edits and the preset list are toolkit controls; every other control is
// painted on the canvas that fills the client area.
inline constexpr int kCtbOk = 1;  // SAVE CTB
inline constexpr int kCtbCancel = 2;
inline constexpr int kCtbCanvas = 1200;
inline constexpr int kCtbPresetList = 1201;
inline constexpr int kCtbAciList = 1202;
inline constexpr int kCtbUseObjectColor = 1203;
inline constexpr int kCtbRgbField = 1204;
inline constexpr int kCtbLineweightField = 1205;
inline constexpr int kCtbScreeningField = 1206;
inline constexpr int kCtbGrayscale = 1207;
inline constexpr int kCtbDither = 1208;
inline constexpr int kCtbChooseColor = 1209;
inline constexpr int kCtbPreviousFlap = 1210;
inline constexpr int kCtbNextFlap = 1211;
inline constexpr int kCtbFirstTab = 1220;   // to 1223
inline constexpr int kCtbFirstCode = 1230;  // linetype, end, join, fill: to 1233
inline constexpr int kCtbSelectionField = 1240;
inline constexpr int kCtbApply = 1241;
inline constexpr int kCtbOpen = 1242;
inline constexpr int kCtbFirstWeight = 1250;  // to 1257
inline constexpr int kCtbFirstChip = 1300;    // to 1309
inline constexpr int kCtbPages = 4;
inline constexpr int kCtbCodeFields = 4;
inline constexpr int kCtbWeightButtons = 8;
inline constexpr int kCtbChips = 10;

// The client area in layout units (596 by 350 dialog units at 2 units each).
inline constexpr int kCtbClientWidth = 1192;
inline constexpr int kCtbClientHeight = 700;
inline constexpr int kCtbListRowHeight = 28;

struct CtbControlRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool contains(double x, double y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
  friend bool operator==(const CtbControlRect&, const CtbControlRect&) = default;
};

// The control's rectangle for a client of width by height; empty for an unknown id.
std::optional<CtbControlRect> ctbControlRect(int id, int width, int height);

// The page a control belongs to, or -1 for the controls every page shows.
int ctbControlPage(int id);

// The controls painted on the canvas (tabs, toggles, buttons, common weights and chips), in
// painting order.
const std::vector<int>& ctbPaintedControls();

// A chip's width: min((W - 532) / 5, 65) / 2, at least 1.
int ctbChipWidth(int width);

// The horizontal step of the common weights: (W - 479) / 4, 82 when below 83.
int ctbWeightStep(int width);

// Channel-wise (a * (100 - p) + b * p) / 100, truncating.
std::uint32_t blendRgb(std::uint32_t a, std::uint32_t b, int percent);

// The preview stroke of a lineweight: lround(max(mm, 0.08) * 12) pixels, within 1..14.
int ctbPreviewPenWidth(double lineweightMm);

}  // namespace kv
