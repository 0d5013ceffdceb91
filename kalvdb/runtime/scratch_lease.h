// A lease on scratch slots of the runtime, released (and trimmed) when the lease is destroyed.
#pragma once

#include <cstdint>
#include <vector>

namespace kalvdb::detail {

class Runtime;
struct ScratchSlot;

// Buffers kept between leases up to these sizes, so a huge query does not pin its memory.
inline constexpr std::size_t kMaxKeptRowBufferBytes = 12u << 20;
inline constexpr std::size_t kMaxKeptBitmapBufferBytes = 1u << 20;

class ScratchLease {
 public:
  // Takes count free slots in ascending order, waiting as long as needed.
  ScratchLease(Runtime& runtime, std::uint32_t count);
  ~ScratchLease();
  ScratchLease(ScratchLease&& other) noexcept;
  ScratchLease& operator=(ScratchLease&&) = delete;
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;

  ScratchSlot& slot(std::size_t i);
  const std::vector<std::uint32_t>& indices() const { return indices_; }

 private:
  Runtime* runtime_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace kalvdb::detail
