// The window's shortcut keys, which the window procedure and the command line both consult:
// Space in a block edit view, Escape, custom shortcuts, the function keys, the Alt object-snap
// and layer keys and the Ctrl chords.
#include <array>
#include <cmath>
#include <string>

#include "app/app_window.h"
#include "app/shell/settings_directory.h"
#include "platform/ui/virtual_keys.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// The object-snap modes in the order of the Alt digits and of the mask's bits.
constexpr std::array<const char*, 6> kObjectSnapModeNames = {"END", "MID",  "INT",
                                                             "CEN", "PERP", "TAN"};

// The equals key counts as plus only with Shift held; the other two codes count either way.
bool isPlusKey(std::uint32_t key, bool shift) {
  return key == msg::kVkAdd || key == msg::kVkOemPlus || (key == msg::kVkEqualsKey && shift);
}

bool isMinusKey(std::uint32_t key) {
  return key == msg::kVkSubtract || key == msg::kVkOemMinus;
}

const char* onOff(bool on) {
  return on ? " ON" : " OFF";
}

}  // namespace

// Chords, Alt keys and custom shortcuts run their commands through here, so the runtime's reply is
// applied the same way for each of them.
void AppWindow::runKeyCommand(std::string_view line) {
  applyCommandReply(runtime.execute(line));
}

// Offers the key to one handler after another and returns true as soon as one takes it. The order
// is the priority: moving a check changes which action wins when a key fits several. False means
// that no handler here wanted the key.
bool AppWindow::handleKeyDown(std::uint32_t key, std::uint32_t modifiers) {
  const bool ctrl = (modifiers & msg::kModifierControl) != 0;
  const bool alt = (modifiers & msg::kModifierAlt) != 0;
  const bool shift = (modifiers & msg::kModifierShift) != 0;
  // Idle means no running command, no inline text edit and nothing typed. Keys that could
  // otherwise be text or an answer to a command are taken as shortcuts only in this state.
  const bool idleLine =
      runtime.activeName.empty() && !isInlineTextEditActive() && host.commandLineText().empty();
  if (handlePrintPlacementKey(key, modifiers)) return true;
  if (key == 'A' && ctrl && !alt && idleLine) {
    selectAll();
    return true;
  }

  // While a linked source is previewed, a key that gets this far is consumed with a notice, apart
  // from Escape, F1, F2 and F5, so the editing shortcuts below cannot run.
  if (tabState.previewedXrefSource != 0 && key != msg::kVkEscape && key != msg::kVkF1 &&
      key != msg::kVkF2 && key != msg::kVkF5) {
    statusText = kLinkedSourceKeyText;
    invalidate();
    return true;
  }

  // Space leaves a block edit view when nothing else would take it.
  if (key == msg::kVkSpace && modifiers == 0 && idleLine && !lispHost.lispKeyCapture &&
      document.activeBlockEditInstance() != 0) {
    runKeyCommand("BCLOSE");
    // A Space press is also followed by a character; the flag asks for that one to be dropped, so
    // that it does not land in the command line.
    keyboardState.swallowNextCharacter = true;
    return true;
  }
  // Escape is used up by closing the ribbon group or its hover label, so the same press does not
  // go on to the handlers below. An openGroup of -1 means that none is open.
  if (key == msg::kVkEscape && (layout.openGroup >= 0 || !pointerInput.ribbonHoverLabel.empty())) {
    closeRibbonGroup();
    return true;
  }
  // This comes before the shortcut lookup, so a key being captured for a script does not also run
  // what it is bound to.
  if (captureLispShortcutKey(key, ctrl, alt, shift)) return true;
  // Ctrl+Tab belongs to the tabs; no shortcut table lists it.
  if (key == msg::kVkTab && ctrl && !alt) {
    switchToPreviousTab();
    return true;
  }
  if (idleLine) {
    const std::string keyName = formatKeyName(key, ctrl, alt, shift);
    // A script's shortcut wins over a custom one for the same key, and both win over the built-in
    // action: with F7 bound, an idle line runs the binding instead of toggling the grid.
    if (runLispShortcut(keyName) || runCustomShortcut(keyName)) return true;
  }
  if (!ctrl && !alt) return handlePlainKey(key);
  if (alt && !ctrl) return handleAltKey(key, shift);
  if (ctrl && alt) {
    if (key != 'R') return false;
    runKeyCommand("REVCLOUD");
    return true;
  }
  return handleCtrlKey(key, shift);
}

void AppWindow::closeRibbonGroup() {
  pointerInput.ribbonHoverLabel.clear();
  if (host.hasMouseCapture()) host.releaseMouse();
  setOpenRibbonGroup(-1);
  focusCommandLine();
}

// Returns false for a key without a binding, which lets the built-in meaning of that key apply.
bool AppWindow::runCustomShortcut(const std::string& keyName) {
  // Only the bindable keys need the table, so no other key reads the file.
  if (!KeyBindingTable::isBindableKey(keyName)) return false;
  ensureKeyBindingsLoaded();
  const std::string command = keyboardState.keyBindings.find(keyName);
  if (command.empty()) return false;
  runKeyCommand(command);
  return true;
}

// The path is remembered once a settings folder is found. Without a folder the result is empty and
// the lookup is repeated on the next call, so callers must test for an empty path.
std::filesystem::path AppWindow::keymapPath() {
  if (keyboardState.keyBindingsFile.empty()) {
    const std::filesystem::path folder = settingsDirectory();
    if (!folder.empty()) keyboardState.keyBindingsFile = folder / kKeymapFileName;
  }
  return keyboardState.keyBindingsFile;
}

