// libFuzzer target for the LIN text reader: any bytes give definitions within the registry's
// limits, counts that agree with them, and line-numbered warnings only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/linetypes/lin_file.h"
#include "text/linetypes/linetype_registry.h"

// Parses the input once at scale 25.4, then checks the totals, each definition and each warning,
// aborting at the first broken rule so libFuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::LinParse parse = kv::parseLinText(text, 25.4);
  // The sum may fall short of the count seen: 3 kept and 1 skipped of 5 passes, 3 and 3 aborts.
  if (parse.definitions.size() + parse.skipped > parse.definitionsSeen) std::abort();
  if (parse.definitionsSeen > kv::kMaxLinDefinitions) std::abort();
  // An error is accepted only with the count exactly at its cap.
  if (!parse.error.empty() && parse.definitionsSeen != kv::kMaxLinDefinitions) std::abort();
  for (const kv::LinDefinition& definition : parse.definitions) {
    if (definition.name.empty() || definition.name.size() > kv::kMaxCustomLinetypeNameBytes ||
        definition.description.size() > kv::kMaxLinDescriptionBytes ||
        definition.pattern.size() > kv::kMaxCustomLinetypeValues)
      std::abort();
    // NaN compares false with the cap, so it needs the isfinite test.
    for (const double value : definition.pattern)
      if (!std::isfinite(value) || std::abs(value) > kv::kMaxCustomLinetypeValue * 25.4)
        std::abort();
  }
  for (const std::string& warning : parse.warnings)
    if (!warning.starts_with("line ")) std::abort();
  return 0;
}
