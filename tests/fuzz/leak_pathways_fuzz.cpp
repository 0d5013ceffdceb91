// libFuzzer target for the leak screen: bounded random walls (mostly on a small grid, so they
// meet, overlap and close rooms; now and then any double), source, cell size and iteration count.
// It may refuse but must not crash or hang, a refusal carries a message, and a success keeps the
// mass and its limits on cells and exits.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compute/leak/pathway_screening.h"

namespace {

constexpr std::size_t kMaxFuzzWalls = 24;
constexpr std::uint64_t kMaxFuzzIterations = 64;

class LeakFuzzBytes {
 public:
  LeakFuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }

  double value() {
    const std::uint8_t kind = byte();
    if (kind < 230) return static_cast<double>(static_cast<std::int8_t>(byte())) * 0.5;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= std::uint64_t{byte()} << (8 * i);
    return std::bit_cast<double>(bits);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LeakFuzzBytes in(data, size);
  std::vector<kv::vqm_leak::WallSegment> walls(in.byte() % (kMaxFuzzWalls + 1));
  for (kv::vqm_leak::WallSegment& wall : walls)
    wall = {in.value(), in.value(), in.value(), in.value()};
  const kv::Vec2 source{in.value(), in.value()};
  // Cell sizes from 1/8 up, so that the grid limits themselves get exercised.
  const double cellSize = in.byte() < 240 ? (1 + in.byte()) / 8.0 : in.value();
  const std::uint64_t iterations = in.byte() % (kMaxFuzzIterations + 1);

  const kv::vqm_leak::PathwayResult result =
      kv::vqm_leak::simulatePathways(walls, source, cellSize, iterations);
  if (!result.ok && result.message.empty()) std::abort();
  if (result.ok) {
    if (!result.message.empty() || result.conservationError >= 1e-7) std::abort();
    if (result.cells.size() > kv::vqm_leak::kMaxPathwayCells ||
        result.exits.size() > kv::vqm_leak::kMaxPathwayExits) {
      std::abort();
    }
    if (!(result.exteriorFraction >= 0.0) || result.exteriorFraction > 1.0 + 1e-9) std::abort();
  }
  return 0;
}
