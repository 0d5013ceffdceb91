// The window's keys as a user presses them in the command line or on the canvas: custom
// shortcuts and when they apply, the function keys, the Alt object-snap and layer keys, the Ctrl
// chords, Space in a block edit view and Escape's order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/app/created_window.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Modifier sets sent along with the key messages. The tests judge a key by what it leaves behind:
// the running command, the status text, the journal and, where a message's result is checked, 0
// for a key that was used and nullopt for one that passes on.
constexpr std::uint32_t kAlt = msg::kModifierAlt;
constexpr std::uint32_t kAltShift = msg::kModifierAlt | msg::kModifierShift;
constexpr std::uint32_t kControl = msg::kModifierControl;
constexpr std::uint32_t kCtrlAlt = msg::kModifierControl | msg::kModifierAlt;

// A window whose keymap file binds the given lines.
struct BoundWindow {
  // Writes the header line and then the bindings, each a key, a tab, a command and a line break.
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the window is told its path.
  explicit BoundWindow(const std::string& bindings) {
    std::ofstream(folder / "custom_keys.tsv", std::ios::binary) << "KALVENOR_KEYMAP_V1\n"
                                                                << bindings;
    w.window.keyboardState.keyBindingsFile = folder / "custom_keys.tsv";
  }
  // Declared before the window, and so destroyed after it: the keymap's folder exists for as long
  // as the window does.
  test::TempDir folder;
  CreatedWindow w;
};

TEST(KeyboardShortcuts, ABoundKeyRunsItsCommandAndTheOtherFunctionKeysKeepTheirs) {
  BoundWindow b("F7\tLINE\nF4\tCIRCLE\n");
  CreatedWindow& w = b.w;
  w.press(msg::kVkF7);
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  EXPECT_EQ(w.window.statusText, "Specify first point:");
  EXPECT_FALSE(w.window.chromeState.gridVisible);  // the binding replaced the grid key
  // F6 is not in the keymap and keeps its own action, even though LINE is now waiting for a point.
  w.press(msg::kVkF6);
  EXPECT_EQ(w.window.statusText, "GRID ON (F6, local)");
  EXPECT_TRUE(w.window.chromeState.gridVisible);
  w.press(msg::kVkF6);
  EXPECT_EQ(w.window.statusText, "GRID OFF (F6)");
}

TEST(KeyboardShortcuts, NeedAnEmptyLineAndNoRunningCommand) {
  BoundWindow b("F4\tCIRCLE\n");
  CreatedWindow& w = b.w;
  // With text in the line, the bound F4 must neither start CIRCLE nor disturb what was typed.
  w.type("ab");
  w.press(msg::kVkF4);
  EXPECT_EQ(w.window.runtime.activeName, "");
  EXPECT_EQ(w.host.commandLine, "ab");

  // The line is emptied directly, so that in the next part the running LINE is the only thing
  // holding the shortcut back.
  w.host.commandLine.clear();
  w.submit("LINE");
  w.press(msg::kVkF4);
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  // The drafting keys still work while the command waits.
  w.press(msg::kVkF8);
  EXPECT_EQ(w.window.statusText, "ORTHO ON (F8) / POLAR OFF");
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  EXPECT_EQ(w.journal().entries().back().label, "F8 ORTHO");
}

TEST(KeyboardShortcuts, AKeymapThatDoesNotLoadLeavesTheBuiltInKeys) {
  BoundWindow b("F7\tSAVE\n");  // a window command cannot be bound
  CreatedWindow& w = b.w;
  // F7 falls back to its own action, the grid, and does not stay dead because its binding was
  // refused.
  w.press(msg::kVkF7);
  EXPECT_EQ(w.window.statusText, "GRID ON (F7)");
  EXPECT_EQ(w.window.runtime.activeName, "");
}

TEST(KeyboardShortcuts, CtrlAltDigitsAreBindable) {
  BoundWindow b("CTRL+ALT+5\tCIRCLE\n");
  CreatedWindow& w = b.w;
  // Sent as a system key with both modifiers. The digit keys with Alt alone flip object snaps, so
  // Ctrl is what sets this chord apart.
  w.toCommandLine(msg::kWmSysKeyDown, '5', 0, kCtrlAlt);
  EXPECT_EQ(w.window.runtime.activeName, "CIRCLE");
}

