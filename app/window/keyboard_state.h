// What the keyboard holds between its messages: the keymap, read on the first bindable key,
// and the character a handled key leaves behind.
#pragma once

#include <filesystem>

#include "commands/runtime/key_bindings.h"

namespace kv::ui {

struct KeyboardState {
  // Read from keyBindingsFile (the settings folder's when empty) on the first bindable key.
  KeyBindingTable keyBindings;
  bool keyBindingsLoaded = false;
  std::filesystem::path keyBindingsFile;
  // A key the window took also arrives as a character; that one character is dropped.
  bool swallowNextCharacter = false;
};

}  // namespace kv::ui
