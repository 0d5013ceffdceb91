// libFuzzer target for the bridge's ".coverage" file: any bytes must read without fault, at most
// 32 non-empty diagnostics of one line each within 450 bytes, and none read unless entities
// were omitted; the cut keeps a prefix and backs off at most three bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "dwg/import/dwg_bridge_coverage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::DwgBridgeCoverage coverage;
  const bool read = kv::readDwgBridgeCoverage(in, coverage);
  if (!read && !coverage.diagnostics.empty()) std::abort();
  if (coverage.total <= coverage.normalized && !coverage.diagnostics.empty()) std::abort();
  if (coverage.diagnostics.size() > kv::kMaxCoverageDiagnostics) std::abort();
  for (const std::string& line : coverage.diagnostics) {
    if (line.empty() || line.size() > kv::kMaxCoverageLineBytes) std::abort();
    if (line.find('\n') != std::string::npos) std::abort();
  }
  // Cutting at any length keeps whole characters of valid text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string cut = kv::cutUtf8(text, size / 2);
  if (cut.size() > size / 2 || cut.size() + 3 < size / 2) std::abort();
  if (text.compare(0, cut.size(), cut) != 0) std::abort();
  return 0;
}
