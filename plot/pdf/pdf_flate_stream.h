// Flate (zlib) compression of spool, image and alpha files straight into the PDF output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace kv {

class PdfOutputStream;

// One zlib deflate state (default level and window) with its 64 KiB input and output blocks,
// reset between the streams of a file instead of being built anew for each: a fresh state is
// a quarter megabyte that the allocator maps and unmaps every time, which cost more than the
// compression of a small page. deflateEnd runs on destruction, whatever happened.
class PdfFlateEncoder {
 public:
  // Throws "PDF Flate encoder initialization failed".
  PdfFlateEncoder();
  ~PdfFlateEncoder();
  PdfFlateEncoder(const PdfFlateEncoder&) = delete;
  PdfFlateEncoder& operator=(const PdfFlateEncoder&) = delete;

  struct State;

 private:
  friend std::uint64_t writeFlateStream(PdfOutputStream&, PdfFlateEncoder&,
                                        const std::filesystem::path&, std::string_view,
                                        std::string_view);
  std::unique_ptr<State> state_;
};

// Deflates prefix, the whole spool file and suffix as one zlib stream into out and returns the
// number of compressed bytes written. Memory stays bounded by the encoder's blocks whatever
// the size of the spool. Throws with the fixed message of the step that failed.
std::uint64_t writeFlateStream(PdfOutputStream& out, PdfFlateEncoder& encoder,
                               const std::filesystem::path& spool, std::string_view prefix,
                               std::string_view suffix);

}  // namespace kv
