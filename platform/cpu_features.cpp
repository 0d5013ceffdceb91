// CPUID and XGETBV queries behind the processor feature decisions.
#include "platform/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kv::platform {
namespace {

constexpr std::uint32_t kLeaf1EcxPopcnt = 1u << 23;
constexpr std::uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr std::uint32_t kLeaf1EcxAvx = 1u << 28;
// These two test the mask XGETBV returns, not a CPUID register; together they make 0x6.
constexpr std::uint64_t kStateSse = 1u << 1;
constexpr std::uint64_t kStateAvx = 1u << 2;
constexpr std::uint32_t kLeaf7EbxAvx2 = 1u << 5;

}  // namespace

CpuidRegisters readCpuidRegisters() {
  CpuidRegisters registers;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  // Returns 0 when the processor has no CPUID, so both leaf checks below fail and the fields keep
  // their zero defaults.
  registers.highestLeaf = __get_cpuid_max(0, nullptr);
  if (registers.highestLeaf >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    registers.leaf1Ecx = ecx;
  }
  // XGETBV faults unless the operating system has enabled it, which OSXSAVE reports.
  if ((registers.leaf1Ecx & kLeaf1EcxOsxsave) != 0) {
    unsigned low = 0;
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    registers.enabledStateMask = (std::uint64_t{high} << 32) | low;
  }
  if (registers.highestLeaf >= 7) {
    // Leaf 7 is split into sub-leaves chosen by ECX, which plain __cpuid does not set.
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    registers.leaf7Ebx = ebx;
  }
#endif
  return registers;
}

bool avx2Usable(const CpuidRegisters& registers) {
  if (registers.highestLeaf < 1) return false;
  const std::uint32_t avxBits = kLeaf1EcxOsxsave | kLeaf1EcxAvx;
  if ((registers.leaf1Ecx & avxBits) != avxBits) return false;
  const std::uint64_t stateBits = kStateSse | kStateAvx;
  // Both bits must be set: a mask of 0x3 leaves 0x2 after the AND, not 0x6, and AVX2 is refused
  // although the processor may have it.
  if ((registers.enabledStateMask & stateBits) != stateBits) return false;
  // Keeps a hand-filled leaf7Ebx from counting when highestLeaf says the leaf does not exist.
  if (registers.highestLeaf < 7) return false;
  return (registers.leaf7Ebx & kLeaf7EbxAvx2) != 0;
}

bool popcntUsable(const CpuidRegisters& registers) {
  return registers.highestLeaf >= 1 && (registers.leaf1Ecx & kLeaf1EcxPopcnt) != 0;
}

}  // namespace kv::platform
