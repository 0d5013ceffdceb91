// The custom shortcut table: which keys may be bound, the keymap file's rules (exact messages,
// nothing half-loaded) and the chord names a key press is looked up by.
#include "commands/runtime/key_bindings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using Bindings = std::map<std::string, std::string>;

// The thirteen are F4, F7 and F12 plus CTRL+ALT with the digits 0 to 9. Names are compared
// exactly: lower case, another modifier or a trailing space makes a key unbindable.
TEST(KeyBindingTable, OnlyTheThirteenFixedKeysAreBindable) {
  for (const char* key : {"F4", "F7", "F12", "CTRL+ALT+0", "CTRL+ALT+9"})
    EXPECT_TRUE(KeyBindingTable::isBindableKey(key)) << key;
  for (const char* key : {"F5", "f4", "SHIFT+F4", "CTRL+ALT+PLUS", "CTRL+0", "", "F4 "})
    EXPECT_FALSE(KeyBindingTable::isBindableKey(key)) << key;
}

TEST(KeyBindingTable, LoadsBindingsAndSkipsEmptyLines) {
  KeyBindingTable table;
  // The last entry has no line end and still counts.
  ASSERT_TRUE(table.loadText("KALVENOR_KEYMAP_V1\nF7\tLINE\n\nCTRL+ALT+3\tCIRCLE"));
  // The map sorts by key, so the order of the lines in the file does not matter.
  EXPECT_EQ(table.bindings(), (Bindings{{"CTRL+ALT+3", "CIRCLE"}, {"F7", "LINE"}}));
  EXPECT_EQ(table.find("F7"), "LINE");
  // An unbound key gives an empty command, not an error.
  EXPECT_EQ(table.find("F4"), "");
  // The header alone is an empty keymap.
  ASSERT_TRUE(table.loadText("KALVENOR_KEYMAP_V1\n"));
  // Loading replaces the whole table; the two earlier bindings are not merged in.
  EXPECT_TRUE(table.bindings().empty());
}

TEST(KeyBindingTable, RefusedFilesLeaveTheBindingsAsTheyWere) {
  // Several texts hold a fault after a valid start. In "key bound twice" the first F4 line is good
  // by itself, yet it must not reach the table. The long line has 3 bytes for F4 and the tab plus
  // 118 letters, which makes 121.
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
    // A known binding is loaded first, so that both a cleared and a partly filled table would show
    // up after the refusal.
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
  // A keymap that does not exist is the normal state before the first binding is saved, so load
  // succeeds and keeps the table.
  EXPECT_TRUE(table.load(folder / "custom_keys.tsv"));
  EXPECT_EQ(table.find("F4"), "LINE");

  std::string reason;
  EXPECT_FALSE(table.load(folder.path(), &reason));
  EXPECT_EQ(reason, "Could not open keymap");

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(folder / "custom_keys.tsv", std::ios::binary) << "KALVENOR_KEYMAP_V1\nF7\tARC\n";
  EXPECT_TRUE(table.load(folder / "custom_keys.tsv"));
  EXPECT_EQ(table.bindings(), (Bindings{{"F7", "ARC"}}));

  // The header and empty lines alone would be a valid keymap, so the size is what gets this file
  // refused: it exceeds the limit by the 19 bytes of the header line.
  std::ofstream(folder / "big.tsv", std::ios::binary) << "KALVENOR_KEYMAP_V1\n"
                                                      << std::string(kMaxKeymapFileBytes, '\n');
  EXPECT_FALSE(table.load(folder / "big.tsv", &reason));
  EXPECT_EQ(reason, "Keymap read failed");
}

