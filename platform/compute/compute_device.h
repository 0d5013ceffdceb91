// The compute device: buffers of 32-bit words and kernels dispatched in thread groups, run in
// software as C++ over a worker pool with the inputs and outputs a GPU compute shader has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compute/word_block.h"

namespace kv::platform {

class WorkerPool;

// A dispatch names at most this many groups along one axis, as hardware devices allow.
inline constexpr std::uint32_t kMaxDispatchGroupsPerAxis = 65535;
// Threads of one group, the hardware limit of a compute shader.
inline constexpr std::uint32_t kMaxThreadsPerGroup = 1024;
// Worker threads of one device besides the caller: a dispatch shares the machine with the
// window and the other work of the process.
inline constexpr unsigned kMaxComputeWorkers = 7;

enum class ComputeBufferUsage : std::uint8_t {
  kDefault,    // read and written by kernels, cleared and updated by the device
  kImmutable,  // initial data only, read by kernels
  kStaging,    // no binding; the target of a copy that the host reads back
};

class ComputeBuffer {
 public:
  std::size_t wordCount() const { return words_.size(); }
  std::size_t byteSize() const { return words_.size() * sizeof(std::uint32_t); }
  ComputeBufferUsage usage() const { return usage_; }

 private:
  friend class ComputeDevice;
  ComputeBuffer(std::vector<std::uint32_t> words, ComputeBufferUsage usage)
      : owned_(std::move(words)), words_(owned_), usage_(usage) {}
  ComputeBuffer(WordBlock block, ComputeBufferUsage usage)
      : block_(std::move(block)), words_(block_.data(), block_.size()), usage_(usage) {}

  // The words live in one of these: words moved in by the caller, or a block the device
  // allocated, whose pages cost nothing until a kernel or an upload first writes them.
  std::vector<std::uint32_t> owned_;
  WordBlock block_;
  std::span<std::uint32_t> words_;
  ComputeBufferUsage usage_;
};

// The position of one kernel thread in the whole dispatch: x runs over the groups of the first
// axis times the threads of a group, y and z over the groups of the other axes.
struct ComputeThreadId {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t z = 0;
};

using ComputeKernel = std::function<void(const ComputeThreadId&)>;
// One whole group: the id of its first thread (x is the group's x times the group size) and the
// number of threads in it. Kernels that loop over their own threads avoid a call per thread.
using ComputeGroupKernel = std::function<void(const ComputeThreadId& first, std::uint32_t threads)>;

// The devices made here run their kernels on the processor; there is no hardware device behind
// them.
inline constexpr bool kComputeDeviceIsSoftware = true;

class ComputeDevice {
 public:
  // Null with a reason when the device's workers cannot be started.
  static std::unique_ptr<ComputeDevice> create(std::string* reason = nullptr);
  // The same with workers threads beside the caller instead of one fewer than the machine has;
  // with none, every group runs on the calling thread.
  static std::unique_ptr<ComputeDevice> createWithWorkers(unsigned workers,
                                                          std::string* reason = nullptr);
  ~ComputeDevice();
  ComputeDevice(const ComputeDevice&) = delete;
  ComputeDevice& operator=(const ComputeDevice&) = delete;

  bool isSoftware() const { return kComputeDeviceIsSoftware; }
  // The threads a dispatch runs on: the workers and the caller.
  unsigned threadCount() const;
  std::string_view description() const { return "Kalvenor software compute device"; }

  // A buffer of byteSize bytes (a positive multiple of 4). Immutable buffers take their words
  // from initial, which must then hold exactly byteSize / 4 words; the others start zeroed and
  // accept no initial data. Null with a reason on failure (including lack of memory).
  std::unique_ptr<ComputeBuffer> createBuffer(std::size_t byteSize, ComputeBufferUsage usage,
                                              std::span<const std::uint32_t> initial = {},
                                              std::string* reason = nullptr);
  // The same for an immutable buffer that takes over the words instead of copying them.
  std::unique_ptr<ComputeBuffer> createImmutableBuffer(std::vector<std::uint32_t>&& words,
                                                       std::string* reason = nullptr);
  // A default buffer whose words start unspecified, for a kernel that writes every one of them
  // before anything reads it: it skips the clearing a reused block would need.
  std::unique_ptr<ComputeBuffer> createOutputBuffer(std::size_t byteSize,
                                                    std::string* reason = nullptr);

  // The words a kernel may read (any usage but staging) or write (default usage only); an
  // empty span when the buffer cannot be bound that way.
  std::span<const std::uint32_t> shaderResource(const ComputeBuffer& buffer) const;
  std::span<std::uint32_t> unorderedAccess(ComputeBuffer& buffer) const;

  // Sets every word of a default buffer to value.
  bool clear(ComputeBuffer& buffer, std::uint32_t value, std::string* reason = nullptr);
  // Replaces the words of a default buffer; words must match its size.
  bool update(ComputeBuffer& buffer, std::span<const std::uint32_t> words,
              std::string* reason = nullptr);
  // Copies a buffer into one of the same size that is not immutable.
  bool copy(ComputeBuffer& target, const ComputeBuffer& source, std::string* reason = nullptr);
  // The words of a staging buffer; output is untouched on failure.
  bool read(const ComputeBuffer& staging, std::vector<std::uint32_t>& output,
            std::string* reason = nullptr);

  // Runs kernel once for every thread of groupsX by groupsY by groupsZ groups of
  // threadsPerGroup threads, and returns when all have run. Groups run in any order and in
  // parallel, so kernels write shared words only through atomic operations. False with a reason
  // for a shape beyond the limits, or when a kernel thread throws.
  bool dispatch(std::uint32_t groupsX, std::uint32_t groupsY, std::uint32_t groupsZ,
                std::uint32_t threadsPerGroup, const ComputeKernel& kernel,
                std::string* reason = nullptr);
  // The same shape run a group at a time.
  bool dispatchGroups(std::uint32_t groupsX, std::uint32_t groupsY, std::uint32_t groupsZ,
                      std::uint32_t threadsPerGroup, const ComputeGroupKernel& kernel,
                      std::string* reason = nullptr);

 private:
  explicit ComputeDevice(std::unique_ptr<WorkerPool> pool);
  // A buffer of words words, zeroed or not; null with a reason when memory runs out.
  std::unique_ptr<ComputeBuffer> makeBuffer(std::size_t words, ComputeBufferUsage usage,
                                            bool zeroed, std::string* reason);
  // source's words into target, up to the shorter of the two, and value into every word of
  // target: on the workers when they are large.
  void copyWords(std::span<std::uint32_t> target, std::span<const std::uint32_t> source);
  void fillWords(std::span<std::uint32_t> target, std::uint32_t value);
  // part(first, count) over the chunks of words words, in parallel when there are many.
  void forChunks(std::size_t words, const std::function<void(std::size_t, std::size_t)>& part);

  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace kv::platform
