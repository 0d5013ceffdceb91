// Strict conversion between UTF-8 text and paths.
#include "core/path/utf8_path.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "core/encoding/utf8.h"
#include "platform/paths/windows_path.h"

namespace kv {

bool holdsNulByte(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

std::filesystem::path utf8ToPath(std::string_view text) {
  if (text.size() > kMaxUtf8PathBytes) throw std::invalid_argument("utf8ToPath: text too long");
  if (holdsNulByte(text)) throw std::invalid_argument(kNulInFileNameReason);
  if (!isValidUtf8(text))
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "utf8ToPath");
  return std::filesystem::path(platform::joinRecordedPath(platform::splitRecordedPath(text)));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  // Linux paths are bytes; they are text only when they happen to be UTF-8.
  const std::string& bytes = path.native();
  if (!isValidUtf8(bytes))
    throw std::system_error(EILSEQ, std::generic_category(), "path is not UTF-8");
  return bytes;
}

}  // namespace kv
