// The scheduler's GPU candidate (kind 1, "D3D11 Compute GPU").
#pragma once

#include <memory>

#include "compute/compute_accelerator.h"

namespace kv::compute {

std::shared_ptr<IComputeAccelerator> makeD3D11Compute();

}  // namespace kv::compute
