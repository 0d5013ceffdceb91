/*
 * Works out where autosaves live and what they are called. A drawing's path, or the session and
 * tab for an unsaved one, becomes a key text, which is hashed into a fixed-width folder name. The
 * file name is built separately from a cleaned base name and a local time stamp. A UTF-16
 * comparison orders names by code unit.
 */
#include "document_io/autosave/autosave_names.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <system_error>

#include "core/encoding/utf8.h"
#include "core/hash/fnv1a.h"
#include "platform/fs/owner_folder.h"
#include "platform/paths/user_folders.h"

namespace kv {
namespace {

constexpr std::size_t kMaxBaseNameUtf16Units = 100;
constexpr std::string_view kDrawingSuffixes[] = {".dwg", ".dxf", ".3dm", ".svg", ".pdf", ".ai"};
constexpr std::string_view kForbidden = "/\\:*?\"<>|";

std::size_t utf16Length(std::uint32_t codePoint) {
  return codePoint >= 0x10000 ? 2 : 1;
}

std::u16string utf16Key(std::string_view text) {
  std::u16string key;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Decoded decoded = decodeUtf8At(text, at);
    if (decoded.length == 0) {
      // A byte that does not decode becomes one unit of its own value, so malformed names still
      // compare consistently.
      key.push_back(static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (decoded.codePoint >= 0x10000) {
      // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and
      // 0xDE00.
      const std::uint32_t v = decoded.codePoint - 0x10000;
      key.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      key.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      key.push_back(static_cast<char16_t>(decoded.codePoint));
    }
    at += decoded.length;
  }
  return key;
}

std::string withoutDrawingSuffix(std::string name) {
  for (std::string_view suffix : kDrawingSuffixes) {
    // Case-sensitive, and only one suffix is removed: "plan.dxf.dwg" becomes "plan.dxf".
    if (name.ends_with(suffix)) {
      name.resize(name.size() - suffix.size());
      break;
    }
  }
  return name;
}

// Replaces what a file name must not hold and cuts at the last whole code point that fits.
std::string sanitizedName(std::string_view name) {
  std::string out;
  std::size_t units = 0;
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Decoded decoded = decodeUtf8At(name, at);
    // Testing the first byte is enough, since every forbidden character is ASCII and no byte of a
    // multi-byte sequence is.
    const bool replaced = decoded.length == 0 || decoded.codePoint < 32 ||
                          kForbidden.find(name[at]) != std::string_view::npos;
    const std::size_t cost = replaced ? 1 : utf16Length(decoded.codePoint);
    // A character needing two units is dropped whole when only one is left, so the result may end
    // at 99 units.
    if (units + cost > kMaxBaseNameUtf16Units) break;
    units += cost;
    if (replaced) {
      out.push_back('_');
      at += decoded.length == 0 ? 1 : decoded.length;
    } else {
      out.append(name.substr(at, decoded.length));
      at += decoded.length;
    }
  }
  return out;
}

}  // namespace

std::filesystem::path autoBackupDirectory() {
  const std::filesystem::path data = platform::userDataFolder();
  if (!data.empty()) return data / "AutoBackup";
  // The user id in the name keeps users apart in a shared temporary folder.
  return platform::temporaryFolder() / ("kalvenor-" + std::to_string(::geteuid())) / "autobackup";
}

bool ensureAutoBackupFolder(const std::filesystem::path& folder) {
  const std::filesystem::path parent = folder.parent_path();
  std::error_code ignored;
  // Errors are ignored here because the two checks below decide the outcome.
  std::filesystem::create_directories(parent.parent_path(), ignored);
  return platform::ensureUserFolder(parent) && platform::ensureOwnerOnlyFolder(folder);
}

std::string autosaveKeyText(const std::string& path, std::uint64_t sessionStartSeconds,
                            std::uint64_t tabId) {
  if (path.empty())
    return "session_" + std::to_string(sessionStartSeconds) + "_" + std::to_string(tabId);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return {};
  // Normalising makes "/a/x/../b.dwg" and "/a/b.dwg" share a key; links are not resolved. An empty
  // key means the absolute path could not be formed.
  return absolute.lexically_normal().string();
}

std::string autosaveKeyFolderName(std::string_view keyText) {
  std::array<char, 16> digits;
  digits.fill('0');
  const std::uint64_t hash = fnv1a64(keyText);
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, hash, 16);
  const std::size_t length = static_cast<std::size_t>(result.ptr - buffer);
  // to_chars writes no leading zeros, so the digits are right-aligned over the zero fill: 0x1a2b
  // becomes "0000000000001a2b". Sixteen hex digits hold any 64-bit hash.
  std::copy(buffer, result.ptr, digits.end() - static_cast<std::ptrdiff_t>(length));
  return std::string(digits.data(), digits.size());
}

std::string autosaveBaseName(const std::string& path, const std::string& displayName) {
  // A path loses its last extension whatever it is, but a display name only a known drawing
  // suffix, so "rev 1.2" stays whole.
  std::string name = !path.empty() ? std::filesystem::path(path).stem().string()
                                   : withoutDrawingSuffix(displayName);
  if (name.empty()) name = "Untitled";
  name = sanitizedName(name);
  if (name.empty() || name == "." || name == "..") name = "Untitled";
  return name;
}

std::string autosaveFileName(const std::string& baseName, std::time_t seconds) {
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) local = std::tm{};
  char stamp[32];
  // The stamp stops at minutes, so two saves of one base name within the same minute get the same
  // file name.
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M", &local);
  return baseName + "_" + std::string(stamp, length) + ".kvbin";
}

bool utf16Less(std::string_view a, std::string_view b) {
  // Differs from byte order above U+FFFF: U+1F600 starts with 0xD83D and sorts before U+FF5E,
  // though its UTF-8 bytes sort after.
  return utf16Key(a) < utf16Key(b);
}

}  // namespace kv