void AppWindow::ensureKeyBindingsLoaded() {
  if (keyboardState.keyBindingsLoaded) return;
  // Set before the load, so a keymap that fails to load is not read again at each key press.
  keyboardState.keyBindingsLoaded = true;
  // A keymap that does not load leaves the built-in keys as they are; without a settings
  // folder there is none to read.
  const std::filesystem::path path = keymapPath();
  if (!path.empty()) keyboardState.keyBindings.load(path);
}

// A case that breaks out of the switch shares the repaint and the true result at the end; an
// unlisted key returns false without a repaint.
bool AppWindow::handlePlainKey(std::uint32_t key) {
  switch (key) {
    case msg::kVkF1:
      toggleRulers();
      break;
    case msg::kVkF2:
      // F2 over a layer's name begins a rename there, and only otherwise toggles the suggestions.
      if (layerRenameStartsAtPointer()) break;
      commandLineState.commandSuggestions = !commandLineState.commandSuggestions;
      statusText =
          std::string("Command suggestions") + onOff(commandLineState.commandSuggestions) + " (F2)";
      break;
    case msg::kVkF3: {
      const bool on = draftingAids.toggleObjectSnap();
      // The marker shown was found under the old setting, so it is removed with the change.
      clearSnapMarker();
      statusText = on ? "OSNAP ON (F3) / SNAP MASTER ON" : "OSNAP OFF (F3)";
      journalCommand("F3 OSNAP");
      break;
    }
    case msg::kVkF5:
      refreshDerivedState();
      break;
    case msg::kVkF6:
      chromeState.gridVisible = !chromeState.gridVisible;
      statusText = chromeState.gridVisible ? "GRID ON (F6, local)" : "GRID OFF (F6)";
      break;
    case msg::kVkF7:
      chromeState.gridVisible = !chromeState.gridVisible;
      statusText = chromeState.gridVisible ? "GRID ON (F7)" : "GRID OFF (F7)";
      break;
    case msg::kVkF8:
      statusText = draftingAids.toggleOrtho() ? "ORTHO ON (F8) / POLAR OFF" : "ORTHO OFF (F8)";
      journalCommand("F8 ORTHO");
      break;
    case msg::kVkF9:
      statusText = draftingAids.toggleGridSnap() ? "GRID SNAP ON (F9) / SNAP MASTER ON"
                                                 : "GRID SNAP OFF (F9)";
      journalCommand("F9 GRID SNAP");
      break;
    case msg::kVkF10:
      if (draftingAids.togglePolar()) {
        // The text shows whole degrees only: an increment of 22.5 reads as 23 deg, while the
        // stored value stays as it is.
        const long degrees = std::lround(document.drafting.polarIncrement);
        statusText = "POLAR ON (F10, " + std::to_string(degrees) + " deg)";
      } else {
        statusText = "POLAR OFF (F10)";
      }
      journalCommand("F10 POLAR");
      break;
    case msg::kVkF11:
      toggleCommandBrowser();
      break;
    default:
      return false;
  }
  invalidate();
  return true;
}

void AppWindow::toggleRulers() {
  // A guide being dragged is cancelled before the rulers disappear, so no drag stays active
  // without them.
  if (rulers.visible && rulers.isGuideDragActive()) cancelRulerGuideDrag();
  rulers.visible = !rulers.visible;
  updateLayout();
  statusText = rulers.visible ? "RULER ON (F1) / drag from top or right ruler" : "RULER OFF (F1)";
}

bool AppWindow::handleAltKey(std::uint32_t key, bool shift) {
  if (key >= '1' && key <= '6') {
    // The digit gives both the bit and the name: Alt+3 is mode 2, which flips bit value 4 and
    // reports INT.
    const std::size_t mode = key - '1';
    document.drafting.objectSnapModes ^= 1u << mode;
    // Snap results found with the old mask no longer hold, so the drafting aids and the marker are
    // both reset.
    draftingAids.invalidate();
    clearSnapMarker();
    const bool on = (document.drafting.objectSnapModes & (1u << mode)) != 0;
    statusText = std::string("OSNAP ") + kObjectSnapModeNames[mode] + onOff(on) + " (Alt+" +
                 static_cast<char>(key) + ")";
    journalCommand("OSNAP mask");
    invalidate();
    return true;
  }
  if (isPlusKey(key, shift)) {
    runKeyCommand("LAYERADD");
    return true;
  }
  if (isMinusKey(key)) {
    runKeyCommand("LAYERDELETE");
    return true;
  }
  return false;
}

// Shift matters only for Z, where it turns undo into redo; the other chords act the same with or
// without it.
bool AppWindow::handleCtrlKey(std::uint32_t key, bool shift) {
  switch (key) {
    case 'B':
      runKeyCommand("BLOCK");
      return true;
    case 'C':
      copySelection();
      return true;
    case 'F':
      runKeyCommand("FIND");
      return true;
    case 'O':
      openWithDialog();
      return true;
    case 'S':
      save();
      return true;
    case 'V':
      pasteClipboard();
      return true;
    case 'Y':
      redo();
      return true;
    case 'Z':
      if (shift) {
        redo();
      } else {
        undo();
      }
      return true;
    default:
      return false;
  }
}

}  // namespace kv::ui
