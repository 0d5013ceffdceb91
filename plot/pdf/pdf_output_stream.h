// The staged PDF file being written: a buffered descriptor that knows its exact byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/fs/file_descriptor.h"

namespace kv {

// The largest offset that fits the ten digits of a classic cross-reference entry.
inline constexpr std::uint64_t kMaxPdfXrefOffset = 9'999'999'999ull;

class PdfOutputStream {
 public:
  explicit PdfOutputStream(platform::FileDescriptor file);
  PdfOutputStream(const PdfOutputStream&) = delete;
  PdfOutputStream& operator=(const PdfOutputStream&) = delete;

  // Appends bytes; false once any write to the file has failed (the failure is sticky).
  bool write(const void* data, std::size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }

  // Bytes handed to write() so far, i.e. the offset of the next byte in the file.
  std::uint64_t position() const { return position_; }
  bool failed() const { return failed_; }

  // Writes out the buffer without syncing; false once any write has failed.
  bool drainBuffer();
  // Writes out the buffer, gives the file the mode a new file gets under the umask (it was
  // staged owner-only), and flushes its data to stable storage.
  bool flush();
  // Closes the file; false when the system reports an error on close.
  bool close();

 private:
  platform::FileDescriptor file_;
  std::vector<char> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

// The current output position, checked before an object or the cross-reference starts there.
// Throws "PDF output seek failed" when the stream has failed, and "PDF exceeds classic xref
// address limit" beyond byte 9,999,999,999.
std::uint64_t pdfOutputOffset(const PdfOutputStream& stream);

}  // namespace kv
