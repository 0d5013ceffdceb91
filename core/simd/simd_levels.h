// Which form of the batch kernels runs: the processor's AVX2 support and four environment
// switches, each decided once per process so a user or a test can force the scalar code.
#pragma once

#include <cstdint>

namespace kv {

// True when the processor has AVX2 and the operating system saves its registers.
bool cpuSimdFeatures();

// KALVENOR_SPATIAL_SIMD: off only for exactly "SCALAR" or "scalar".
bool spatialSimdEnabled();

// KALVENOR_CANVAS_BATCH: off only for exactly "0".
bool canvasBatchEnabled();

// KALVENOR_CURSOR_SIMD and KALVENOR_MATH_SIMD: 1 selects AVX2, 0 the scalar code. No value can
// select AVX2 on a processor that lacks it.
std::uint8_t cursorSimdLevel();
std::uint8_t mathSimdLevel();

}  // namespace kv
