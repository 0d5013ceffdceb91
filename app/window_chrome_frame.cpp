// What the window hands its chrome painter each frame, gathered from its own state.
#include "app/app_window.h"
#include "commands/runtime/command_index.h"

namespace kv::ui {
namespace {

// The autocomplete list shows at most this many names.
constexpr std::size_t kSuggestionLimit = 5;

}  // namespace

ChromeFrame AppWindow::chromeFrame() {
  // The ruler switches and unit are the window's settings; the painter keeps a copy.
  renderer.rulerTick100 = rulers.tick100;
  renderer.rulerTick1000 = rulers.tick1000;
  renderer.rulerTick10000 = rulers.tick10000;
  renderer.rulerUnit = static_cast<std::uint8_t>(rulers.unit);

  ChromeFrame frame;
  frame.layout = &layout;
  frame.document = &document;
  frame.runningCommand = runtime.activeCommandName();
  frame.messageLine = runtime.prompt;
  frame.statusMessage = statusText;
  if (commandSuggestions && frame.runningCommand.empty()) {
    const std::string line = host.commandLineText();
    if (!line.empty()) {
      for (CommandSuggestion& suggestion : CommandIndex::suggest(line, kSuggestionLimit))
        frame.suggestions.push_back(std::move(suggestion.name));
    }
  }
  frame.cursorX = static_cast<float>(cursorDrawingPoint.x);
  frame.cursorY = static_cast<float>(cursorDrawingPoint.y);
  frame.viewScale = viewScale;
  frame.viewCentre = viewCentre;
  frame.rulersVisible = rulers.isVisible();
  frame.splitView = &splitView;
  return frame;
}

}  // namespace kv::ui
