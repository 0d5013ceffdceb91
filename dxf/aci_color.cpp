// The DXF colour wheel: nine named colours, 240 hue-value-saturation steps and six greys.
#include "dxf/aci_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace kv {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

constexpr std::uint32_t kNamedColors[10] = {kWhite,   0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                            0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
constexpr std::uint32_t kGreys[6] = {0x33, 0x50, 0x69, 0x82, 0xBE, 0xFF};
constexpr double kValues[10] = {1.0, 1.0, 0.65, 0.65, 0.5, 0.5, 0.3, 0.3, 0.15, 0.15};

std::uint32_t channel(double value) {
  const double scaled = std::round(value * 255.0);  // halves away from zero
  return static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 255.0));
}

std::uint32_t wheelColor(std::int64_t j) {
  const double hue = static_cast<double>((j / 10) * 15 % 360);
  const std::int64_t k = j % 10;
  const double v = kValues[k];
  const double s = k % 2 == 0 ? 1.0 : 0.5;
  const double c = v * s;
  const double h = hue / 60.0;
  const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  const double m = v - c;
  double r = 0.0, g = 0.0, b = 0.0;
  switch (static_cast<int>(h)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  return channel(m + r) << 16 | channel(m + g) << 8 | channel(m + b);
}

using Palette = std::array<std::uint32_t, 256>;

std::uint32_t computedColor(int index) {
  if (index <= 9) return kNamedColors[index];
  if (index <= 249) return wheelColor(index - 10);
  return kGreys[index - 250] * 0x010101u;
}

// Worked out once: every colour of the wheel costs HSV arithmetic, and colour lookups sit in the
// per-entity paths of every output.
const Palette& palette() {
  static const Palette colors = [] {
    Palette all{};
    for (int i = 0; i < 256; ++i)
      all[static_cast<std::size_t>(i)] = computedColor(i);
    return all;
  }();
  return colors;
}

int channelOf(std::uint32_t rgb, int shift) {
  return static_cast<int>((rgb >> shift) & 0xFF);
}

std::int32_t squaredDistance(std::uint32_t a, std::uint32_t b) {
  std::int32_t sum = 0;
  for (const int shift : {16, 8, 0}) {
    const int d = channelOf(a, shift) - channelOf(b, shift);
    sum += d * d;
  }
  return sum;
}

// The RGB cube cut into cells of kCellWidth per channel. Each cell lists, in ascending order, the
// indices that can be the nearest to some colour inside it: an index whose nearest possible
// distance to the cell exceeds the farthest distance of some other index cannot be, so a lookup
// scans a handful of candidates and still finds exactly what a scan of all 255 finds.
constexpr int kCellWidth = 32;
constexpr int kCellsPerChannel = 256 / kCellWidth;

struct NearestIndexGrid {
  std::vector<std::uint32_t> cellStart;  // kCellsPerChannel^3 + 1 offsets into candidates
  std::vector<std::uint8_t> candidates;
};

int cellOf(int channel) {
  return channel / kCellWidth;
}

std::int32_t nearestSquared(int value, int low, int high) {
  const int d = value < low ? low - value : (value > high ? value - high : 0);
  return d * d;
}

std::int32_t farthestSquared(int value, int low, int high) {
  const int d = std::max(std::abs(value - low), std::abs(value - high));
  return d * d;
}

NearestIndexGrid buildGrid() {
  const Palette& colors = palette();
  NearestIndexGrid grid;
  grid.cellStart.reserve(kCellsPerChannel * kCellsPerChannel * kCellsPerChannel + 1);
  std::array<std::int32_t, 256> nearest{};
  for (int cr = 0; cr < kCellsPerChannel; ++cr) {
    for (int cg = 0; cg < kCellsPerChannel; ++cg) {
      for (int cb = 0; cb < kCellsPerChannel; ++cb) {
        const int cell[3] = {cr, cg, cb};
        std::int32_t bound = std::numeric_limits<std::int32_t>::max();
        for (int i = 1; i <= 255; ++i) {
          std::int32_t near = 0;
          std::int32_t far = 0;
          for (int c = 0; c < 3; ++c) {
            const int value = channelOf(colors[static_cast<std::size_t>(i)], 16 - 8 * c);
            const int low = cell[c] * kCellWidth;
            near += nearestSquared(value, low, low + kCellWidth - 1);
            far += farthestSquared(value, low, low + kCellWidth - 1);
          }
          nearest[static_cast<std::size_t>(i)] = near;
          bound = std::min(bound, far);
        }
        grid.cellStart.push_back(static_cast<std::uint32_t>(grid.candidates.size()));
        for (int i = 1; i <= 255; ++i) {
          if (nearest[static_cast<std::size_t>(i)] <= bound) {
            grid.candidates.push_back(static_cast<std::uint8_t>(i));
          }
        }
      }
    }
  }
  grid.cellStart.push_back(static_cast<std::uint32_t>(grid.candidates.size()));
  return grid;
}

const NearestIndexGrid& nearestIndexGrid() {
  static const NearestIndexGrid grid = buildGrid();
  return grid;
}

}  // namespace

std::uint32_t aciToRgb(std::int32_t index) {
  const std::int64_t a = std::llabs(static_cast<std::int64_t>(index));
  if (a > 255) return kWhite;
  return palette()[static_cast<std::size_t>(a)];
}

std::uint8_t nearestAci(std::uint32_t rgb) {
  const NearestIndexGrid& grid = nearestIndexGrid();
  const std::size_t cell = static_cast<std::size_t>(
      (cellOf(channelOf(rgb, 16)) * kCellsPerChannel + cellOf(channelOf(rgb, 8))) *
          kCellsPerChannel +
      cellOf(channelOf(rgb, 0)));
  const Palette& colors = palette();
  std::int32_t best = std::numeric_limits<std::int32_t>::max();
  std::uint8_t result = 7;
  for (std::uint32_t k = grid.cellStart[cell]; k < grid.cellStart[cell + 1]; ++k) {
    const std::uint8_t index = grid.candidates[k];
    const std::int32_t distance = squaredDistance(rgb, colors[index]);
    if (distance < best) {
      result = index;
      if (distance == 0) break;
      best = distance;
    }
  }
  return result;
}

}  // namespace kv
