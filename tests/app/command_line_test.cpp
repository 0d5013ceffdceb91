// The command line as the user drives it: submitted lines, the history walk, Tab on options
// and command names, Space, Enter, V and Esc, and which characters reach the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;
using Entries = std::vector<std::string>;

// Every test here builds its own CreatedWindow and drives the command line through the recording
// host: submit sets host.commandLine and presses Enter, press sends a key-down and then its
// character, and toCommandLine sends one raw message. The checks read the text left in the host,
// the command running in window.runtime and the flags in window.commandLineState. A result of 0
// means the window claimed the message; an empty optional leaves it to the entry. A started
// command stays active between steps, so several tests press Escape before the next line.
TEST(CommandLineSubmit, APrefixRunsTheResolvedCommandAndEntersTheHistory) {
  CreatedWindow w;
  w.submit("circ");
  EXPECT_EQ(w.window.runtime.activeName, "CIRCLE");
  EXPECT_EQ(w.window.commandLineState.commandHistory.entries, (Entries{"CIRCLE"}));
  EXPECT_EQ(w.host.commandLine, "");
  EXPECT_TRUE(w.host.commandLineFocused);
}

TEST(CommandLineSubmit, OnlyCommandWordsTypedWithNoCommandRunningEnterTheHistory) {
  CreatedWindow w;
  // The line carries a point after the command word. LINE starts, but nothing enters the history.
  w.submit("LINE 0,0");
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  w.submit("LINE");  // a point answer while LINE runs
  // Escape ends LINE, so that the empty line below is submitted with no command running.
  w.toCommandLine(msg::kWmKeyDown, msg::kVkEscape);
  EXPECT_TRUE(w.window.commandLineState.commandHistory.entries.empty());

  // An empty line reaches the runtime (which repeats LINE) but not the history.
  w.submit("");
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  EXPECT_TRUE(w.window.commandLineState.commandHistory.entries.empty());
}

TEST(CommandLineSubmit, InvalidUtf8OrAnOpenCompositionKeepsTheText) {
  CreatedWindow w;
  for (const bool composing : {false, true}) {
    // ED A0 80 would decode to U+D800, which valid UTF-8 excludes. In the composing round the line
    // is plain ASCII, so the flag alone has to cause the refusal.
    const std::string line = composing ? "LINE" : "LI\xED\xA0\x80";  // a UTF-8 surrogate
    w.window.commandLineState.composing = composing;
    w.submit(line);
    EXPECT_EQ(w.window.statusText, "Invalid UTF-16 input; finish IME composition");
    // A refused line stays in the entry to be corrected, whereas an accepted one is cleared.
    EXPECT_EQ(w.host.commandLine, line);
    EXPECT_EQ(w.window.runtime.activeName, "");
  }
  // Losing the focus ends a composition.
  w.toCommandLine(msg::kWmImeStartComposition);
  EXPECT_TRUE(w.window.commandLineState.composing);
  w.toCommandLine(msg::kWmKillFocus);
  EXPECT_FALSE(w.window.commandLineState.composing);
}

TEST(CommandLineHistory, UpAndDownWalkTheSubmittedCommandsBackToTheDraft) {
  CreatedWindow w;
  for (const char* word : {"ARC", "BLOCK", "CIRCLE"}) {
    w.submit(word);
    // Without this Escape the next word would be an answer to the running command and would not
    // enter the history.
    w.toCommandLine(msg::kWmKeyDown, msg::kVkEscape);
  }
  // Unsubmitted text is the draft: the first Up has to keep it so that the second Down can bring
  // it back.
  w.host.commandLine = "dra";
  // Two Ups reach BLOCK, two Downs return through CIRCLE to the draft, and three more Ups reach
  // ARC. ARC is the oldest entry, so one further Up stays there instead of wrapping.
  const struct {
    std::uint32_t key;
    const char* line;
  } steps[] = {{msg::kVkUp, "CIRCLE"}, {msg::kVkUp, "BLOCK"},  {msg::kVkDown, "CIRCLE"},
               {msg::kVkDown, "dra"},  {msg::kVkUp, "CIRCLE"}, {msg::kVkUp, "BLOCK"},
               {msg::kVkUp, "ARC"},    {msg::kVkUp, "ARC"}};
  for (const auto& step : steps) {
    EXPECT_EQ(w.toCommandLine(msg::kWmKeyDown, step.key), 0);
    EXPECT_EQ(w.host.commandLine, step.line);
  }
}

