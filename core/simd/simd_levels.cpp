// The processor test and the environment switches, computed on first use and cached; later
// changes of the environment have no effect.
#include "core/simd/simd_levels.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "platform/cpu_features.h"

namespace kv {
namespace {

constexpr const char* kSpatialSimdVariable = "KALVENOR_SPATIAL_SIMD";
constexpr const char* kCanvasBatchVariable = "KALVENOR_CANVAS_BATCH";
constexpr const char* kCursorSimdVariable = "KALVENOR_CURSOR_SIMD";
constexpr const char* kMathSimdVariable = "KALVENOR_MATH_SIMD";

// Whole-value, case-sensitive match: "scalar " or "Scalar" are other values.
bool isOneOf(const char* value, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (value == name) return true;
  }
  return false;
}

std::uint8_t avx2IfUsable() {
  return cpuSimdFeatures() ? 1 : 0;
}

std::uint8_t cursorLevelFor(const char* value) {
  if (value == nullptr) return avx2IfUsable();
  if (isOneOf(value, {"AVX2", "avx2", "AVX512", "AVX-512", "avx512"})) return avx2IfUsable();
  return 0;
}

// The math kernels have no AVX-512 form, so asking for one falls back to scalar code.
std::uint8_t mathLevelFor(const char* value) {
  if (value == nullptr) return avx2IfUsable();
  if (isOneOf(value,
              {"SCALAR", "scalar", "AVX512", "AVX-512", "avx512", "avx-512", "NEON", "neon"})) {
    return 0;
  }
  return avx2IfUsable();
}

}  // namespace

bool cpuSimdFeatures() {
  static const bool usable = platform::avx2Usable(platform::readCpuidRegisters());
  return usable;
}

bool spatialSimdEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv(kSpatialSimdVariable);
    return value == nullptr || !isOneOf(value, {"SCALAR", "scalar"});
  }();
  return enabled;
}

bool canvasBatchEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv(kCanvasBatchVariable);
    return value == nullptr || !isOneOf(value, {"0"});
  }();
  return enabled;
}

std::uint8_t cursorSimdLevel() {
  static const std::uint8_t level = cursorLevelFor(std::getenv(kCursorSimdVariable));
  return level;
}

std::uint8_t mathSimdLevel() {
  static const std::uint8_t level = mathLevelFor(std::getenv(kMathSimdVariable));
  return level;
}

}  // namespace kv