TEST(KeyboardFunctionKeys, ToggleTheDraftingAidsWithTheirTextsAndJournalLines) {
  CreatedWindow w;
  const struct {
    std::uint32_t key;
    const char* status;
    const char* journal;  // empty when the key journals nothing
  } presses[] = {
      {msg::kVkF3, "OSNAP OFF (F3)", "F3 OSNAP"},
      {msg::kVkF3, "OSNAP ON (F3) / SNAP MASTER ON", "F3 OSNAP"},
      {msg::kVkF9, "GRID SNAP OFF (F9)", "F9 GRID SNAP"},
      {msg::kVkF9, "GRID SNAP ON (F9) / SNAP MASTER ON", "F9 GRID SNAP"},
      {msg::kVkF10, "POLAR ON (F10, 15 deg)", "F10 POLAR"},
      {msg::kVkF8, "ORTHO ON (F8) / POLAR OFF", "F8 ORTHO"},
      {msg::kVkF8, "ORTHO OFF (F8)", "F8 ORTHO"},
      {msg::kVkF10, "POLAR ON (F10, 15 deg)", "F10 POLAR"},
      {msg::kVkF10, "POLAR OFF (F10)", "F10 POLAR"},
      {msg::kVkF2, "Command suggestions OFF (F2)", ""},
      {msg::kVkF2, "Command suggestions ON (F2)", ""},
      {msg::kVkF7, "GRID ON (F7)", ""},
      {msg::kVkF7, "GRID OFF (F7)", ""},
      {msg::kVkF11, "Command Browser OPEN · drag down, wheel to browse, type to search", ""},
      {msg::kVkF11, "Command Browser CLOSED", ""},
      {msg::kVkF5, "Refreshed derived caches / layout / snap state (F5)", ""},
  };
  // All rows share one window, so their order counts: each press starts from the state the one
  // before left. F8 turns ortho on and polar off, which is why the F10 two rows later reports ON
  // again; had polar survived, that press would have turned it off.
  for (const auto& p : presses) {
    const std::size_t entries = w.journal().entries().size();
    const int repaints = w.host.invalidations;
    EXPECT_EQ(w.toCommandLine(msg::kWmKeyDown, p.key), std::optional<std::int64_t>(0));
    EXPECT_EQ(w.window.statusText, p.status);
    // Each key must ask for at least one repaint, or its effect would stay unseen until something
    // else redrew the window.
    EXPECT_GT(w.host.invalidations, repaints);
    // An empty text begins with its terminating zero, so those rows take the other branch and must
    // leave the journal's length as it was.
    if (*p.journal) {
      ASSERT_EQ(w.journal().entries().size(), entries + 1) << p.status;
      EXPECT_EQ(w.journal().entries().back().label, p.journal);
    } else {
      EXPECT_EQ(w.journal().entries().size(), entries) << p.status;
    }
  }
  // Polar shows its increment to the nearest degree.
  w.window.document.drafting.polarIncrement = 22.5;
  // The table ends with polar off, so this press turns it on, and 22.5 is shown as 23.
  w.press(msg::kVkF10);
  EXPECT_EQ(w.window.statusText, "POLAR ON (F10, 23 deg)");
  // Keys without an action here pass on.
  EXPECT_EQ(w.send(msg::kWmKeyDown, msg::kVkF12), std::nullopt);
}

TEST(KeyboardFunctionKeys, F1ShowsTheRulersAndHidingThemEndsAGuideDrag) {
  CreatedWindow w;
  w.send(msg::kWmKeyDown, msg::kVkF1);
  EXPECT_EQ(w.window.statusText, "RULER ON (F1) / drag from top or right ruler");
  EXPECT_TRUE(w.window.rulers.isVisible());
  EXPECT_FALSE(w.window.layout.rulerTop.isEmpty());
  EXPECT_FALSE(w.window.layout.rulerRight.isEmpty());

  const platform::CanvasRect top = w.window.layout.rulerTop;
  // Hidden rulers have an empty rectangle, so the drag can be started from the ruler's middle only
  // after F1 has shown them.
  ASSERT_TRUE(w.window.beginRulerGuideDrag((top.left + top.right) / 2, (top.top + top.bottom) / 2));
  ASSERT_TRUE(w.host.mouseCaptured);
  // Hiding the rulers in mid-drag must also give the mouse back, or the window would go on
  // receiving it for a drag that no longer exists.
  w.send(msg::kWmKeyDown, msg::kVkF1);
  EXPECT_EQ(w.window.statusText, "RULER OFF (F1)");
  EXPECT_FALSE(w.window.rulers.isGuideDragActive());
  EXPECT_FALSE(w.host.mouseCaptured);
  EXPECT_TRUE(w.window.layout.rulerTop.isEmpty());
}

