// The environment switches, each read in a fresh child process because the values are cached
// on first use.
#include "core/simd/simd_levels.h"

#include <cstdlib>
#include <span>

#include <gtest/gtest.h>

namespace kv {
namespace {

const char* const kVariables[] = {"KALVENOR_SPATIAL_SIMD", "KALVENOR_CANVAS_BATCH",
                                  "KALVENOR_CURSOR_SIMD", "KALVENOR_MATH_SIMD"};

// The four switch results packed into one exit status.
int packSwitches() {
  return (spatialSimdEnabled() ? 1 : 0) | (canvasBatchEnabled() ? 2 : 0) |
         (cursorSimdLevel() == 1 ? 4 : 0) | (mathSimdLevel() == 1 ? 8 : 0);
}

void setOrUnset(const char* variable, const char* value) {
  if (value == nullptr) {
    unsetenv(variable);
  } else {
    setenv(variable, value, 1);
  }
}

// Runs in the child: sets every variable to value (or unsets it) and reads the four switches.
// Then it sets each variable to a value that would select the other form and reads them again:
// cached switches must not move, and exit status 64 and up reports one that did.
[[noreturn]] void readSwitchesInChild(const char* value) {
  for (const char* variable : kVariables)
    setOrUnset(variable, value);
  const int first = packSwitches();
  setOrUnset("KALVENOR_SPATIAL_SIMD", (first & 1) ? "SCALAR" : nullptr);
  setOrUnset("KALVENOR_CANVAS_BATCH", (first & 2) ? "0" : nullptr);
  setOrUnset("KALVENOR_CURSOR_SIMD", (first & 4) ? "SCALAR" : "AVX2");
  setOrUnset("KALVENOR_MATH_SIMD", (first & 8) ? "SCALAR" : "AVX2");
  const int second = packSwitches();
  std::_Exit(first == second ? first : 64 + second);
}

struct SwitchCase {
  const char* value;  // nullptr: unset
  bool spatial;
  bool canvas;
  bool cursorAvx2;  // when the processor has AVX2
  bool mathAvx2;    // when the processor has AVX2
};

void expectSwitchesInChildren(std::span<const SwitchCase> cases) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool avx2 = cpuSimdFeatures();
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const int expected = (c.spatial ? 1 : 0) | (c.canvas ? 2 : 0) | (c.cursorAvx2 && avx2 ? 4 : 0) |
                         (c.mathAvx2 && avx2 ? 8 : 0);
    EXPECT_EXIT(readSwitchesInChild(c.value), testing::ExitedWithCode(expected), "");
  }
}

// Only the exact whole values turn the spatial and canvas switches off.
TEST(SimdSwitches, OffValuesAreExact) {
  const SwitchCase cases[] = {
      {nullptr, true, true, true, true},     {"SCALAR", false, true, false, false},
      {"scalar", false, true, false, false}, {"Scalar", true, true, false, true},
      {"scalar ", true, true, false, true},  {"0", true, false, false, true},
      {"00", true, true, false, true},       {"false", true, true, false, true},
      {"", true, true, false, true},
  };
  expectSwitchesInChildren(cases);
}

// The cursor and math switches read the instruction-set names differently.
TEST(SimdSwitches, LevelValuesFollowTheirTables) {
  const SwitchCase cases[] = {
      {"AVX2", true, true, true, true},    {"avx2", true, true, true, true},
      {"AVX512", true, true, true, false}, {"AVX-512", true, true, true, false},
      {"avx512", true, true, true, false}, {"avx-512", true, true, false, false},
      {"NEON", true, true, false, false},  {"neon", true, true, false, false},
      {"sse", true, true, false, true},
  };
  expectSwitchesInChildren(cases);
}

}  // namespace
}  // namespace kv
