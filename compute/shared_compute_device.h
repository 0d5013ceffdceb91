// The process-wide compute device that the compute back end and the scene mirrors share, behind
// one recursive lock that is only ever tried, never waited for.
#pragma once

#include <memory>
#include <mutex>

namespace kv::platform {
class ComputeDevice;
}

namespace kv::compute {

class SharedComputeDevice {
 public:
  explicit SharedComputeDevice(std::unique_ptr<platform::ComputeDevice> device);
  ~SharedComputeDevice();
  SharedComputeDevice(const SharedComputeDevice&) = delete;
  SharedComputeDevice& operator=(const SharedComputeDevice&) = delete;

  platform::ComputeDevice& device() { return *device_; }
  // The device lock taken without waiting; the lock does not own the mutex when another thread
  // holds it. The owning thread may take it again.
  std::unique_lock<std::recursive_mutex> tryLock() {
    return std::unique_lock<std::recursive_mutex>(mutex_, std::try_to_lock);
  }

 private:
  std::recursive_mutex mutex_;
  std::unique_ptr<platform::ComputeDevice> device_;
};

// The process-wide device, made on the first call and kept until the process ends; false with
// device null when it could not be made, which stays so for the rest of the process.
bool acquireSharedD3D11Device(std::shared_ptr<SharedComputeDevice>& device);

}  // namespace kv::compute
