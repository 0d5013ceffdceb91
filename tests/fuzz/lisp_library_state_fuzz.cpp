// libFuzzer target for the LISP library state file "lisp_registry.state": input is the whole
// file, applied to a small library. A script that is unreadable or protected never comes out
// switched on, and a refused file changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lisp/library/lisp_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::LispLibrary library;
  for (std::uint64_t id : {0x1ull, 0x2aull, 0xb77c79096f14ce5dull, 0xffffffffffffffffull}) {
    kv::LispLibraryEntry entry;
    entry.id = id;
    entry.parsedOk = id != 0x2a;
    entry.protectedLisp = id == 0x1;
    library.entries.push_back(entry);
  }
  std::string error;
  const bool applied = library.applyStateText(text, &error);
  if (applied != error.empty()) std::abort();
  for (const kv::LispLibraryEntry& entry : library.entries) {
    if (entry.active && (!entry.parsedOk || entry.protectedLisp)) std::abort();
    if (!applied && (entry.active || !entry.shortcut.empty())) std::abort();
    if (entry.shortcut.find('\n') != std::string::npos) std::abort();
  }
  if (applied) {
    // What is saved reads back to the same switches and shortcuts.
    kv::LispLibrary reread = library;
    for (kv::LispLibraryEntry& entry : reread.entries) {
      entry.active = false;
      entry.shortcut.clear();
    }
    if (!reread.applyStateText(library.stateText(), nullptr)) std::abort();
    for (std::size_t i = 0; i < library.entries.size(); ++i)
      if (reread.entries[i].active != library.entries[i].active ||
          reread.entries[i].shortcut != library.entries[i].shortcut)
        std::abort();
  }
  return 0;
}
