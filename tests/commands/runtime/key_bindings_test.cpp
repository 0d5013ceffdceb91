// The custom shortcut table: which keys may be bound, the keymap file's rules (exact messages,
// nothing half-loaded) and the chord names a key press is looked up by.
#include "commands/runtime/key_bindings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using Bindings = std::map<std::string, std::string>;

TEST(KeyBindingTable, OnlyTheThirteenFixedKeysAreBindable) {
  for (const char* key : {"F4", "F7", "F12", "CTRL+ALT+0", "CTRL+ALT+9"})
    EXPECT_TRUE(KeyBindingTable::isBindableKey(key)) << key;
  for (const char* key : {"F5", "f4", "SHIFT+F4", "CTRL+ALT+PLUS", "CTRL+0", "", "F4 "})
    EXPECT_FALSE(KeyBindingTable::isBindableKey(key)) << key;
}

TEST(KeyBindingTable, LoadsBindingsAndSkipsEmptyLines) {
  KeyBindingTable table;
  ASSERT_TRUE(table.loadText("KALVENOR_KEYMAP_V1\nF7\tLINE\n\nCTRL+ALT+3\tCIRCLE"));
  EXPECT_EQ(table.bindings(), (Bindings{{"CTRL+ALT+3", "CIRCLE"}, {"F7", "LINE"}}));
  EXPECT_EQ(table.find("F7"), "LINE");
  EXPECT_EQ(table.find("F4"), "");
  // The header alone is an empty keymap.
  ASSERT_TRUE(table.loadText("KALVENOR_KEYMAP_V1\n"));
  EXPECT_TRUE(table.bindings().empty());
}

TEST(KeyBindingTable, RefusedFilesLeaveTheBindingsAsTheyWere) {
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"empty file", "", "Invalid keymap version"},
      {"CRLF header", "KALVENOR_KEYMAP_V1\r\nF4\tLINE\r\n", "Invalid keymap version"},
      {"other version", "KALVENOR_KEYMAP_V2\n", "Invalid keymap version"},
      {"carriage return", "KALVENOR_KEYMAP_V1\nF4\tLINE\r\n", "Invalid keymap entry"},
      {"121-byte line", "KALVENOR_KEYMAP_V1\nF4\t" + std::string(118, 'A') + "\n",
       "Invalid keymap entry"},
      {"no tab", "KALVENOR_KEYMAP_V1\nF4 LINE\n", "Malformed keymap entry"},
      {"two tabs", "KALVENOR_KEYMAP_V1\nF4\tLINE\tX\n", "Malformed keymap entry"},
      {"key bound twice", "KALVENOR_KEYMAP_V1\nF4\tLINE\nF4\tCIRCLE\n",
       "Unsupported or duplicate key binding"},
      {"unbindable key", "KALVENOR_KEYMAP_V1\nF5\tLINE\n", "Unsupported or duplicate key binding"},
      {"window command", "KALVENOR_KEYMAP_V1\nF4\tSAVE\n", "Unsupported or duplicate key binding"},
      {"alias", "KALVENOR_KEYMAP_V1\nF4\tL\n", "Unsupported or duplicate key binding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyBindingTable table;
    ASSERT_TRUE(table.loadText("KALVENOR_KEYMAP_V1\nF12\tMOVE\n"));
    std::string reason;
    EXPECT_FALSE(table.loadText(c.text, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(table.bindings(), (Bindings{{"F12", "MOVE"}}));
  }
  // A line of exactly 120 bytes passes the length check and fails only on its command.
  KeyBindingTable table;
  std::string reason;
  EXPECT_FALSE(table.loadText("KALVENOR_KEYMAP_V1\nF4\t" + std::string(117, 'A') + "\n", &reason));
  EXPECT_EQ(reason, "Unsupported or duplicate key binding");
}

TEST(KeyBindingTable, AMissingFileLoadsAsNoChangeAndAFolderIsRefused) {
  test::TempDir folder;
  KeyBindingTable table;
  ASSERT_TRUE(table.loadText("KALVENOR_KEYMAP_V1\nF4\tLINE\n"));
  EXPECT_TRUE(table.load(folder / "custom_keys.tsv"));
  EXPECT_EQ(table.find("F4"), "LINE");

  std::string reason;
  EXPECT_FALSE(table.load(folder.path(), &reason));
  EXPECT_EQ(reason, "Could not open keymap");

  std::ofstream(folder / "custom_keys.tsv", std::ios::binary) << "KALVENOR_KEYMAP_V1\nF7\tARC\n";
  EXPECT_TRUE(table.load(folder / "custom_keys.tsv"));
  EXPECT_EQ(table.bindings(), (Bindings{{"F7", "ARC"}}));

  std::ofstream(folder / "big.tsv", std::ios::binary) << "KALVENOR_KEYMAP_V1\n"
                                                      << std::string(kMaxKeymapFileBytes, '\n');
  EXPECT_FALSE(table.load(folder / "big.tsv", &reason));
  EXPECT_EQ(reason, "Keymap read failed");
}

TEST(FormatKeyName, NamesChordsWithTheirModifiersInFixedOrder) {
  const struct {
    std::uint32_t key;
    bool ctrl, alt, shift;
    const char* name;
  } cases[] = {
      {115, false, false, false, "F4"},
      {135, false, false, false, "F24"},
      {'5', true, true, false, "CTRL+ALT+5"},
      {115, false, false, true, "SHIFT+F4"},
      {'Q', true, true, true, "CTRL+ALT+SHIFT+Q"},
      {189, true, false, false, "CTRL+MINUS"},
      {187, false, true, false, "ALT+PLUS"},
      {9, false, false, false, "TAB"},
      {13, false, false, false, "ENTER"},
      {32, false, false, false, "SPACE"},
      {46, false, false, false, "DELETE"},
      {16, true, false, false, ""},  // Shift itself
      {17, true, false, false, ""},
      {18, false, true, false, ""},
      {165, false, true, false, ""},
      {27, false, false, false, ""},  // Escape has no name
      {136, false, false, false, ""},
      {0x6B, false, true, false, ""},  // keypad plus
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatKeyName(c.key, c.ctrl, c.alt, c.shift), c.name) << c.key;
}

}  // namespace
}  // namespace kv
