// The object table and object framing shared by everything that writes one PDF file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kv {

class PdfOutputStream;

class NativePdfWriter {
 public:
  // objectCount is the planned total (highest object number + 1); object 0 is the free head.
  NativePdfWriter(PdfOutputStream& out, std::uint32_t objectCount);

  PdfOutputStream& out() { return out_; }
  // Byte offsets by object number; 0 means not written yet.
  const std::vector<std::uint64_t>& offsets() const { return offsets_; }

  // Records where object n starts and writes "n 0 obj\n". Throws "duplicate/out-of-range PDF
  // object" for n outside 1..count-1 or an object started twice.
  void beginObject(std::uint32_t n);
  // A whole uncompressed stream object with /Length and the extra dictionary text.
  void writeStreamObject(std::uint32_t n, std::string_view extra, std::string_view data);
  // Writes text that belongs to the current object.
  void write(std::string_view text);

 private:
  PdfOutputStream& out_;
  std::vector<std::uint64_t> offsets_;
};

}  // namespace kv
