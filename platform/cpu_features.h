// Processor feature tests for the kernels built for newer processors: CPUID and the register state
// that the operating system saves (XGETBV).
#pragma once

#include <cstdint>

namespace kv::platform {

// The register values the decisions read, kept apart from the decisions so that they can be
// checked against processors other than the one running.
struct CpuidRegisters {
  std::uint32_t highestLeaf = 0;       // CPUID leaf 0, EAX
  std::uint32_t leaf1Ecx = 0;          // CPUID leaf 1, ECX; 0 when leaf 1 is missing
  std::uint64_t enabledStateMask = 0;  // XGETBV register 0; 0 when OSXSAVE is off
  std::uint32_t leaf7Ebx = 0;          // CPUID leaf 7 sub-leaf 0, EBX; 0 when leaf 7 is missing
};

// Reads the registers of the running processor; all zero on processors without CPUID.
CpuidRegisters readCpuidRegisters();

// AVX2 is usable when the processor has AVX and AVX2 and the operating system saves the SSE and
// AVX registers across context switches.
bool avx2Usable(const CpuidRegisters& registers);

// The bit-count instruction needs no operating system support.
bool popcntUsable(const CpuidRegisters& registers);

}  // namespace kv::platform
