// The Make2D benchmark's scene: a seeded city of boxes on a square grid of 100-unit plots, each
// box a random footprint inside its plot and a random height, so that rows of tall boxes hide
// parts of the rows behind them in the isometric view. Sides come in steps of 5 and heights in
// steps of 10, so that a peer can build each size once and place copies of it.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kv::bench {

struct CityBox {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  double height = 0.0;
};

inline std::vector<CityBox> makeCity(std::uint64_t count) {
  constexpr double kPlot = 100.0;
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<int> sideStep(10, 18);   // 50 to 90
  std::uniform_int_distribution<int> heightStep(1, 15);  // 10 to 150
  std::uniform_real_distribution<double> slack(0.0, 1.0);
  const auto side = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(count))));
  std::vector<CityBox> boxes;
  boxes.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const double width = 5.0 * sideStep(random);
    const double depth = 5.0 * sideStep(random);
    CityBox box;
    box.minX = static_cast<double>(i % side) * kPlot + slack(random) * (kPlot - width);
    box.minY = static_cast<double>(i / side) * kPlot + slack(random) * (kPlot - depth);
    box.maxX = box.minX + width;
    box.maxY = box.minY + depth;
    box.height = 10.0 * heightStep(random);
    boxes.push_back(box);
  }
  return boxes;
}

}  // namespace kv::bench
