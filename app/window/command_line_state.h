// What the command line keeps beside its text: the history walk, the option cycle, the list
// overlay a reply opens, the SUCH result shown, the caret and the input method's preedit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/runtime/command_history.h"
#include "commands/runtime/prompt_options.h"

namespace kv::ui {

// A list overlay opens at least this tall (layout units); a taller height the user dragged stays.
inline constexpr float kListOverlayMinHeight = 300.0f;

// The panel over the canvas: the rows of a list reply, or with no rows the Command Browser.
struct ListOverlay {
  std::vector<std::string> rows;
  bool visible = false;
  bool dragging = false;
  bool compactRows = false;  // runs of similar sibling rows folded into their first
  float dragStartY = 0.0f;   // layout units
  float height = 0.0f;       // layout units
  float scroll = 0.0f;
};

// What tells one SUCH result of the document from the next.
struct SuchIdentity {
  std::uint8_t active = 0;
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  friend bool operator==(const SuchIdentity&, const SuchIdentity&) = default;
};

struct CommandLineState {
  CommandHistory commandHistory;
  PromptOptionCycle optionCycle;
  ListOverlay listOverlay;
  SuchIdentity lastSuchIdentity;
  std::string ribbonPrefill;
  bool caretVisible = true;
  bool optionMarker = false;
  bool composing = false;  // the command line's input method has a preedit open
  bool commandSuggestions = true;
};

}  // namespace kv::ui
