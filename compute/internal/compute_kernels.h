// The series, sun-direction and seed kernels of the software compute back end: one function per
// kernel thread over the words of its buffers, with the f32 arithmetic of the device shaders.
#pragma once

#include <cstdint>
#include <span>

#include "compute/gpu_scene_records.h"

namespace kv::compute {

// Threads of one group of every scene and compute kernel.
inline constexpr std::uint32_t kKernelGroupSize = 64;

// One sun-direction input as the device reads it: n as f32 costs about 84 s of time resolution
// in the 2020s, which the ephemeris tolerates.
struct SolarIn {
  float n = 0.0f;
  float latDeg = 0.0f;
  float lonDeg = 0.0f;
  float northDeg = 0.0f;
};

// Constants {f32 firstValue, f32 spacing, u32 count, pad}; thread i below count writes
// firstValue + i * spacing.
void runSeriesThread(std::uint32_t i, std::span<const std::uint32_t> constants,
                     std::span<std::uint32_t> outputValues);

// Constants {u32 count, pads}; samples of SolarIn; directions of float4 (x, y, z, 0) and angles
// of float2 (azimuth in [0, 360), elevation).
void runSolarThread(std::uint32_t i, std::span<const std::uint32_t> constants,
                    std::span<const std::uint32_t> samples, std::span<std::uint32_t> directions,
                    std::span<std::uint32_t> angles);

// Constants {f32 stepX, f32 stepY, u32 count, pad}; seeds of SceneSeed; outputMeta of SceneMeta.
void runSeedThread(std::uint32_t i, std::span<const std::uint32_t> constants,
                   std::span<const std::uint32_t> seeds, std::span<std::uint32_t> outputMeta);

// The grid position base + delta in f32: the cell moves by delta / step rounded, clamped to the
// grid, and the residual keeps the rest.
TopologyPoint addTopology(std::uint32_t baseWord0, std::uint32_t baseWord1, float baseResidualX,
                          float baseResidualY, float deltaX, float deltaY, float stepX,
                          float stepY);

// The top ten bits of each cell interleaved, x in the even bits.
std::uint32_t mortonFromTopology(std::uint32_t word0, std::uint32_t word1);

}  // namespace kv::compute
