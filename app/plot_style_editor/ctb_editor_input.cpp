// The plot-style editor's canvas input: painted buttons pressed while held and run on release
// over them, the ACI list chosen by click, arrows, Page Up/Down, Home and End and scrolled by the
// wheel, and Esc as CANCEL.
#include <algorithm>
#include <cmath>

#include "app/plot_style_editor/ctb_editor_dialog.h"
#include "app/plot_style_editor/ctb_editor_layout.h"
#include "platform/ui/virtual_keys.h"
#include "platform/ui/window_message.h"

namespace kv {
namespace {

constexpr int kCtbWheelRows = 3;
// The 255 ACIs occupy rows 0 to 254.
constexpr int kCtbLastRow = 254;

}  // namespace

void CtbEditorDialog::onCanvasMessage(platform::ui::FormWindow& window, int id,
                                      const platform::ui::WindowMessage& message) {
  namespace msg = platform::ui;
  if (id != kCtbCanvas) return;
  // Mouse positions arrive in pixels and the layout works in its own units, so they are divided by
  // the scale of the last paint: at 1.5, pixel 300 is unit 200.
  const double unit = scale_ > 0.0 ? scale_ : 1.0;
  const double x = msg::pointX(message.lParam) / unit;
  const double y = msg::pointY(message.lParam) / unit;
  switch (message.id) {
    case msg::kWmLButtonDown:
      onPress(window, x, y);
      return;
    case msg::kWmLButtonUp:
      onRelease(window, x, y);
      return;
    case msg::kWmMouseWheel: {
      // Whole notches only: the division drops a smaller movement. A positive delta lowers listTop
      // and so scrolls towards ACI 1. The selection stays where it is, even when it leaves the
      // view.
      const int notches = msg::wheelDelta(message.wParam) / msg::kWheelNotch;
      state_.listTop = std::clamp(state_.listTop - notches * kCtbWheelRows, 0,
                                  std::max(0, kCtbLastRow + 1 - visibleListRows()));
      window.redraw(kCtbCanvas);
      return;
    }
    case msg::kWmKeyDown:
      onKey(window, static_cast<std::uint32_t>(message.wParam));
      return;
    default:
      return;
  }
}

// A list row is chosen at once on the press, while a painted button is only marked as held and
// waits for onRelease.
void CtbEditorDialog::onPress(platform::ui::FormWindow& window, double x, double y) {
  const std::optional<CtbControlRect> list =
      ctbControlRect(kCtbAciList, state_.clientWidth, state_.clientHeight);
  if (list->contains(x, y)) {
    // The offset is cut to whole rows: with the list at 20, a press two and a half rows below its
    // top chooses row 22.
    const int row = state_.listTop + static_cast<int>((y - list->top) / kCtbListRowHeight);
    if (row <= kCtbLastRow) selectListRow(window, row);
    return;
  }
  state_.pressedId = paintedControlAt(x, y);
  if (state_.pressedId != 0) window.redraw(kCtbCanvas);
}

// The button runs only if the pointer is still over the one pressed, so sliding off before letting
// go cancels it. The held mark is cleared before the command runs, because a command may open
// another dialog or close the window, and the button should not look pressed meanwhile.
void CtbEditorDialog::onRelease(platform::ui::FormWindow& window, double x, double y) {
  const int pressed = state_.pressedId;
  if (pressed == 0) return;
  state_.pressedId = 0;
  window.redraw(kCtbCanvas);
  if (paintedControlAt(x, y) == pressed) command(window, pressed);
}

// Targets may fall outside the list, as selectListRow clamps them: Up on row 0 stays there, and
// Page Down near the end stops at row 254. Esc goes straight to CANCEL, so no field is checked.
void CtbEditorDialog::onKey(platform::ui::FormWindow& window, std::uint32_t key) {
  const int row = state_.selectedAci - 1;
  switch (key) {
    case platform::ui::kVkEscape:
      command(window, kCtbCancel);
      return;
    case platform::ui::kVkUp:
      selectListRow(window, row - 1);
      return;
    case platform::ui::kVkDown:
      selectListRow(window, row + 1);
      return;
    case platform::ui::kVkPrior:
      selectListRow(window, row - visibleListRows());
      return;
    case platform::ui::kVkNext:
      selectListRow(window, row + visibleListRows());
      return;
    case platform::ui::kVkHome:
      selectListRow(window, 0);
      return;
    case platform::ui::kVkEnd:
      selectListRow(window, kCtbLastRow);
      return;
    default:
      return;
  }
}

}  // namespace kv