TEST(FormatKeyName, NamesChordsWithTheirModifiersInFixedOrder) {
  // Function keys count up from 112, so 115 is F4 and 135 is F24, while 136 lies past the end and
  // has no name. An empty name means the press cannot be looked up. Having a name does not make a
  // chord bindable: SHIFT+F4 is named here but isBindableKey refuses it.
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

TEST(KeyBindingTable, BindAndUnbindSaveTheFileAndKeepTheTableOnlyWhenSaved) {
  test::TempDir folder;
  // The settings folder does not exist yet; the first bind has to create it.
  const std::filesystem::path path = folder / "settings" / "custom_keys.tsv";
  KeyBindingTable table;
  ASSERT_TRUE(table.bind(path, "F4", "MOVE"));
  // Binding a key again is allowed here, while a file that lists a key twice is refused.
  ASSERT_TRUE(table.bind(path, "F4", "LINE"));  // replaces the key's binding
  ASSERT_TRUE(table.bind(path, "CTRL+ALT+2", "CIRCLE"));
  // The file is written in key order, so CTRL+ALT+2 comes before F4 although it was bound later.
  EXPECT_EQ(test::readFileBytes(path), "KALVENOR_KEYMAP_V1\nCTRL+ALT+2\tCIRCLE\nF4\tLINE\n");
  KeyBindingTable reloaded;
  ASSERT_TRUE(reloaded.load(path));
  EXPECT_EQ(reloaded.bindings(), table.bindings());

  ASSERT_TRUE(table.unbind(path, "CTRL+ALT+2"));
  EXPECT_EQ(test::readFileBytes(path), "KALVENOR_KEYMAP_V1\nF4\tLINE\n");
  // The distance between the iterators is the number of entries in the folder, and the keymap
  // itself accounts for the one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1);  // no staged or backup file stays behind
}

TEST(KeyBindingTable, RefusedBindingsNameTheirReasonAndChangeNothing) {
  test::TempDir folder;
  const std::filesystem::path path = folder / "custom_keys.tsv";
  KeyBindingTable table;
  ASSERT_TRUE(table.bind(path, "F7", "LINE"));
  // Each row breaks one rule: a key outside the bindable set, a command that is not a runtime
  // command, and a command name in lower case.
  const struct {
    const char* key;
    const char* command;
    const char* reason;
  } cases[] = {{"F5", "LINE", "Key is reserved or unavailable"},
               {"F4", "SAVE", "Only registered CAD runtime commands may be bound"},
               {"F4", "line", "Only registered CAD runtime commands may be bound"}};
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(table.bind(path, c.key, c.command, &reason)) << c.key;
    EXPECT_EQ(reason, c.reason);
  }
  std::string reason;
  // Unbinding looks just for an existing binding, so F5 is reported as not bound and not as
  // reserved.
  EXPECT_FALSE(table.unbind(path, "F5", &reason));
  EXPECT_EQ(reason, "Key is not bound");
  EXPECT_EQ(table.bindings(), (Bindings{{"F7", "LINE"}}));
  EXPECT_EQ(test::readFileBytes(path), "KALVENOR_KEYMAP_V1\nF7\tLINE\n");

  // A keymap that is a link is never written through: the file it names and the table stay.
  const std::filesystem::path linked = folder / "linked.tsv";
  // The link points at the valid keymap above, so a write that followed it would show up as a
  // changed file in the check below.
  std::filesystem::create_symlink(path, linked);
  EXPECT_FALSE(table.bind(linked, "F4", "LINE", &reason));
  EXPECT_EQ(reason, "Cannot write keymap");
  EXPECT_EQ(table.bindings(), (Bindings{{"F7", "LINE"}}));
  EXPECT_EQ(test::readFileBytes(path), "KALVENOR_KEYMAP_V1\nF7\tLINE\n");
  EXPECT_TRUE(std::filesystem::is_symlink(linked));

  // A folder that cannot be made: the table stays as it was.
  std::ofstream(folder / "file") << "x";
  // A regular file stands where the parent folder would have to be, so creating the folder fails
  // before anything is written.
  EXPECT_FALSE(table.bind(folder / "file" / "custom_keys.tsv", "F4", "LINE", &reason));
  EXPECT_EQ(reason, "Cannot create keymap directory");
  EXPECT_EQ(table.bindings(), (Bindings{{"F7", "LINE"}}));
}

TEST(KeyBindingTable, ListsSixteenLinesWithEveryKeyInItsOrder) {
  KeyBindingTable table;
  ASSERT_TRUE(table.loadText("KALVENOR_KEYMAP_V1\nF12\tCIRCLE\n"));
  const std::vector<std::string> lines = table.listText();
  // Three heading lines and one line for each of the thirteen bindable keys, bound or not.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "Custom shortcuts | unassigned slots do not override system keys");
  EXPECT_EQ(lines[1], "KEYBIND <KEY> <COMMAND>    KEYUNBIND <KEY>");
  EXPECT_EQ(lines[2], "KEYLIST    KEYRESET (restore defaults)");
  EXPECT_EQ(lines[3], "F4    (unassigned)");
  EXPECT_EQ(lines[5], "F12    CIRCLE");
  EXPECT_EQ(lines[15], "CTRL+ALT+9    (unassigned)");
}

}  // namespace
}  // namespace kv
