// The process-wide compute device and its try-only lock.
#include "compute/shared_compute_device.h"

#include "platform/compute/compute_device.h"

namespace kv::compute {

SharedComputeDevice::SharedComputeDevice(std::unique_ptr<platform::ComputeDevice> device)
    : device_(std::move(device)) {}

SharedComputeDevice::~SharedComputeDevice() = default;

bool acquireSharedD3D11Device(std::shared_ptr<SharedComputeDevice>& device) {
  // A function-local static: made once even when first reached from two threads.
  static const std::shared_ptr<SharedComputeDevice> shared = [] {
    std::unique_ptr<platform::ComputeDevice> made = platform::ComputeDevice::create();
    return made ? std::make_shared<SharedComputeDevice>(std::move(made)) : nullptr;
  }();
  device = shared;
  return device != nullptr;
}

}  // namespace kv::compute
