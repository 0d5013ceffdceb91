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

}  // namespace

struct PdfFlateEncoder::State {
  z_stream stream{};
  std::vector<unsigned char> input = std::vector<unsigned char>(kFlateBlockSize);
  std::vector<unsigned char> output = std::vector<unsigned char>(kFlateBlockSize);
  bool initialised = false;
};

PdfFlateEncoder::PdfFlateEncoder() : state_(std::make_unique<State>()) {
  if (deflateInit(&state_->stream, Z_DEFAULT_COMPRESSION) != Z_OK)
    throw std::runtime_error("PDF Flate encoder initialization failed");
  state_->initialised = true;
}

PdfFlateEncoder::~PdfFlateEncoder() {
  if (state_->initialised) deflateEnd(&state_->stream);
}

namespace {

// One zlib stream in progress: feeds blocks and drains the output block into the file.
class FlateRun {
 public:
  FlateRun(PdfOutputStream& out, PdfFlateEncoder::State& state) : out_(out), state_(state) {
    // A stream abandoned by an earlier failure must not leak into this one.
    if (deflateReset(&state_.stream) != Z_OK)
      throw std::runtime_error("PDF Flate encoder initialization failed");
    resetOutput();
  }

  // Feeds one memory block of at most kFlateBlockSize bytes with Z_NO_FLUSH.
  void deflateBytes(const unsigned char* data, std::size_t size) {
    if (size == 0) return;
    state_.stream.next_in = const_cast<Bytef*>(data);
    state_.stream.avail_in = static_cast<uInt>(size);
    for (;;) {
      run(Z_NO_FLUSH);
      const bool filled = state_.stream.avail_out == 0;
      drain();
      if (state_.stream.avail_in == 0 && !filled) return;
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
    const int result = deflate(&state_.stream, flush);
    // Z_BUF_ERROR only says that a call could make no progress, which happens when the
    // previous call filled the output block exactly; it is not a failure.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      throw std::runtime_error("PDF Flate encoding failed");
    return result;
  }

  void drain() {
    const std::size_t produced = kFlateBlockSize - state_.stream.avail_out;
    if (produced > 0) {
      if (!out_.write(state_.output.data(), produced))
        throw std::runtime_error("PDF stream write failed");
      written_ += produced;
    }
    resetOutput();
  }

  void resetOutput() {
    state_.stream.next_out = state_.output.data();
    state_.stream.avail_out = static_cast<uInt>(kFlateBlockSize);
  }

  PdfOutputStream& out_;
  PdfFlateEncoder::State& state_;
  std::uint64_t written_ = 0;
};

}  // namespace

std::uint64_t writeFlateStream(PdfOutputStream& out, PdfFlateEncoder& encoder,
                               const std::filesystem::path& spool, std::string_view prefix,
                               std::string_view suffix) {
  FlateRun run(out, *encoder.state_);
  std::ifstream in(spool, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("cannot open PDF resource spool");

  run.deflateText(prefix);
  std::vector<unsigned char>& block = encoder.state_->input;
  for (;;) {
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    if (in.bad()) throw std::runtime_error("PDF resource spool read error");
    const auto got = static_cast<std::size_t>(in.gcount());
    run.deflateBytes(block.data(), got);
    if (got < block.size()) break;
  }
  run.deflateText(suffix);
  run.finish();
  if (out.failed()) throw std::runtime_error("PDF content stream write failed");
  return run.written();
}

}  // namespace kv
