// Splitting a DXF file into lines and group pairs under a file-size limit.
#include "dxf/internal/tokenizer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "dxf/dxf_numbers.h"
#include "dxf/internal/populated_resize.h"
#include "platform/compute/worker_pool.h"
#include "platform/fs/large_file_read.h"
#include "platform/sysinfo/host_facts.h"

namespace kv::dxf_internal {
namespace {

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

std::string_view dxfGroupValueText(std::int32_t code, std::string_view line) {
  if (!keepsBlanks(code)) return trimDxfLine(line);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

platform::FileBytes readDxfFileBytes(const std::filesystem::path& path, std::uint32_t readers) {
  platform::FileBytes bytes;
  switch (platform::readLargeRegularFile(path, static_cast<std::size_t>(kMaxDxfFileBytes), readers,
                                         &bytes)) {
    case platform::BoundedReadResult::kRead:
      return bytes;
    case platform::BoundedReadResult::kNotRegular:
      throw std::runtime_error(platform::notRegularFileMessage(path));
    case platform::BoundedReadResult::kTooLarge:
      throw std::runtime_error("canonical DXF exceeds the 2 GiB file size limit");
    case platform::BoundedReadResult::kCannotOpen:
    case platform::BoundedReadResult::kReadFailed:
      break;
  }
  throw std::runtime_error("cannot open canonical DXF");
}

namespace {

// Below this many bytes per worker, starting threads costs more than it saves.
constexpr std::size_t kMinBytesPerWorker = std::size_t{1} << 20;
constexpr std::size_t kMaxTokenizeWorkers = 64;
constexpr std::uint64_t kNoFailure = ~std::uint64_t{0};

// One worker's share: whole pairs from an even line on, and where they go in the output.
struct PairChunk {
  std::size_t begin = 0;  // byte offsets; begin starts a code line
  std::size_t end = 0;
  std::uint64_t lines = 0;                // complete or final lines in [begin, end)
  std::uint64_t firstPair = 0;            // index of the chunk's first pair among the file's pairs
  std::uint64_t failedPair = kNoFailure;  // first pair whose code line holds no number
};

std::uint64_t countLines(std::string_view data, const PairChunk& chunk) {
  const char* first = data.data() + chunk.begin;
  const char* last = data.data() + chunk.end;
  auto lines = static_cast<std::uint64_t>(std::count(first, last, '\n'));
  // Only the file's last line may lack its line feed, and it still counts.
  if (chunk.end == data.size() && chunk.end > chunk.begin && last[-1] != '\n') ++lines;
  return lines;
}

// Splits the data at line starts into about equal chunks, some of them empty when lines are long.
std::vector<PairChunk> splitAtLines(std::string_view data, std::size_t workers) {
  std::vector<PairChunk> chunks(workers);
  std::size_t at = 0;
  for (std::size_t k = 0; k < workers; ++k) {
    chunks[k].begin = at;
    at = data.size();
    const std::size_t nominal = std::max(chunks[k].begin, data.size() / workers * (k + 1));
    if (k + 1 < workers && nominal < data.size()) {
      if (const void* lf = std::memchr(data.data() + nominal, '\n', data.size() - nominal))
        at = static_cast<std::size_t>(static_cast<const char*>(lf) - data.data()) + 1;
    }
    chunks[k].end = at;
  }
  return chunks;
}

// Drops the chunks without lines, then moves each chunk start that falls on a value line one
// line on, so that every chunk holds whole pairs (the last may end on a code line).
void alignToPairs(std::string_view data, std::vector<PairChunk>& chunks) {
  std::erase_if(chunks, [](const PairChunk& chunk) { return chunk.lines == 0; });
  if (chunks.empty()) chunks.push_back({0, data.size(), 0});
  std::uint64_t linesBefore = 0;
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    PairChunk& chunk = chunks[k];
    if (linesBefore % 2 == 1) {
      // The chunk opens with the value line of the chunk before's last code line.
      const void* lf = std::memchr(data.data() + chunk.begin, '\n', chunk.end - chunk.begin);
      const std::size_t moved =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data.data()) + 1 : chunk.end;
      chunks[k - 1].end = moved;
      chunk.begin = moved;
      ++chunks[k - 1].lines;
      --chunk.lines;
      ++linesBefore;
    }
    linesBefore += chunk.lines;
  }
}

void tokenizeChunk(std::string_view data, PairChunk& chunk, DxfGroup* out) {
  LineReader reader(data.substr(chunk.begin, chunk.end - chunk.begin));
  std::string_view codeLine;
  std::string_view valueLine;
  for (std::uint64_t pair = 0; pair < chunk.lines / 2; ++pair) {
    reader.next(codeLine);
    reader.next(valueLine);
    const std::uint64_t pairIndex = chunk.firstPair + pair;
    if (pairIndex == 0 && codeLine.size() > 2 && codeLine.starts_with("\xEF\xBB\xBF"))
      codeLine.remove_prefix(3);
    // parseIntOr skips leading white space and ignores what follows the number, so the code
    // line needs no trimmed copy.
    const std::int32_t code = parseIntOr(codeLine, kNoGroupCode);
    if (code == kNoGroupCode) {
      chunk.failedPair = pairIndex;
      return;
    }
    out[pair] = {code, DxfValue::borrow(dxfGroupValueText(code, valueLine))};
  }
}

// The line of data that holds byte at, without its line feed.
std::string_view lineAround(std::string_view data, std::size_t at) {
  const std::size_t lineFeedBefore = at == 0 ? std::string_view::npos : data.rfind('\n', at - 1);
  const std::size_t begin = lineFeedBefore == std::string_view::npos ? 0 : lineFeedBefore + 1;
  const std::size_t end = std::min(data.find('\n', at), data.size());
  return data.substr(begin, end - begin);
}

// The length of the text up to and with the last "0" / "EOF" pair: what other programs leave
// after the end mark (blank lines, notes, a second copy cut short) is no part of the drawing.
// None when the text has no end mark.
std::optional<std::size_t> endMarkEnd(std::string_view data) {
  for (std::size_t at = data.rfind("EOF"); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : data.rfind("EOF", at - 1)) {
    const std::string_view line = lineAround(data, at);
    const std::size_t lineBegin = static_cast<std::size_t>(line.data() - data.data());
    if (trimDxfLine(line) != "EOF" || lineBegin == 0) continue;
    if (trimDxfLine(lineAround(data, lineBegin - 1)) != "0") continue;
    return std::min(lineBegin + line.size() + 1, data.size());
  }
  return std::nullopt;
}

// The text without a last line that is blank when the lines before it make whole pairs: the
// blank line a writer adds at the end of a file without an end mark is no code line.
std::string_view withoutBlankLastLine(std::string_view data, std::uint64_t lines) {
  if (lines % 2 == 0 || data.empty()) return data;
  const std::size_t lastLineFeed =
      data.back() == '\n' ? data.rfind('\n', data.size() - 2) : data.rfind('\n');
  if (lastLineFeed == std::string_view::npos) return data;
  if (!trimDxfLine(data.substr(lastLineFeed + 1)).empty()) return data;
  return data.substr(0, lastLineFeed + 1);
}

// The threads for a text of the size: the requested count, or for 0 the hardware thread count
// with at least kMinBytesPerWorker each; never more threads than bytes.
std::size_t tokenizeWorkers(std::size_t bytes, std::uint32_t requested) {
  std::size_t workers = requested;
  if (workers == 0) {
    workers = std::min<std::size_t>(platform::usableProcessorCount(), bytes / kMinBytesPerWorker);
  }
  return std::clamp<std::size_t>(std::min({workers, kMaxTokenizeWorkers, bytes}), 1,
                                 kMaxTokenizeWorkers);
}

}  // namespace

void tokenizeDxfPairs(std::string_view data, std::vector<DxfGroup>& out, std::uint32_t workers) {
  if (const std::optional<std::size_t> end = endMarkEnd(data)) {
    data = data.substr(0, *end);
  } else {
    data = withoutBlankLastLine(data, countLines(data, {0, data.size()}));
  }
  std::vector<PairChunk> chunks = splitAtLines(data, tokenizeWorkers(data.size(), workers));
  // The calling thread takes a chunk too; both passes share the pool's threads.
  platform::WorkerPool pool(static_cast<unsigned>(chunks.size() - 1));
  pool.run(chunks.size(), [&](std::uint64_t k) { chunks[k].lines = countLines(data, chunks[k]); });
  alignToPairs(data, chunks);
  std::uint64_t pairs = 0;
  std::uint64_t lines = 0;
  for (PairChunk& chunk : chunks) {
    chunk.firstPair = pairs;
    pairs += chunk.lines / 2;
    lines += chunk.lines;
  }
  const std::size_t first = out.size();
  resizeInPopulatedRoom(out, first + pairs, chunks.size(), pool);
  pool.run(chunks.size(), [&](std::uint64_t k) {
    tokenizeChunk(data, chunks[k], out.data() + first + chunks[k].firstPair);
  });
  std::uint64_t failedPair = kNoFailure;
  for (const PairChunk& chunk : chunks)
    failedPair = std::min(failedPair, chunk.failedPair);
  if (failedPair != kNoFailure)
    throw std::runtime_error("invalid DXF group code near line " +
                             std::to_string(2 * failedPair + 1));
  if (lines % 2 == 1) throw std::runtime_error("truncated DXF value line");
  if (pairs == 0) throw std::runtime_error("empty DXF");
}

}  // namespace kv::dxf_internal
