// The background upload of a spatial index grid to a compute device: one process-wide thread,
// at most one upload in flight, and a wait for callers that need the mirror in place.
#include "core/store/spatial_index_upload.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

#include "compute/canvas/canvas_gpu_residency.h"
#include "core/store/spatial_index_batch.h"

namespace kv {
namespace {

std::atomic<std::uint32_t> gUploadInFlight{0};

// The one upload thread of the process, joined at exit by the jthread's destructor. The mutex
// keeps a start and a wait from touching the thread object at the same time.
struct UploadThreadSlot {
  std::mutex mutex;
  std::jthread thread;
};

UploadThreadSlot& uploadThreadSlot() {
  static UploadThreadSlot slot;
  return slot;
}

std::jthread launchDefault(std::function<void(std::stop_token)> body) {
  return std::jthread(std::move(body));
}

}  // namespace

bool canvasUploadInFlight() {
  return gUploadInFlight.load(std::memory_order_acquire) != 0;
}

bool startCanvasUpload(GeometryStore::CanvasUploadJob job, const CanvasUploadLauncher& launcher) {
  if (gUploadInFlight.exchange(1, std::memory_order_acq_rel) != 0) return false;
  UploadThreadSlot& slot = uploadThreadSlot();
  std::lock_guard lock(slot.mutex);
  try {
    auto body = [job = std::move(job)](std::stop_token) { GeometryStore::uploadCanvasCells(job); };
    std::jthread thread = launcher ? launcher(std::move(body)) : launchDefault(std::move(body));
    // The previous thread cleared the flag as its last step, so this join is short.
    slot.thread = std::move(thread);
  } catch (...) {
    // Without the thread nobody would ever clear the flag, and no later build could upload.
    gUploadInFlight.store(0, std::memory_order_release);
    throw;
  }
  return true;
}

void waitForCanvasUpload() {
  UploadThreadSlot& slot = uploadThreadSlot();
  std::lock_guard lock(slot.mutex);
  if (slot.thread.joinable()) slot.thread.join();
}

void GeometryStore::uploadCanvasCells(const CanvasUploadJob& job) {
  try {
    if (const std::shared_ptr<const SpatialIndexBatch16> batch = job.batch.lock()) {
      compute::CanvasGpuCellLists lists;
      for (std::size_t p = 0; p < kCanvasPartitionCount; ++p) {
        lists[p].reserve(batch->partitions[p].size());
        for (const CanvasRow& row : batch->partitions[p])
          lists[p].push_back({row.cellX, row.cellY, row.entry, 0});
      }
      const std::uint64_t n = job.entryCount;
      std::shared_ptr<compute::CanvasGpuResidency> residency =
          n <= compute::kMaxCanvasGpuSlots
              ? compute::CanvasGpuResidency::create(lists, static_cast<std::uint32_t>(n))
              : nullptr;
      batch->residency.store(std::move(residency));
    }
  } catch (...) {
    // The mirror only speeds queries up; without it they answer on the processor.
  }
  gUploadInFlight.store(0, std::memory_order_release);
}

}  // namespace kv
