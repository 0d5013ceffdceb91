// The compute device: buffers of 32-bit words and kernels dispatched in thread groups, run in
// software as C++ over a worker pool with the inputs and outputs a GPU compute shader has.
#include "platform/compute/compute_device.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "platform/compute/worker_pool.h"

namespace kv::platform {
namespace {

void setReason(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
}

unsigned workerCountForMachine() {
  const unsigned hardware = std::thread::hardware_concurrency();
  // The caller runs groups too, so one hardware thread needs no worker.
  const unsigned workers = hardware > 1 ? hardware - 1 : 0;
  return std::min(workers, kMaxComputeWorkers);
}

}  // namespace

ComputeDevice::ComputeDevice(std::unique_ptr<WorkerPool> pool) : pool_(std::move(pool)) {}

ComputeDevice::~ComputeDevice() = default;

std::unique_ptr<ComputeDevice> ComputeDevice::create(std::string* reason) {
  return createWithWorkers(workerCountForMachine(), reason);
}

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
  if (usage == ComputeBufferUsage::kImmutable ? initial.size() != words : !initial.empty()) {
    setReason(reason, "initial data must fill an immutable buffer exactly and only it");
    return nullptr;
  }
  try {
    std::vector<std::uint32_t> data =
        usage == ComputeBufferUsage::kImmutable
            ? std::vector<std::uint32_t>(initial.begin(), initial.end())
            : std::vector<std::uint32_t>(words, 0u);
    return std::unique_ptr<ComputeBuffer>(new ComputeBuffer(std::move(data), usage));
  } catch (const std::bad_alloc&) {
    setReason(reason, "out of memory for a compute buffer");
    return nullptr;
  }
}

std::unique_ptr<ComputeBuffer> ComputeDevice::createImmutableBuffer(
    std::vector<std::uint32_t>&& words, std::string* reason) {
  if (words.empty()) {
    setReason(reason, "buffer size must be a positive multiple of 4 bytes");
    return nullptr;
  }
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
  std::fill(buffer.words_.begin(), buffer.words_.end(), value);
  return true;
}

bool ComputeDevice::update(ComputeBuffer& buffer, std::span<const std::uint32_t> words,
                           std::string* reason) {
  if (buffer.usage_ != ComputeBufferUsage::kDefault || words.size() != buffer.words_.size()) {
    setReason(reason, "update needs a default buffer of the same size");
    return false;
  }
  std::copy(words.begin(), words.end(), buffer.words_.begin());
  return true;
}

bool ComputeDevice::copy(ComputeBuffer& target, const ComputeBuffer& source, std::string* reason) {
  if (target.usage_ == ComputeBufferUsage::kImmutable ||
      target.words_.size() != source.words_.size()) {
    setReason(reason, "copy needs a writable target of the same size");
    return false;
  }
  std::copy(source.words_.begin(), source.words_.end(), target.words_.begin());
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
  const std::uint64_t plane = std::uint64_t{groupsX} * groupsY;
  const std::uint64_t groups = plane * groupsZ;
  try {
    pool_->run(groups, [&](std::uint64_t group) {
      ComputeThreadId first;
      first.x = static_cast<std::uint32_t>(group % groupsX) * threadsPerGroup;
      first.y = static_cast<std::uint32_t>((group / groupsX) % groupsY);
      first.z = static_cast<std::uint32_t>(group / plane);
      kernel(first, threadsPerGroup);
    });
  } catch (const std::exception& e) {
    setReason(reason, std::string("kernel failed: ") + e.what());
    return false;
  } catch (...) {
    setReason(reason, "kernel failed");
    return false;
  }
  return true;
}

}  // namespace kv::platform
