// Open CASCADE's polygonal hidden-line removal on the benchmark's city, the outside peer of
// MAKE2D: the boxes are built and meshed once, then each projection is timed alone.
#pragma once

#include <memory>
#include <vector>

#include "bench/exchange/make2d_city.h"

namespace kv::bench {

struct HiddenLineResult {
  double seconds = 0.0;
  double visibleLength = 0.0;
  double hiddenLength = 0.0;
  std::uint64_t edges = 0;
};

class OcctCity {
 public:
  explicit OcctCity(const std::vector<CityBox>& boxes);
  ~OcctCity();
  OcctCity(const OcctCity&) = delete;
  OcctCity& operator=(const OcctCity&) = delete;

  // The isometric view from (1, -1, 1): sharp edges and outlines, visible and hidden.
  HiddenLineResult projectIsometric() const;

 private:
  struct Shapes;
  std::unique_ptr<Shapes> shapes_;
};

}  // namespace kv::bench
