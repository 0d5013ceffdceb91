// The custom shortcuts: runtime commands bound to a few fixed keys, read from the user's keymap
// file, and the names of key chords the keyboard handler looks them up by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr char kKeymapHeader[] = "KALVENOR_KEYMAP_V1";
inline constexpr char kKeymapFileName[] = "custom_keys.tsv";
// A line longer than this is not one the program wrote.
inline constexpr std::size_t kMaxKeymapLineBytes = 120;
// Thirteen bindings fill well under a kilobyte; the rest could only be blank lines.
inline constexpr std::size_t kMaxKeymapFileBytes = 64 * 1024;

class KeyBindingTable {
 public:
  // F4, F7, F12 and CTRL+ALT+0 to CTRL+ALT+9, byte for byte.
  static bool isBindableKey(std::string_view key);

  // Replaces the bindings by the file's; a missing file is success and changes nothing. On
  // failure the bindings stay as they were and error (when given) holds the reason.
  bool load(const std::filesystem::path& path, std::string* error = nullptr);
  // The same for the file's bytes.
  bool loadText(std::string_view text, std::string* error = nullptr);

  // Writes the header and one line per binding in key order through a staged sibling that
  // replaces the file once complete on disk; a failed save leaves the previous file in place.
  bool save(const std::filesystem::path& path, std::string* error = nullptr) const;
  // The checks of a new binding on a working copy; on success the copy maps key to command.
  static bool validate(KeyBindingTable& table, const std::string& key, const std::string& command,
                       std::string* error = nullptr);
  // KEYBIND and KEYUNBIND: the change is saved first and kept only when the save succeeded.
  bool bind(const std::filesystem::path& path, const std::string& key, const std::string& command,
            std::string* error = nullptr);
  bool unbind(const std::filesystem::path& path, const std::string& key,
              std::string* error = nullptr);
  void clear() { bindings_.clear(); }
  // The KEYLIST lines: three lines of help, then every bindable key with its command or
  // "(unassigned)".
  std::vector<std::string> listText() const;

  // The command bound to the chord name; empty when none.
  std::string find(std::string_view key) const;

  const std::map<std::string, std::string>& bindings() const { return bindings_; }

 private:
  std::map<std::string, std::string> bindings_;  // key name to command, in byte order
};

// The chord name of a key press: "CTRL+", "ALT+" and "SHIFT+" in that order before the key's
// name (TAB, ENTER, SPACE, DELETE, a digit or letter, F1 to F24, PLUS, MINUS). Empty for the
// modifier keys themselves and for keys without a name.
std::string formatKeyName(std::uint32_t virtualKey, bool ctrl, bool alt, bool shift);

}  // namespace kv
