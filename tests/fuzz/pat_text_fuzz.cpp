// libFuzzer target for the PAT text reader: any bytes give either nothing (a limit) or
// patterns under valid normalised names whose families the hatch generator accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "text/hatch/pat_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, kv::HatchPatternDefinition> patterns;
  kv::PatLoadStats stats;
  if (!kv::parsePatText(text, patterns, stats)) {
    if (!patterns.empty() || stats.loaded != 0 || stats.rejected != 0) std::abort();
    return 0;
  }
  if (patterns.size() + stats.replaced != stats.loaded) std::abort();
  for (const auto& [name, pattern] : patterns) {
    if (name != pattern.name || name != kv::normalizePatternName(name) || name.empty() ||
        name.size() > kv::kMaxPatNameBytes)
      std::abort();
    if (!kv::validateHatchFamilies(pattern.families)) std::abort();
  }
  return 0;
}
