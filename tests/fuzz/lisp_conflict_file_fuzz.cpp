// libFuzzer target for the LISP conflict files: the first input byte chooses the decisions file
// "lisp_conflicts.state" or the command index, the rest is the file. Decisions come out with
// well-formed upper-case names and bounded values, and reserved names always hold the fixed set
// and never an empty name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lisp/library/lisp_conflict_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  kv::LispConflictStore store;
  if (data[0] & 1) {
    store.loadReservedNamesText(text);
    for (const char* fixed : {"LINE", "LISPLIB", "REDO"})
      if (!store.reservedNames.contains(fixed)) std::abort();
    // An alias may be any non-empty text, "COMMAND" included; only the first field skips it.
    for (const std::string& name : store.reservedNames)
      if (name.empty()) std::abort();
    return 0;
  }
  const bool loaded = store.loadText(text);
  if (!loaded && !store.decisions.empty()) std::abort();
  if (store.decisions.size() > kv::kMaxLispDecisionLines) std::abort();
  for (const auto& [name, value] : store.decisions) {
    if (name.empty() || name.size() > kv::kMaxLispDecisionNameBytes) std::abort();
    for (char c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) std::abort();
    if (value.size() > kv::kMaxLispDecisionValueBytes) std::abort();
    if (value != "CAD" && !value.starts_with("LISP:")) std::abort();
  }
  kv::LispConflictStore reread;
  if (!reread.loadText(store.decisionsText()) || reread.decisions != store.decisions) std::abort();
  return 0;
}
