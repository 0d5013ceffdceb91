/*
 * Ties an autosave to a small text marker holding a time and a byte count. The marker's path comes
 * from the autosave's path, and the format and parse functions are the two ends of the same text
 * form, wrapped by the write and read functions. The final check joins them: it tests the file's
 * type and place, reads its marker and compares the recorded size with the one on disk.
 */
#include "document_io/autosave/autosave_marker.h"

#include <fcntl.h>

#include <charconv>
#include <system_error>

#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"

namespace kv {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next whitespace-separated word of text from at on; empty at the end.
std::string_view nextWord(std::string_view text, std::size_t& at) {
  while (at < text.size() && isSpace(text[at]))
    ++at;
  const std::size_t start = at;
  while (at < text.size() && !isSpace(text[at]))
    ++at;
  return text.substr(start, at - start);
}

bool parseUnsigned(std::string_view word, std::uint64_t& value) {
  if (word.empty()) return false;
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be consumed, so "42x", "-5" and a number beyond 64 bits all fail.
  return result.ec == std::errc{} && result.ptr == word.data() + word.size();
}

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  // Looks at the path itself and not at a link's target; an error yields another type and so
  // false.
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

}  // namespace

std::filesystem::path autosaveMarkerPath(const std::filesystem::path& path) {
  std::filesystem::path marker = path;
  // Appends instead of replacing the extension: "plan.kvbin" gives "plan.kvbin.kvauto".
  marker += ".kvauto";
  return marker;
}

std::string formatAutosaveMarker(const AutosaveMarker& marker) {
  return "KVAB1 " + std::to_string(marker.seconds) + " " + std::to_string(marker.size) + "\n";
}

bool parseAutosaveMarker(std::string_view text, AutosaveMarker& marker) {
  std::size_t at = 0;
  if (nextWord(text, at) != "KVAB1") return false;
  // Filled separately so that a failed parse leaves the caller's marker untouched.
  AutosaveMarker read;
  if (!parseUnsigned(nextWord(text, at), read.seconds)) return false;
  if (!parseUnsigned(nextWord(text, at), read.size)) return false;
  marker = read;
  return true;
}

bool readAutosaveMarker(const std::filesystem::path& markerPath, AutosaveMarker& marker) {
  std::string bytes;
  if (platform::readRegularFileNoFollow(markerPath, kMaxAutosaveMarkerBytes, &bytes) !=
      platform::BoundedReadResult::kRead)
    return false;
  return parseAutosaveMarker(bytes, marker);
}

bool writeAutosaveMarker(const std::filesystem::path& markerPath, const AutosaveMarker& marker) {
  const std::string text = formatAutosaveMarker(marker);
  platform::FileDescriptor file(
      ::open(markerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  bool written = file.isOpen() && platform::writeAll(file.get(), text.data(), text.size());
  // Closing can report a late write error, so it counts towards success. It stands first in the
  // condition so that the file is closed even after a failed write.
  if (file.isOpen()) written = file.close() && written;
  if (!written) {
    std::error_code ignored;
    // Only a marker of ours can be here: a planted link made the open fail before anything.
    if (!platform::isSymbolicLink(markerPath)) std::filesystem::remove(markerPath, ignored);
  }
  return written;
}

bool isAutosaveCurrent(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (file.extension() != ".kvbin" || !isRegularFile(file)) return false;
  // Compares normalised path text without resolving links. For folder "/a/b", the file
  // "/a/b/../c.kvbin" becomes "../c.kvbin" and is refused by the loop below.
  const std::filesystem::path relative =
      file.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty()) return false;
  for (const auto& part : relative)
    if (part == "..") return false;
  AutosaveMarker marker;
  if (!readAutosaveMarker(autosaveMarkerPath(file), marker)) return false;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // The error is tested first because a failed file_size returns the largest value, not a real
  // size.
  return !error && marker.size == size;
}

}  // namespace kv
