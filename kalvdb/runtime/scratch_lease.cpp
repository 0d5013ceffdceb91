/*
 * Gives a caller exclusive use of some of the runtime's scratch slots for as long as a lease
 * lives. The constructor marks free slots busy under leaseMutex_, slot maps a position within the
 * lease to the runtime's slot, and the destructor trims the buffers, frees the slots and wakes the
 * waiters. The Runtime must outlive the lease, which holds a plain pointer to it.
 */
#include "kalvdb/runtime/scratch_lease.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "kalvdb/runtime/runtime.h"

namespace kalvdb::detail {
namespace {

void trim(std::vector<std::uint64_t>& buffer, std::size_t keptBytes) {
  buffer.clear();
  if (buffer.capacity() * sizeof(std::uint64_t) > keptBytes) {
    std::vector<std::uint64_t>().swap(buffer);
  }
}

}  // namespace

ScratchLease::ScratchLease(Runtime& runtime, std::uint32_t count) : runtime_(&runtime) {
  if (count == 0 || count > runtime.capacity_) {
    throw std::invalid_argument("invalid scratch lease size");
  }
  std::unique_lock lock(runtime.leaseMutex_);
  // Waits until count slots are free together and holds none meanwhile, so two waiting leases
  // cannot block each other with partial sets.
  runtime.leaseReleased_.wait(lock, [&] {
    return static_cast<std::uint32_t>(
               std::count(runtime.busy_.begin(), runtime.busy_.end(), false)) >= count;
  });
  for (std::uint32_t i = 0; i < runtime.capacity_ && indices_.size() < count; ++i) {
    if (runtime.busy_[i]) continue;
    runtime.busy_[i] = true;
    indices_.push_back(i);
  }
}

ScratchLease::ScratchLease(ScratchLease&& other) noexcept
    : runtime_(std::exchange(other.runtime_, nullptr)), indices_(std::move(other.indices_)) {}

ScratchLease::~ScratchLease() {
  // A moved-from lease has given its slots away and must not free them.
  if (!runtime_) return;
  {
    std::lock_guard lock(runtime_->leaseMutex_);
    for (std::uint32_t index : indices_) {
      ScratchSlot& slot = runtime_->scratch_[index];
      trim(slot.rows, kMaxKeptRowBufferBytes);
      trim(slot.bitmap, kMaxKeptBitmapBufferBytes);
      runtime_->busy_[index] = false;
    }
  }
  indices_.clear();
  runtime_->leaseReleased_.notify_all();
}

ScratchSlot& ScratchLease::slot(std::size_t i) {
  if (i >= indices_.size()) throw std::out_of_range("invalid scratch slot");
  return runtime_->scratch_[indices_[i]];
}

}  // namespace kalvdb::detail
