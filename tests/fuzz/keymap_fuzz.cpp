// libFuzzer target for the keymap file reader. A refused keymap leaves the bindings as they
// were; an accepted one holds only bindable keys bound to runtime commands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/runtime/command_tables.h"
#include "commands/runtime/key_bindings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::KeyBindingTable table;
  if (!table.loadText("KALVENOR_KEYMAP_V1\nF12\tMOVE\n")) std::abort();
  const auto before = table.bindings();
  std::string reason;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!table.loadText(text, &reason)) {
    if (table.bindings() != before || reason.empty()) std::abort();
    return 0;
  }
  if (table.bindings().size() > 13) std::abort();
  for (const auto& [key, command] : table.bindings()) {
    if (!kv::KeyBindingTable::isBindableKey(key) || !kv::isRuntimeCommand(command)) std::abort();
    if (table.find(key) != command) std::abort();
  }
  return 0;
}
