/*
 * Gathers small writes in a buffer and counts the bytes accepted, so object offsets are known
 * without asking the file. A failed write sets a flag that is not cleared again. close() does not
 * drain the buffer, so flush() must come first.
 */
#include "plot/pdf/pdf_output_stream.h"

#include <cstring>
#include <stdexcept>

#include "platform/fs/exclusive_file.h"
#include "platform/fs/sync.h"

namespace kv {
namespace {

// Large enough that a page of small operators costs few system calls.
constexpr std::size_t kOutputBufferSize = 64 * 1024;

}  // namespace

PdfOutputStream::PdfOutputStream(platform::FileDescriptor file)
    : file_(std::move(file)), buffer_(kOutputBufferSize) {}

bool PdfOutputStream::drainBuffer() {
  if (buffered_ == 0) return !failed_;
  if (!failed_ && !platform::writeAll(file_.get(), buffer_.data(), buffered_)) failed_ = true;
  buffered_ = 0;
  return !failed_;
}

bool PdfOutputStream::write(const void* data, std::size_t size) {
  if (failed_) return false;
  // Counts bytes still in the buffer too; after a failure the count no longer matches the file,
  // which is why pdfOutputOffset tests failed() first.
  position_ += size;
  const auto* bytes = static_cast<const char*>(data);
  // A block of 64 KiB or more bypasses the buffer, which must be drained first to keep the bytes
  // in order.
  if (size >= buffer_.size()) {
    if (!drainBuffer()) return false;
    if (!platform::writeAll(file_.get(), bytes, size)) failed_ = true;
    return !failed_;
  }
  if (size > buffer_.size() - buffered_ && !drainBuffer()) return false;
  std::memcpy(buffer_.data() + buffered_, bytes, size);
  buffered_ += size;
  return true;
}

bool PdfOutputStream::flush() {
  if (!drainBuffer()) return false;
  if (!platform::applyDefaultFileMode(file_.get())) failed_ = true;
  if (!platform::syncDescriptor(file_.get())) failed_ = true;
  return !failed_;
}

bool PdfOutputStream::close() {
  return file_.close();
}

std::uint64_t pdfOutputOffset(const PdfOutputStream& stream) {
  if (stream.failed()) throw std::runtime_error("PDF output seek failed");
  const std::uint64_t offset = stream.position();
  if (offset > kMaxPdfXrefOffset)
    throw std::runtime_error("PDF exceeds classic xref address limit");
  return offset;
}

}  // namespace kv
