// KEYBIND, KEYUNBIND, KEYLIST and KEYRESET: the custom shortcuts, changed in the keymap file
// and the live table together or not at all.
#include <algorithm>
#include <string>

#include "app/app_window.h"
#include "core/text/ascii_upper.h"

namespace kv::ui {
namespace {

// Carries out one typed row that lists, resets, adds or removes custom shortcuts. The table is
// loaded first, so an edit starts from the saved bindings, and each branch ends by reporting
// through the status text.
constexpr char kKeyUsage[] = "Usage: KEYBIND <F4|F7|F12|CTRL+ALT+0..9> <COMMAND> / KEYUNBIND <KEY>";

}  // namespace

void AppWindow::runKeyCommandRow(const GuiTokens& tokens) {
  ensureKeyBindingsLoaded();
  const std::string& word = tokens[0];
  const std::filesystem::path path = keymapPath();
  if (word == "KEYRESET") {
    // The reset is tried on a copy that replaces the live table only once it is saved, so a failed
    // write leaves the current shortcuts working.
    KeyBindingTable reset = keyboardState.keyBindings;
    reset.clear();
    // This preset text covers an empty path, where save is not called to fill it in.
    std::string error = "Cannot write keymap";
    if (!path.empty() && reset.save(path, &error)) {
      keyboardState.keyBindings = std::move(reset);
      statusText = "Custom keys restored to defaults";
    } else {
      statusText = "Keymap reset failed: " + error;
    }
    return;
  }
  if (word == "KEYLIST") {
    commandLineState.listOverlay.rows = keyboardState.keyBindings.listText();
    commandLineState.listOverlay.visible = true;
    commandLineState.listOverlay.height =
        std::max(commandLineState.listOverlay.height, kListOverlayMinHeight);
    commandLineState.listOverlay.scroll = 0.0f;
    statusText = "Shortcut settings · wheel to browse · KEYBIND / KEYUNBIND / KEYRESET";
    return;
  }
  const bool bind = word == "KEYBIND";
  // The command must be a single word: KEYBIND F4 LINE has three tokens, KEYUNBIND F4 two.
  if (tokens.size() != (bind ? 3u : 2u)) {
    statusText = kKeyUsage;
    return;
  }
  const std::string key = asciiUpperCopy(tokens[1]);
  std::string error;
  bool saved = false;
  if (path.empty()) {
    error = "Cannot write keymap";
  } else if (bind && lispHost.lispLibrary.findActiveByShortcut(key)) {
    // Only binding is refused for a key that a script holds; unbinding goes ahead.
    error = "Shortcut is assigned to a LISP script; remove that binding in LISP tab first";
  } else if (bind) {
    saved = keyboardState.keyBindings.bind(path, key, asciiUpperCopy(tokens[2]), &error);
  } else {
    saved = keyboardState.keyBindings.unbind(path, key, &error);
  }
  if (saved) {
    statusText = "Custom keys saved";
  } else {
    statusText = "Keymap: " + (error.empty() ? std::string("Key not bound") : error);
  }
}

}  // namespace kv::ui