TEST(KeyboardAltKeys, DigitsFlipOneObjectSnapModeEach) {
  CreatedWindow w;
  w.toCommandLine(msg::kWmSysKeyDown, '1', 0, kAlt);
  EXPECT_EQ(w.window.statusText, "OSNAP END OFF (Alt+1)");
  EXPECT_EQ(w.journal().entries().back().label, "OSNAP mask");
  // The modes are bits of one number. All six are set at the start, 63, and clearing the end
  // point's bit, worth 1, leaves 62.
  EXPECT_EQ(w.window.document.drafting.objectSnapModes, 62u);
  w.send(msg::kWmSysKeyDown, '3', 0, kAlt);
  EXPECT_EQ(w.window.statusText, "OSNAP INT OFF (Alt+3)");
  w.send(msg::kWmSysKeyDown, '3', 0, kAlt);
  EXPECT_EQ(w.window.statusText, "OSNAP INT ON (Alt+3)");
  // Two presses of the same digit cancel out, so the mask is back at 62.
  EXPECT_EQ(w.window.document.drafting.objectSnapModes, 62u);
  w.send(msg::kWmSysKeyDown, '6', 0, kAlt);
  EXPECT_EQ(w.window.statusText, "OSNAP TAN OFF (Alt+6)");
  // Alt+7 is no snap key; Alt+digit with Ctrl is no snap key either.
  EXPECT_EQ(w.send(msg::kWmSysKeyDown, '7', 0, kAlt), std::nullopt);
  EXPECT_EQ(w.send(msg::kWmSysKeyDown, '1', 0, kCtrlAlt), std::nullopt);
  // Alt+6 cleared the bit worth 32, and 62 less 32 is 30. The two keys that passed on changed
  // nothing.
  EXPECT_EQ(w.window.document.drafting.objectSnapModes, 30u);
}

TEST(KeyboardAltKeys, PlusAddsALayerAndMinusDeletesOne) {
  enum class Line { kNone, kAdd, kDelete };
  const struct {
    std::uint32_t key;
    std::uint32_t modifiers;
    Line line;
  } cases[] = {
      {msg::kVkAdd, kAlt, Line::kAdd},
      {msg::kVkOemPlus, kAlt, Line::kAdd},
      {msg::kVkEqualsKey, kAltShift, Line::kAdd},
      {msg::kVkEqualsKey, kAlt, Line::kNone},
      {msg::kVkSubtract, kAlt, Line::kDelete},
      {msg::kVkOemMinus, kAlt, Line::kDelete},
  };
  // The plus sign shares a key with the equals sign and needs Shift there, so that key without
  // Shift must pass on. The keypad's plus and the separate plus key work with Alt alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    CreatedWindow w;
    const auto result = w.send(msg::kWmSysKeyDown, c.key, 0, c.modifiers);
    EXPECT_EQ(result.has_value(), c.line != Line::kNone);
    // LAYERADD adds a layer; LAYERDELETE refuses the only layer of a new drawing.
    EXPECT_EQ(w.window.document.layers.records().size(), c.line == Line::kAdd ? 2u : 1u);
    // The layer count stays at 1 whether the deletion is refused or was never tried, so the status
    // text is what shows that the command ran.
    if (c.line == Line::kDelete) {
      EXPECT_EQ(w.window.statusText, "Layer 0 cannot be deleted.");
    }
  }
}

TEST(KeyboardCtrlKeys, RunTheirCommandLines) {
  const struct {
    std::uint32_t key;
    std::uint32_t modifiers;
    const char* activeCommand;
  } cases[] = {
      {'B', kControl, "BLOCK"},
      {'F', kControl, "FIND"},
      {'R', kCtrlAlt, "REVCLOUD"},
  };
  for (const auto& c : cases) {
    CreatedWindow w;
    EXPECT_EQ(w.send(msg::kWmKeyDown, c.key, 0, c.modifiers), std::optional<std::int64_t>(0));
    // A command may wait for input or may already have finished. In the first case it is the
    // active one, in the second only the last line names it, so either is accepted.
    EXPECT_TRUE(w.window.runtime.activeName == c.activeCommand ||
                w.window.runtime.lastLine == c.activeCommand)
        << c.activeCommand << ": " << w.window.statusText;
  }
}

