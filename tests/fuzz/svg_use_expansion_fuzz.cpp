// libFuzzer target for the safe SVG reader and its <use> expansion: any input ends in expanded
// text or in one of the reader's runtime errors, and expanded text is itself a safe document
// without uses. Reading it back changes only empty elements ("<g></g>" left by uses that wrote
// nothing becomes "<g/>"), so the second expansion is a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "exchange/svg/svg_use_expansion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kv::SvgImportReport report;
  std::string expanded;
  try {
    expanded = kv::expandSvgUses(input, report);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (expanded.size() > kv::kMaxExpandedSvgBytes) std::abort();
  if (report.useCycles > report.skippedElements) std::abort();

  kv::SvgImportReport again;
  std::string twice;
  try {
    twice = kv::expandSvgUses(expanded, again);
  } catch (const std::runtime_error&) {
    std::abort();
  }
  if (again.expandedUses != 0 || !again.warnings.empty()) std::abort();

  kv::SvgImportReport third;
  if (kv::expandSvgUses(twice, third) != twice) std::abort();
  return 0;
}
