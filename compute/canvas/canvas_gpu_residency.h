// A copy of the canvas grid cells on a compute device, asked which entity slots have a cell in
// a rectangle of cells by one dispatch and one read-back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace kv::platform {
class ComputeBuffer;
class ComputeDevice;
}  // namespace kv::platform

namespace kv::compute {

// Highest slot count: slot indices stay clear of the top two bits.
inline constexpr std::uint32_t kMaxCanvasGpuSlots = 0x3fffffff;
// Device memory of one residency: 4 bytes per slot plus 16 per cell.
inline constexpr std::uint64_t kMaxCanvasGpuBytes = 256ull << 20;
inline constexpr std::size_t kCanvasCellListCount = 16;

// One cell as the kernel reads it: the 16-byte uint4 {x, y, slot, unused}.
struct CanvasGpuCell {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t slot = 0;
  std::uint32_t unused = 0;
};
static_assert(sizeof(CanvasGpuCell) == 16);

using CanvasGpuCellLists = std::array<std::vector<CanvasGpuCell>, kCanvasCellListCount>;

// Whether a residency answers wide queries sooner than the processor's own rows. A software
// device does the rows' work with a dispatch and a read-back on top (several times slower on
// wide views), so only a hardware device is worth an upload.
bool canvasResidencyPaysOff();

class CanvasGpuResidency {
 public:
  // The residency of the 16 lists, concatenated in list order, for slotCount slots; empty when
  // the counts break the limits, there are no cells, a cell names a slot not below slotCount,
  // or the device or a buffer cannot be made.
  static std::shared_ptr<CanvasGpuResidency> create(const CanvasGpuCellLists& lists,
                                                    std::uint32_t slotCount);

  // The slots with at least one cell in the rectangle (bounds inclusive), ascending, replace
  // slots. False, with slots untouched, for no residency, one that is not ready, an inverted
  // rectangle or a device failure. Calls from several threads take turns.
  static bool queryCells(const std::shared_ptr<CanvasGpuResidency>& residency, std::uint32_t minX,
                         std::uint32_t minY, std::uint32_t maxX, std::uint32_t maxY,
                         std::vector<std::uint32_t>& slots);

  ~CanvasGpuResidency();
  CanvasGpuResidency(const CanvasGpuResidency&) = delete;
  CanvasGpuResidency& operator=(const CanvasGpuResidency&) = delete;

  bool ready() const { return ready_; }
  std::uint32_t cellCount() const { return cellCount_; }
  std::uint32_t slotCount() const { return slotCount_; }
  std::uint64_t bytes() const { return bytes_; }
  // Whether the device behind the residency runs in software, and its name.
  bool softwareDevice() const;
  std::string_view deviceDescription() const;

 private:
  CanvasGpuResidency();
  // The body of queryCells, under the mutex.
  bool dispatchQuery(std::uint32_t minX, std::uint32_t minY, std::uint32_t maxX, std::uint32_t maxY,
                     std::vector<std::uint32_t>& slots);

  std::mutex mutex_;
  std::unique_ptr<platform::ComputeDevice> device_;
  std::unique_ptr<platform::ComputeBuffer> constants_;
  std::unique_ptr<platform::ComputeBuffer> hits_;
  std::unique_ptr<platform::ComputeBuffer> hitsStaging_;
  std::unique_ptr<platform::ComputeBuffer> cells_;
  std::uint32_t cellCount_ = 0;
  std::uint32_t slotCount_ = 0;
  std::uint64_t bytes_ = 0;
  bool ready_ = false;
};

}  // namespace kv::compute
