// Splitting a DXF file into lines and group pairs under a file-size limit.
#include "dxf/internal/tokenizer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "dxf/dxf_numbers.h"

namespace kv::dxf_internal {
namespace {

// Read in pieces so that files whose size the system cannot tell are bounded too.
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;
// Group code that marks a code line which holds no number.
constexpr std::int32_t kNoGroupCode = -999999;

class LineReader {
 public:
  explicit LineReader(std::string_view data) : data_(data) {}

  // The next line without its LF; false when nothing is left (a last line without LF counts).
  bool next(std::string_view& line) {
    if (pos_ >= data_.size()) return false;
    const char* start = data_.data() + pos_;
    const void* lf = std::memchr(start, '\n', data_.size() - pos_);
    if (!lf) {
      line = data_.substr(pos_);
      pos_ = data_.size();
      return true;
    }
    const std::size_t length = static_cast<const char*>(lf) - start;
    line = data_.substr(pos_, length);
    pos_ += length + 1;
    return true;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

bool keepsBlanks(std::int32_t code) {
  return code == 1 || code == 3 || code == 1000;
}

}  // namespace

std::string readDxfFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open canonical DXF");
  std::error_code ec;
  const std::uintmax_t hint = std::filesystem::file_size(path, ec);
  if (!ec && hint > kMaxDxfFileBytes)
    throw std::runtime_error("canonical DXF exceeds the 2 GiB file size limit");
  std::string bytes;
  // Room for one chunk past the reported size, so the last read does not regrow the buffer.
  if (!ec) bytes.reserve(static_cast<std::size_t>(hint) + kReadChunkBytes);
  std::size_t used = 0;
  while (true) {
    // Never ask for more than one byte past the limit: that byte proves the file too large.
    const std::size_t room = std::min<std::size_t>(kReadChunkBytes, kMaxDxfFileBytes + 1 - used);
    bytes.resize(used + room);
    in.read(bytes.data() + used, static_cast<std::streamsize>(room));
    const auto got = static_cast<std::size_t>(in.gcount());
    used += got;
    if (used > kMaxDxfFileBytes)
      throw std::runtime_error("canonical DXF exceeds the 2 GiB file size limit");
    if (got < room) break;
  }
  bytes.resize(used);
  if (in.bad()) throw std::runtime_error("cannot open canonical DXF");
  return bytes;
}

void tokenizeDxfPairs(std::string_view data, std::vector<DxfGroup>& out) {
  const std::size_t lineFeeds =
      static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
  out.reserve(out.size() + lineFeeds / 2 + 1);
  LineReader reader(data);
  std::string_view codeLine;
  std::string_view valueLine;
  std::uint64_t pairIndex = 0;
  while (reader.next(codeLine)) {
    if (!reader.next(valueLine)) throw std::runtime_error("truncated DXF value line");
    if (pairIndex == 0 && codeLine.size() > 2 && codeLine.starts_with("\xEF\xBB\xBF"))
      codeLine.remove_prefix(3);
    // parseIntOr skips leading white space and ignores what follows the number, so the code
    // line needs no trimmed copy.
    const std::int32_t code = parseIntOr(codeLine, kNoGroupCode);
    if (code == kNoGroupCode)
      throw std::runtime_error("invalid DXF group code near line " +
                               std::to_string(2 * pairIndex + 1));
    if (keepsBlanks(code)) {
      if (valueLine.ends_with('\r')) valueLine.remove_suffix(1);
    } else {
      valueLine = trimDxfLine(valueLine);
    }
    out.push_back({code, DxfValue::borrow(valueLine)});
    ++pairIndex;
  }
  if (pairIndex == 0) throw std::runtime_error("empty DXF");
}

}  // namespace kv::dxf_internal
