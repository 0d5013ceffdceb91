// The compute device: buffers of 32-bit words and kernels dispatched in thread groups, run in
// software as C++ over a worker pool with the inputs and outputs a GPU compute shader has.
#include "platform/compute/compute_device.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/compute/worker_pool.h"
#include "platform/sysinfo/host_facts.h"

namespace kv::platform {
namespace {

void setReason(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
}

// For example, 4 usable processors give 3 workers, while 16 give 15, which the limit cuts to 7.
unsigned workerCountForMachine() {
  const unsigned hardware = usableProcessorCount();
  // The caller runs groups too, so one hardware thread needs no worker.
  const unsigned workers = hardware > 1 ? hardware - 1 : 0;
  return std::min(workers, kMaxComputeWorkers);
}

// Copies and fills of at least this many words are split over the workers: first touches of
// fresh pages and memory bandwidth then scale with the threads instead of stalling the caller.
constexpr std::size_t kParallelCopyWords = std::size_t{1} << 20;
// A chunk is 262144 words, or 1 MiB, so the smallest job that is split, 1048576 words, makes 4
// chunks.
constexpr std::size_t kCopyChunkWords = std::size_t{1} << 18;

}  // namespace

void ComputeDevice::copyWords(std::span<std::uint32_t> target,
                              std::span<const std::uint32_t> source) {
  // The shorter length bounds the copy, so neither span is overrun. Callers that need a complete
  // copy compare the sizes beforehand.
  const std::size_t words = std::min(target.size(), source.size());
  forChunks(words, [&](std::size_t first, std::size_t count) {
    std::memcpy(target.data() + first, source.data() + first, count * sizeof(std::uint32_t));
  });
}

void ComputeDevice::fillWords(std::span<std::uint32_t> target, std::uint32_t value) {
  forChunks(target.size(), [&](std::size_t first, std::size_t count) {
    std::fill_n(target.data() + first, count, value);
  });
}

// Splits a range of words into chunks that do not overlap, which lets copyWords and fillWords
// write from several threads without locks. Part must accept its chunks in any order and at the
// same time.
void ComputeDevice::forChunks(std::size_t words,
                              const std::function<void(std::size_t, std::size_t)>& part) {
  // A small job runs as one piece on the calling thread, and an empty one does not call part at
  // all, so part can rely on a count above zero.
  if (words < kParallelCopyWords) {
    if (words != 0) part(0, words);
    return;
  }
  // Two references fit the task's inline storage, so handing out chunks allocates nothing.
  pool_->run((words + kCopyChunkWords - 1) / kCopyChunkWords, [&part, &words](std::uint64_t chunk) {
    // The chunk count is rounded up and the last chunk is cut to what remains: 1048577 words make
    // 5 chunks, the last starting at word 1048576 with a count of 1. The captured references point
    // into this call, so run must not return before the last chunk is done.
    const std::size_t first = static_cast<std::size_t>(chunk) * kCopyChunkWords;
    part(first, std::min(kCopyChunkWords, words - first));
  });
}

ComputeDevice::ComputeDevice(std::unique_ptr<WorkerPool> pool) : pool_(std::move(pool)) {}

// Defined here because the header only declares WorkerPool, and destroying the unique_ptr needs
// the complete type.
ComputeDevice::~ComputeDevice() = default;

unsigned ComputeDevice::threadCount() const {
  return pool_->workerCount() + 1;
}

std::unique_ptr<ComputeDevice> ComputeDevice::create(std::string* reason) {
  return createWithWorkers(workerCountForMachine(), reason);
}

// The worker limit applies to an explicit request too: asking for 12 gives 7. Failing to start a
// thread or to get memory becomes a null result with a reason instead of an exception.
std::unique_ptr<ComputeDevice> ComputeDevice::createWithWorkers(unsigned workers,
                                                                std::string* reason) {
  try {
    auto pool = std::make_unique<WorkerPool>(std::min(workers, kMaxComputeWorkers));
    return std::unique_ptr<ComputeDevice>(new ComputeDevice(std::move(pool)));
  } catch (const std::system_error& e) {
    setReason(reason, std::string("compute workers could not start: ") + e.what());
  } catch (const std::bad_alloc&) {
    setReason(reason, "out of memory for the compute device");
  }
  return nullptr;
}

std::unique_ptr<ComputeBuffer> ComputeDevice::createBuffer(std::size_t byteSize,
                                                           ComputeBufferUsage usage,
                                                           std::span<const std::uint32_t> initial,
                                                           std::string* reason) {
  if (byteSize == 0 || byteSize % sizeof(std::uint32_t) != 0) {
    setReason(reason, "buffer size must be a positive multiple of 4 bytes");
    return nullptr;
  }
  const std::size_t words = byteSize / sizeof(std::uint32_t);
  // The condition picks its test by usage: an immutable buffer is refused unless initial has
  // exactly the buffer's word count, any other buffer is refused if initial has words at all. For
  // 16 bytes, an immutable buffer needs 4 words.
  if (usage == ComputeBufferUsage::kImmutable ? initial.size() != words : !initial.empty()) {
    setReason(reason, "initial data must fill an immutable buffer exactly and only it");
    return nullptr;
  }
  // Only an immutable buffer is written whole here; the others start zeroed.
  auto buffer = makeBuffer(words, usage, usage != ComputeBufferUsage::kImmutable, reason);
  if (buffer && usage == ComputeBufferUsage::kImmutable) copyWords(buffer->words_, initial);
  return buffer;
}

std::unique_ptr<ComputeBuffer> ComputeDevice::createOutputBuffer(std::size_t byteSize,
                                                                 std::string* reason) {
  if (byteSize == 0 || byteSize % sizeof(std::uint32_t) != 0) {
    setReason(reason, "buffer size must be a positive multiple of 4 bytes");
    return nullptr;
  }
  // Passing false for zeroed is the whole difference from a default buffer made by createBuffer.
  return makeBuffer(byteSize / sizeof(std::uint32_t), ComputeBufferUsage::kDefault, false, reason);
}

std::unique_ptr<ComputeBuffer> ComputeDevice::makeBuffer(std::size_t words,
                                                         ComputeBufferUsage usage, bool zeroed,
                                                         std::string* reason) {
  WordBlock block = WordBlock::allocate(words, zeroed);
  // Has to be worked out before the block is moved into the buffer. A block that already reports
  // itself zeroed skips the fill, so its pages are not touched here.
  const bool needsClearing = zeroed && !block.zeroed();
  ComputeBuffer* buffer =
      block ? new (std::nothrow) ComputeBuffer(std::move(block), usage) : nullptr;
  // Covers both failures, a block that could not be allocated and a buffer object that could not,
  // since the nothrow new gives null.
  if (!buffer) {
    setReason(reason, "out of memory for a compute buffer");
    return nullptr;
  }
  if (needsClearing) fillWords(buffer->words_, 0);
  return std::unique_ptr<ComputeBuffer>(buffer);
}

std::unique_ptr<ComputeBuffer> ComputeDevice::createImmutableBuffer(
    std::vector<std::uint32_t>&& words, std::string* reason) {
  if (words.empty()) {
    setReason(reason, "buffer size must be a positive multiple of 4 bytes");
    return nullptr;
  }
  // The buffer's span is built over its own vector after the words have moved in. This depends on
  // owned_ being declared before words_, as members are initialised in declaration order.
  return std::unique_ptr<ComputeBuffer>(
      new ComputeBuffer(std::move(words), ComputeBufferUsage::kImmutable));
}

std::span<const std::uint32_t> ComputeDevice::shaderResource(const ComputeBuffer& buffer) const {
  if (buffer.usage_ == ComputeBufferUsage::kStaging) return {};
  return buffer.words_;
}

std::span<std::uint32_t> ComputeDevice::unorderedAccess(ComputeBuffer& buffer) const {
  if (buffer.usage_ != ComputeBufferUsage::kDefault) return {};
  return buffer.words_;
}

bool ComputeDevice::clear(ComputeBuffer& buffer, std::uint32_t value, std::string* reason) {
  if (buffer.usage_ != ComputeBufferUsage::kDefault) {
    setReason(reason, "only a default buffer can be cleared");
    return false;
  }
  fillWords(buffer.words_, value);
  return true;
}

bool ComputeDevice::update(ComputeBuffer& buffer, std::span<const std::uint32_t> words,
                           std::string* reason) {
  // The size is checked here because copyWords would quietly stop at the shorter span and leave
  // the rest of the buffer with old words.
  if (buffer.usage_ != ComputeBufferUsage::kDefault || words.size() != buffer.words_.size()) {
    setReason(reason, "update needs a default buffer of the same size");
    return false;
  }
  copyWords(buffer.words_, words);
  return true;
}

// The source may have any usage, and the target may be default or staging. Kernel results reach
// read this way: a dispatch writes a default buffer, copy moves it to a staging buffer, and read
// hands out the words.
bool ComputeDevice::copy(ComputeBuffer& target, const ComputeBuffer& source, std::string* reason) {
  if (target.usage_ == ComputeBufferUsage::kImmutable ||
      target.words_.size() != source.words_.size()) {
    setReason(reason, "copy needs a writable target of the same size");
    return false;
  }
  copyWords(target.words_, source.words_);
  return true;
}

bool ComputeDevice::read(const ComputeBuffer& staging, std::vector<std::uint32_t>& output,
                         std::string* reason) {
  if (staging.usage_ != ComputeBufferUsage::kStaging) {
    setReason(reason, "only a staging buffer can be read");
    return false;
  }
  try {
    output.assign(staging.words_.begin(), staging.words_.end());
  } catch (const std::bad_alloc&) {
    setReason(reason, "out of memory reading a staging buffer");
    return false;
  }
  return true;
}

// Wraps the per-thread kernel in a group kernel, so the shape checks, scheduling and error
// handling are those of dispatchGroups. Threads of one group run one after another with rising x;
// y and z are the same for the whole group.
bool ComputeDevice::dispatch(std::uint32_t groupsX, std::uint32_t groupsY, std::uint32_t groupsZ,
                             std::uint32_t threadsPerGroup, const ComputeKernel& kernel,
                             std::string* reason) {
  return dispatchGroups(
      groupsX, groupsY, groupsZ, threadsPerGroup,
      [&](const ComputeThreadId& first, std::uint32_t threads) {
        ComputeThreadId id = first;
        for (std::uint32_t t = 0; t < threads; ++t, ++id.x)
          kernel(id);
      },
      reason);
}

// Numbers the groups in a single sequence, x fastest and z slowest, and lets the pool run one task
// per group. Each task turns its number back into the id of the group's first thread.
bool ComputeDevice::dispatchGroups(std::uint32_t groupsX, std::uint32_t groupsY,
                                   std::uint32_t groupsZ, std::uint32_t threadsPerGroup,
                                   const ComputeGroupKernel& kernel, std::string* reason) {
  const auto axisOk = [](std::uint32_t groups) {
    return groups >= 1 && groups <= kMaxDispatchGroupsPerAxis;
  };
  if (!axisOk(groupsX) || !axisOk(groupsY) || !axisOk(groupsZ)) {
    setReason(reason, "dispatch needs 1 to 65535 groups on each axis");
    return false;
  }
  if (threadsPerGroup == 0 || threadsPerGroup > kMaxThreadsPerGroup) {
    setReason(reason, "a group holds 1 to 1024 threads");
    return false;
  }
  // Computed in 64 bits because the product of three axes can exceed 32: 65535 by 65535 by 2
  // groups is 8589672450. The axis limits checked above also keep x within 32 bits, at most 65535
  // * 1024 - 1 = 67107839.
  const std::uint64_t plane = std::uint64_t{groupsX} * groupsY;
  const std::uint64_t groups = plane * groupsZ;
  try {
    pool_->run(groups, [&](std::uint64_t group) {
      ComputeThreadId first;
      // With 4 by 3 by 2 groups of 8 threads, plane is 12, and group 17 gets x = (17 % 4) * 8 = 8,
      // y = (17 / 4) % 3 = 1 and z = 17 / 12 = 1, so its threads have x from 8 to 15.
      first.x = static_cast<std::uint32_t>(group % groupsX) * threadsPerGroup;
      first.y = static_cast<std::uint32_t>((group / groupsX) % groupsY);
      first.z = static_cast<std::uint32_t>(group / plane);
      kernel(first, threadsPerGroup);
    });
  } catch (const std::exception& e) {
    // Nothing is rolled back when a kernel throws: words already written by other groups stay, so
    // after a false return the output buffers may be partly filled.
    setReason(reason, std::string("kernel failed: ") + e.what());
    return false;
  } catch (...) {
    // Reached by a thrown value not derived from std::exception, which has no text to pass on.
    setReason(reason, "kernel failed");
    return false;
  }
  return true;
}

}  // namespace kv::platform
