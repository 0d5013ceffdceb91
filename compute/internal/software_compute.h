// The compute back end on the software device (kind 1, "Kalvenor software compute device"):
// series, sun directions and scene metadata run as kernels over the process-wide device, and a
// scene's metadata leaves the scene resident as a software mirror.
#pragma once

#include <memory>

#include "compute/compute_accelerator.h"

namespace kv::compute {

inline constexpr const char* kSoftwareComputeName = "Kalvenor software compute device";

std::shared_ptr<IComputeAccelerator> makeSoftwareCompute();

// The raster vertices a direct compositor reserves for the scene's seeds: 4 for a point, the
// segment ends of a path, 1024 for an arc, each times the pieces a persistent clip may cut a
// segment into; 0 when a seed names no prototype or the sum exceeds 0x1000000, else at least 1.
std::uint32_t rasterVertexCapacity(const GpuSceneInput& scene);

}  // namespace kv::compute
