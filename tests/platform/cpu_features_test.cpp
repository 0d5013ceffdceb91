// The feature decisions over made-up register values, and the live query against the compiler's
// own.
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

namespace kv::platform {
namespace {

// A processor with AVX2 whose operating system saves the AVX registers.
CpuidRegisters capableProcessor() {
  CpuidRegisters r;
  r.highestLeaf = 0x16;
  // Bit 27 is OSXSAVE, which says the enabled-state mask can be read at all, and bit 28 is AVX.
  r.leaf1Ecx = (1u << 27) | (1u << 28);
  r.enabledStateMask = 0x7;  // x87, SSE, AVX
  // Bit 5 of EBX in leaf 7 is AVX2.
  r.leaf7Ebx = 1u << 5;
  return r;
}

TEST(Avx2Usable, NeedsEveryProcessorAndOperatingSystemBit) {
  struct Case {
    const char* name;
    void (*change)(CpuidRegisters&);
    bool expected;
  };
  // Each row spoils one thing in a capable processor, so a failing row names the check that is
  // missing. Mask 0x5 lacks the SSE bit and 0x3 the AVX bit; the last row sets every bit of leaf 7
  // except AVX2, so a test of the wrong bit would answer true.
  const Case cases[] = {
      {"capable", [](CpuidRegisters&) {}, true},
      {"no CPUID leaves", [](CpuidRegisters& r) { r.highestLeaf = 0; }, false},
      {"highest leaf 6", [](CpuidRegisters& r) { r.highestLeaf = 6; }, false},
      {"highest leaf exactly 7", [](CpuidRegisters& r) { r.highestLeaf = 7; }, true},
      {"no OSXSAVE", [](CpuidRegisters& r) { r.leaf1Ecx &= ~(1u << 27); }, false},
      {"no AVX", [](CpuidRegisters& r) { r.leaf1Ecx &= ~(1u << 28); }, false},
      {"SSE state not saved", [](CpuidRegisters& r) { r.enabledStateMask = 0x5; }, false},
      {"AVX state not saved", [](CpuidRegisters& r) { r.enabledStateMask = 0x3; }, false},
      {"no AVX2", [](CpuidRegisters& r) { r.leaf7Ebx = ~(1u << 5); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpuidRegisters registers = capableProcessor();
    c.change(registers);
    EXPECT_EQ(avx2Usable(registers), c.expected);
  }
}

TEST(PopcntUsable, ReadsItsBitOnlyWhenLeafOneExists) {
  struct Case {
    const char* name;
    std::uint32_t highestLeaf;
    std::uint32_t leaf1Ecx;
    bool expected;
  };
  // The bit is 23. The second row sets all the others, and the third sets it where leaf 1 does not
  // exist and its value must be ignored.
  const Case cases[] = {
      {"the bit alone", 1, 1u << 23, true},
      {"every bit but it", 0x16, ~(1u << 23), false},
      {"the bit without leaf 1", 0, 1u << 23, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpuidRegisters registers;
    registers.highestLeaf = c.highestLeaf;
    registers.leaf1Ecx = c.leaf1Ecx;
    EXPECT_EQ(popcntUsable(registers), c.expected);
  }
}

#if defined(__x86_64__)
TEST(ReadCpuidRegisters, AgreesWithTheCompilersFeatureTest) {
  // GCC's runtime check also requires the operating system to save the AVX state.
  __builtin_cpu_init();
  // Both sides ask the same processor, so the test holds with or without these features. The
  // builtin returns some nonzero int, hence the comparison with 0.
  const CpuidRegisters registers = readCpuidRegisters();
  EXPECT_EQ(avx2Usable(registers), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(popcntUsable(registers), __builtin_cpu_supports("popcnt") != 0);
}
#endif

}  // namespace
}  // namespace kv::platform
