#include "plot/pdf/pdf_flate_stream.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "plot/pdf/pdf_output_stream.h"

namespace kv {
namespace {

// Block size of the spool reads, of the slices of prefix and suffix, and of the compressed
// output drained to the file.
constexpr std::size_t kFlateBlockSize = 64 * 1024;

// The running deflate stream with its output block. deflateEnd runs on every path, thrown
// errors included.
class FlateEncoder {
 public:
  explicit FlateEncoder(PdfOutputStream& out) : out_(out), buffer_(kFlateBlockSize) {
    if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK)
      throw std::runtime_error("PDF Flate encoder initialization failed");
    resetOutput();
  }
  ~FlateEncoder() { deflateEnd(&stream_); }
  FlateEncoder(const FlateEncoder&) = delete;
  FlateEncoder& operator=(const FlateEncoder&) = delete;

  // Feeds one memory block of at most kFlateBlockSize bytes with Z_NO_FLUSH.
  void deflateBytes(const unsigned char* data, std::size_t size) {
    if (size == 0) return;
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      run(Z_NO_FLUSH);
      const bool filled = stream_.avail_out == 0;
      drain();
      if (stream_.avail_in == 0 && !filled) return;
    }
  }

  void deflateText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t done = 0; done < text.size(); done += kFlateBlockSize)
      deflateBytes(bytes + done, std::min(kFlateBlockSize, text.size() - done));
  }

  void finish() {
    for (;;) {
      const int result = run(Z_FINISH);
      drain();
      if (result == Z_STREAM_END) return;
    }
  }

  std::uint64_t written() const { return written_; }

 private:
  int run(int flush) {
    const int result = deflate(&stream_, flush);
    // Z_BUF_ERROR only says that a call could make no progress, which happens when the
    // previous call filled the output block exactly; it is not a failure.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      throw std::runtime_error("PDF Flate encoding failed");
    return result;
  }

  void drain() {
    const std::size_t produced = kFlateBlockSize - stream_.avail_out;
    if (produced > 0) {
      if (!out_.write(buffer_.data(), produced))
        throw std::runtime_error("PDF stream write failed");
      written_ += produced;
    }
    resetOutput();
  }

  void resetOutput() {
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(kFlateBlockSize);
  }

  PdfOutputStream& out_;
  z_stream stream_{};
  std::vector<unsigned char> buffer_;
  std::uint64_t written_ = 0;
};

}  // namespace

std::uint64_t writeFlateStream(PdfOutputStream& out, const std::filesystem::path& spool,
                               std::string_view prefix, std::string_view suffix) {
  FlateEncoder encoder(out);
  std::ifstream in(spool, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("cannot open PDF resource spool");

  encoder.deflateText(prefix);
  std::vector<unsigned char> block(kFlateBlockSize);
  for (;;) {
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    if (in.bad()) throw std::runtime_error("PDF resource spool read error");
    const auto got = static_cast<std::size_t>(in.gcount());
    encoder.deflateBytes(block.data(), got);
    if (got < block.size()) break;
  }
  encoder.deflateText(suffix);
  encoder.finish();
  if (out.failed()) throw std::runtime_error("PDF content stream write failed");
  return encoder.written();
}

}  // namespace kv