TEST(CommandLineHistory, UpWhileACommandRunsIsTheEntrysOwn) {
  CreatedWindow w;
  w.submit("MOVE");
  // The result is an empty optional rather than 0, so the entry handles Up itself and no walk
  // begins.
  EXPECT_FALSE(w.toCommandLine(msg::kWmKeyDown, msg::kVkUp).has_value());
  EXPECT_FALSE(w.window.commandLineState.commandHistory.walking);
}

TEST(CommandLineTab, CyclesTheRunningCommandsOptionsOnAnEmptyLineOnly) {
  CreatedWindow w;
  w.submit("LINE");
  w.submit("0,0");
  w.submit("10,0");
  w.submit("10,10");  // at the third point Close is offered as well
  ASSERT_EQ(w.window.runtime.prompt, "Specify next point [Undo/Close] <Enter/Space to finish>:");
  // From the second press on, the line holds the option that Tab put there, and it still counts as
  // part of the cycle. With two options the third press wraps from Close to Undo.
  for (const char* option : {"Undo", "Close", "Undo"}) {
    EXPECT_EQ(w.toCommandLine(msg::kWmKeyDown, msg::kVkTab), 0);
    EXPECT_EQ(w.host.commandLine, option);
    EXPECT_EQ(w.window.statusText,
              std::string("Option: ") + option + "  |  Tab: next  Enter: apply");
  }
  // Text that did not come from the cycle is left alone, yet Tab is still claimed with 0.
  w.host.commandLine = "x";
  EXPECT_EQ(w.toCommandLine(msg::kWmKeyDown, msg::kVkTab), 0);
  EXPECT_EQ(w.host.commandLine, "x");
}

TEST(CommandLineTab, CompletesACommandNameUnlessSuggestionsAreOff) {
  CreatedWindow w;
  w.host.commandLine = "CIRC";
  // A scroll other than 0 is planted so that its reset on completion can be seen.
  w.window.commandLineState.listOverlay.scroll = 30.0f;
  EXPECT_EQ(w.toCommandLine(msg::kWmKeyDown, msg::kVkTab), 0);
  EXPECT_EQ(w.host.commandLine, "CIRCLE");
  EXPECT_EQ(w.window.statusText, "Command index → CIRCLE");
  EXPECT_EQ(w.window.commandLineState.listOverlay.scroll, 0.0f);

  w.window.commandLineState.commandSuggestions = false;
  w.host.commandLine = "CIRC";
  // The status is put back to a known text, which shows that a Tab with suggestions off writes
  // none.
  w.window.statusText = "Ready";
  EXPECT_EQ(w.toCommandLine(msg::kWmKeyDown, msg::kVkTab), 0);
  EXPECT_EQ(w.host.commandLine, "CIRC");
  EXPECT_EQ(w.window.statusText, "Ready");
}

TEST(CommandLineSpace, SubmitsAWordOnceAndLeavesNoBlank) {
  CreatedWindow w;
  w.type("line ");
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  EXPECT_EQ(w.host.commandLine, "");
  // Held down, Space repeats without submitting again.
  w.type("0,0");
  // The repeat bit travels in lParam. The key-down is claimed, but "0,0" stays in the entry and
  // LINE receives no point.
  EXPECT_EQ(w.toCommandLine(msg::kWmKeyDown, msg::kVkSpace, msg::kKeyRepeatBit), 0);
  EXPECT_EQ(w.host.commandLine, "0,0");
  EXPECT_EQ(w.window.runtime.points.size(), 0u);
}

TEST(CommandLineSpace, OnAnEmptyLineRunsTheEmptyLine) {
  CreatedWindow w;
  w.submit("LINE");
  w.toCommandLine(msg::kWmKeyDown, msg::kVkEscape);
  w.press(msg::kVkSpace, ' ');  // repeats LINE
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  EXPECT_EQ(w.host.commandLine, "");
}

TEST(CommandLineText, TextAndMtextTakeBlanksAndMtextTakesParagraphs) {
  CreatedWindow w;
  w.submit("TEXT");
  w.submit("0,0");
  // Asserted before typing, because outside text entry the blank in "a b" would submit "a" instead
  // of being inserted.
  ASSERT_EQ(w.window.runtime.textEntryState(), 2);
  w.type("a b");
  EXPECT_EQ(w.host.commandLine, "a b");
  w.toCommandLine(msg::kWmKeyDown, msg::kVkEscape);

  w.submit("MTEXT");
  w.submit("0,0");
  ASSERT_EQ(w.window.runtime.textEntryState(), 2);
  w.type("one");
  // Plain Enter appends the paragraph mark and keeps MTEXT running; the literal "one\\P" below
  // stands for the five characters one\P.
  w.press(msg::kVkReturn, '\r');
  EXPECT_EQ(w.host.commandLine, "one\\P");
  EXPECT_EQ(w.window.runtime.activeName, "MTEXT");
  // With Control held, Enter submits the whole text instead of adding another paragraph.
  w.press(msg::kVkReturn, '\r', msg::kModifierControl);
  EXPECT_EQ(w.host.commandLine, "");
  EXPECT_NE(w.window.runtime.step, 1);
}