TEST(KeyboardSpace, ClosesABlockEditViewOnAnEmptyLineWithoutTypingABlank) {
  CreatedWindow w;
  Document& drawing = w.window.document;
  const std::uint64_t instance = addBlockInstance(drawing);
  // The instance is selected first, because BLOCKEDIT is given no other hint as to which block to
  // open.
  drawing.setInstanceSelection({instance});
  w.submit("BLOCKEDIT");
  ASSERT_NE(drawing.activeBlockEditInstance(), 0u) << w.window.statusText;

  // The key comes with its character, as from a real keyboard. It must close the view and the
  // blank must not end up in the command line.
  w.press(msg::kVkSpace, ' ');
  EXPECT_EQ(drawing.activeBlockEditInstance(), 0u);
  EXPECT_EQ(w.window.runtime.lastLine, "BCLOSE");
  EXPECT_EQ(w.host.commandLine, "");
  EXPECT_TRUE(w.window.viewStack.empty());
}

TEST(KeyboardSpace, DuringLineTakesTheCursorAtThePointerOverTheCanvas) {
  CreatedWindow w;
  w.window.document.drafting.snapMaster = 0;  // the raw cursor, not a grid node
  w.submit("LINE");
  w.submit("0,0");
  // Away from the canvas there is no drawing point under the pointer, so Space must not hand one
  // to the command.
  w.host.pointer = msg::PixelPoint{-5, 10};  // left of the window
  w.press(msg::kVkSpace, ' ');
  EXPECT_FALSE(w.window.runtime.cursorPoint.has_value());

  w.submit("LINE");
  const platform::CanvasRect canvas = w.window.layout.canvas;
  // The pointer is cut to whole pixels, and the expected point below is worked out from that same
  // pixel, so the cut adds no error.
  const msg::PixelPoint pointer{static_cast<std::int32_t>(canvas.left + 40.0f),
                                static_cast<std::int32_t>(canvas.top + 30.0f)};
  w.host.pointer = pointer;
  w.press(msg::kVkSpace, ' ');
  ASSERT_TRUE(w.window.runtime.cursorPoint.has_value());
  const Vec2 expected =
      w.window.screenToWorld(static_cast<float>(pointer.x), static_cast<float>(pointer.y));
  EXPECT_NEAR(w.window.runtime.cursorPoint->x, expected.x, 1.0);
  EXPECT_NEAR(w.window.runtime.cursorPoint->y, expected.y, 1.0);
  // The command and the window must hold exactly the same point, so this check, unlike the two
  // above, allows no tolerance.
  EXPECT_EQ(*w.window.runtime.cursorPoint, w.window.cursorDrawingPoint);
}

TEST(KeyboardEscape, ClosesAnOpenRibbonGroupAndLeavesTheCommandRunning) {
  CreatedWindow w;
  w.submit("LINE");
  // The open group, the captured mouse and the lost focus are set by hand; a single Esc has to
  // undo all three. An openGroup of -1 means that none is open.
  w.window.layout.openGroup = 1;
  w.host.mouseCaptured = true;
  w.host.commandLineFocused = false;
  w.press(msg::kVkEscape);
  EXPECT_EQ(w.window.layout.openGroup, -1);
  EXPECT_FALSE(w.host.mouseCaptured);
  EXPECT_TRUE(w.host.commandLineFocused);
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  // With no group open Esc cancels the command.
  w.press(msg::kVkEscape);
  EXPECT_EQ(w.window.runtime.activeName, "");
}

TEST(KeyboardEscape, EndsAGuideDragBeforeItCancelsTheCommand) {
  CreatedWindow w;
  // The rulers must be on before a guide can be dragged out of one.
  w.send(msg::kWmKeyDown, msg::kVkF1);
  w.submit("LINE");
  const platform::CanvasRect top = w.window.layout.rulerTop;
  ASSERT_TRUE(w.window.beginRulerGuideDrag((top.left + top.right) / 2, (top.top + top.bottom) / 2));
  // LINE and the guide drag are both under way. This Esc ends the drag alone, and LINE goes on
  // waiting for its point.
  w.send(msg::kWmKeyDown, msg::kVkEscape);
  EXPECT_FALSE(w.window.rulers.isGuideDragActive());
  EXPECT_EQ(w.window.statusText, "Guide drag cancelled");
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
}

}  // namespace
}  // namespace kv::ui
