// Strict conversion of UTF-8 text to a path.
#include "core/path/utf8_path.h"

#include <stdexcept>
#include <system_error>

#include "core/encoding/utf8.h"
#include "platform/paths/windows_path.h"

namespace kv {

std::filesystem::path utf8ToPath(std::string_view text) {
  if (text.size() > kMaxUtf8PathBytes) throw std::invalid_argument("utf8ToPath: text too long");
  if (!isValidUtf8(text))
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "utf8ToPath");
  return std::filesystem::path(platform::joinRecordedPath(platform::splitRecordedPath(text)));
}

}  // namespace kv
