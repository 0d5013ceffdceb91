// libFuzzer target for LISP source inspection: any bytes give upper-case command names listed
// once, a description within its line and byte limits, and a consistent protected flag.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lisp/library/lisp_source_inspection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::LispLibraryEntry entry;
  kv::inspectLispSource(text, entry);
  for (std::size_t i = 0; i < entry.commands.size(); ++i) {
    const std::string& name = entry.commands[i];
    if (name.empty()) std::abort();
    for (char c : name)
      if ((c >= 'a' && c <= 'z') || c == ' ' || c == '(' || c == ')' || c == '\n') std::abort();
    if (std::count(entry.commands.begin(), entry.commands.end(), name) != 1) std::abort();
  }
  const std::string& description = entry.description;
  if (description.size() > kv::kMaxLispDescriptionBytes) std::abort();
  if (static_cast<std::size_t>(std::count(description.begin(), description.end(), '\n')) >=
      kv::kMaxLispDescriptionLines)
    std::abort();
  if (entry.protectedLisp != kv::startsWithProtectedLispHeader(text)) std::abort();
  if (entry.protectedLisp && (entry.parsedOk || entry.formCount != 0 || !description.empty()))
    std::abort();
  if (entry.sizeBytes != size) std::abort();
  return 0;
}