TEST(CommandLineSelectMode, VOnAnEmptyLineCancelsAndClearsTheSelectionVWithTextTypes) {
  CreatedWindow w;
  w.submit("MOVE");
  w.window.document.setEntitySelection({7});
  w.press('V', 'v');
  EXPECT_EQ(w.window.runtime.activeName, "");
  EXPECT_TRUE(w.window.document.selectedEntities.empty());
  EXPECT_EQ(w.window.statusText, "Select mode");
  EXPECT_EQ(w.host.commandLine, "");
  // press has delivered both the key-down and its character, so the flag must be down again, or it
  // would still be set for the next character typed.
  EXPECT_FALSE(w.window.keyboardState.swallowNextCharacter);

  // With text in the line, V is an ordinary letter: neither message is claimed, and press inserts
  // the v.
  w.host.commandLine = "mo";
  w.press('V', 'v');
  EXPECT_EQ(w.host.commandLine, "mov");
}

TEST(CommandLineSelectMode, EscCancelsTheRunningCommand) {
  CreatedWindow w;
  w.submit("MOVE");
  EXPECT_EQ(w.toCommandLine(msg::kWmKeyDown, msg::kVkEscape), 0);
  EXPECT_EQ(w.window.runtime.activeName, "");
  EXPECT_EQ(w.window.statusText, "Select mode");
  // V pressed on the canvas does the same and types nothing.
  w.submit("MOVE");
  // With the focus off the command line, the keys go through send to handleMessage instead of
  // handleCommandLineMessage.
  w.host.commandLineFocused = false;
  EXPECT_EQ(w.send(msg::kWmKeyDown, 'V'), 0);
  // The character that follows the key has to be claimed as well, so that it does not end up as
  // text.
  EXPECT_EQ(w.send(msg::kWmChar, 'v'), 0);
  EXPECT_EQ(w.window.runtime.activeName, "");
  EXPECT_EQ(w.host.commandLine, "");
}

TEST(CommandLineCharacters, ControlCharactersAndBlanksOutsideTextAreDropped) {
  CreatedWindow w;
  const struct {
    std::uint32_t character;
    const char* line;
    // True when the window leaves the character to the entry, which shows as an empty optional.
    bool passed;
  } cases[] = {
      {'a', "x", true},   {' ', "x", false}, {0x1B, "x", false},
      {0x09, "x", false}, {0x08, "x", true}, {0x08, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    // The line matters for backspace, 0x08: with "x" there is something to delete and it passes,
    // while on an empty line it is claimed.
    w.host.commandLine = c.line;
    EXPECT_EQ(w.toCommandLine(msg::kWmChar, c.character).has_value(), !c.passed);
  }
}

TEST(CommandLineBrowser, ToggleOpensAnEmptyListAndClosingCollapsesIt) {
  CreatedWindow w;
  // Rows and scroll left from an earlier list are planted, so that the test shows opening discards
  // them.
  w.window.commandLineState.listOverlay.rows = {"old"};
  w.window.commandLineState.listOverlay.height = 200.0f;
  w.window.commandLineState.listOverlay.scroll = 10.0f;
  w.window.toggleCommandBrowser();
  EXPECT_TRUE(w.window.commandLineState.listOverlay.visible);
  EXPECT_TRUE(w.window.commandLineState.listOverlay.rows.empty());
  EXPECT_EQ(w.window.commandLineState.listOverlay.scroll, 0.0f);
  EXPECT_EQ(w.window.statusText,
            "Command Browser OPEN · drag down, wheel to browse, type to search");
  // The same call closes a visible browser and takes its height back to 0.
  w.window.toggleCommandBrowser();
  EXPECT_FALSE(w.window.commandLineState.listOverlay.visible);
  EXPECT_EQ(w.window.commandLineState.listOverlay.height, 0.0f);
  EXPECT_EQ(w.window.statusText, "Command Browser CLOSED");
}

}  // namespace
}  // namespace kv::ui
