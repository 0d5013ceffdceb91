// A copy of the canvas grid cells on a compute device, asked which entity slots have a cell in
// a rectangle of cells by one dispatch and one read-back.
#include "compute/canvas/canvas_gpu_residency.h"

#include <cstring>
#include <exception>
#include <span>

#include "compute/canvas/canvas_cells_kernel.h"
#include "platform/compute/compute_device.h"

namespace kv::compute {

using platform::ComputeBufferUsage;

// Defined here because the unique_ptr members point to types the header only forward-declares;
// destroying them needs the complete types.
CanvasGpuResidency::CanvasGpuResidency() = default;
CanvasGpuResidency::~CanvasGpuResidency() = default;

bool canvasResidencyPaysOff() {
  return !platform::kComputeDeviceIsSoftware;
}

bool CanvasGpuResidency::softwareDevice() const {
  return device_ && device_->isSoftware();
}

std::string_view CanvasGpuResidency::deviceDescription() const {
  return device_ ? device_->description() : std::string_view();
}

// Checks all counts and slots before touching the device, then packs the lists into one word array
// and creates the buffers. The ready flag is set last, so a residency handed out has all of its
// buffers.
std::shared_ptr<CanvasGpuResidency> CanvasGpuResidency::create(const CanvasGpuCellLists& lists,
                                                               std::uint32_t slotCount) {
  if (slotCount < 1 || slotCount > kMaxCanvasGpuSlots) return nullptr;
  const std::uint64_t slotBytes = std::uint64_t{slotCount} * 4;
  if (slotBytes > kMaxCanvasGpuBytes) return nullptr;
  // The slot bytes were checked against the limit just above, so this subtraction cannot wrap. One
  // million slots take 4,000,000 of the 268,435,456 bytes and leave room for 16,527,216 cells.
  const std::uint64_t maxCells = (kMaxCanvasGpuBytes - slotBytes) / sizeof(CanvasGpuCell);
  std::uint64_t cellCount = 0;
  for (const std::vector<CanvasGpuCell>& list : lists) {
    cellCount += list.size();
    // Checked per list, before its cells are scanned. The cap also keeps the total well inside 32
    // bits, which the narrowing cast of the cell count below relies on.
    if (cellCount > maxCells) return nullptr;
    for (const CanvasGpuCell& cell : list) {
      // The kernel silently drops a slot outside the hits buffer, so such a cell would simply go
      // missing from answers; the whole residency is refused instead.
      if (cell.slot >= slotCount) return nullptr;
    }
  }
  if (cellCount == 0) return nullptr;
  try {
    std::vector<std::uint32_t> words(cellCount * kCanvasCellWords);
    std::size_t filled = 0;
    for (const std::vector<CanvasGpuCell>& list : lists) {
      // An empty vector may return a null data pointer, which memcpy must not receive even for
      // zero bytes.
      if (list.empty()) continue;
      // A raw copy works because a CanvasGpuCell is exactly the four words the kernel reads: x, y,
      // slot and one unused.
      std::memcpy(words.data() + filled, list.data(), list.size() * sizeof(CanvasGpuCell));
      filled += list.size() * kCanvasCellWords;
    }
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<CanvasGpuResidency> residency(new CanvasGpuResidency());
    residency->device_ = platform::ComputeDevice::create();
    if (!residency->device_) return nullptr;
    platform::ComputeDevice& device = *residency->device_;
    // The cells are uploaded once and never change; a query rewrites only the constants, the hits
    // and the staging copy.
    residency->cells_ = device.createBuffer(words.size() * sizeof(std::uint32_t),
                                            ComputeBufferUsage::kImmutable, words);
    residency->hits_ = device.createBuffer(slotBytes, ComputeBufferUsage::kDefault);
    residency->hitsStaging_ = device.createBuffer(slotBytes, ComputeBufferUsage::kStaging);
    residency->constants_ =
        device.createBuffer(sizeof(CanvasCellsQuery), ComputeBufferUsage::kDefault);
    if (!residency->cells_ || !residency->hits_ || !residency->hitsStaging_ ||
        !residency->constants_) {
      return nullptr;
    }
    residency->cellCount_ = static_cast<std::uint32_t>(cellCount);
    residency->slotCount_ = slotCount;
    residency->bytes_ = slotBytes + cellCount * sizeof(CanvasGpuCell);
    residency->ready_ = true;
    return residency;
  } catch (...) {
    return nullptr;
  }
}

bool CanvasGpuResidency::queryCells(const std::shared_ptr<CanvasGpuResidency>& residency,
                                    std::uint32_t minX, std::uint32_t minY, std::uint32_t maxX,
                                    std::uint32_t maxY, std::vector<std::uint32_t>& slots) {
  if (!residency || !residency->ready_ || maxX < minX || maxY < minY) return false;
  CanvasGpuResidency& r = *residency;
  // One set of constants, hits and staging buffers serves every query, so the lock must span the
  // whole dispatch and read-back. Otherwise two queries would mix their marks.
  std::lock_guard lock(r.mutex_);
  try {
    return r.dispatchQuery(minX, minY, maxX, maxY, slots);
  } catch (...) {
    return false;
  }
}

bool CanvasGpuResidency::dispatchQuery(std::uint32_t minX, std::uint32_t minY, std::uint32_t maxX,
                                       std::uint32_t maxY, std::vector<std::uint32_t>& slots) {
  platform::ComputeDevice& device = *device_;
  // The kernel only ever sets marks, so those of the previous query would show up in this answer
  // without the clear.
  if (!device.clear(*hits_, 0)) return false;

  const CanvasDispatchShape shape = canvasDispatchShape(cellCount_);
  CanvasCellsQuery query;
  query.minX = minX;
  query.minY = minY;
  query.maxX = maxX;
  query.maxY = maxY;
  query.cellCount = cellCount_;
  // The kernel rebuilds the cell index as x + y * dispatchWidth, so this must come from the same
  // shape as the group counts dispatched below. Another width would skip cells or visit them
  // twice.
  query.dispatchWidth = shape.dispatchWidth;
  std::uint32_t constantWords[sizeof(CanvasCellsQuery) / sizeof(std::uint32_t)];
  std::memcpy(constantWords, &query, sizeof(query));
  if (!device.update(*constants_, constantWords)) return false;

  const std::span<const std::uint32_t> constants = device.shaderResource(*constants_);
  const std::span<const std::uint32_t> cells = device.shaderResource(*cells_);
  const std::span<std::uint32_t> hits = device.unorderedAccess(*hits_);
  // A group per call: the kernel runs on a whole group's threads without an indirect call each.
  const bool dispatched =
      device.dispatchGroups(shape.groupsX, shape.groupsY, 1, kCanvasCellsGroupSize,
                            [&](const platform::ComputeThreadId& first, std::uint32_t threads) {
                              // The callback gets a group's first thread and its thread count; the
                              // copy is stepped along x to reach the others.
                              platform::ComputeThreadId thread = first;
                              for (std::uint32_t t = 0; t < threads; ++t, ++thread.x)
                                runCanvasCellsThread(thread, constants, cells, hits);
                            });
  // The hits are read back through the staging buffer, so the copy has to follow the dispatch and
  // precede the read.
  if (!dispatched || !device.copy(*hitsStaging_, *hits_)) return false;

  std::vector<std::uint32_t> words;
  if (!device.read(*hitsStaging_, words)) return false;
  std::vector<std::uint32_t> found;
  // Scanning by slot index gives ascending order and lists a slot once, however many of its cells
  // were hit.
  for (std::uint32_t slot = 0; slot < words.size(); ++slot) {
    if (words[slot] != 0) found.push_back(slot);
  }
  // The caller's vector is replaced only after every step that can fail or throw, which keeps it
  // untouched on failure.
  slots = std::move(found);
  return true;
}

}  // namespace kv::compute
