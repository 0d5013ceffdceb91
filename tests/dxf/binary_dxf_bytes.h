// Writing binary DXF bytes for the reader tests: group codes in one byte (255 and two bytes for a
// larger code) or two, values in the binary form of their type.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::test {

class BinaryDxfBytes {
 public:
  enum class Codes { kOneByte, kTwoByte };

  explicit BinaryDxfBytes(Codes codes) : codes_(codes) {}

  BinaryDxfBytes& code(int code) {
    if (codes_ == Codes::kTwoByte) {
      little(static_cast<std::uint16_t>(code), 2);
    } else if (code < 255) {
      bytes_ += static_cast<char>(code);
    } else {
      bytes_ += '\xFF';
      little(static_cast<std::uint16_t>(code), 2);
    }
    return *this;
  }
  BinaryDxfBytes& text(int group, std::string_view value) {
    code(group);
    bytes_ += value;
    bytes_ += '\0';
    return *this;
  }
  BinaryDxfBytes& real(int group, double value) {
    code(group);
    little(std::bit_cast<std::uint64_t>(value), 8);
    return *this;
  }
  BinaryDxfBytes& integer(int group, std::int64_t value, int width) {
    code(group);
    little(static_cast<std::uint64_t>(value), width);
    return *this;
  }
  BinaryDxfBytes& chunk(int group, std::string_view data) {
    code(group);
    bytes_ += static_cast<char>(data.size());
    bytes_ += data;
    return *this;
  }
  // Bytes as they are, such as a value cut short.
  BinaryDxfBytes& raw(std::string_view data) {
    bytes_ += data;
    return *this;
  }

  // The sentinel and the bytes written.
  std::string file() const { return std::string("AutoCAD Binary DXF\r\n\x1A\0", 22) + bytes_; }
  std::size_t size() const { return 22 + bytes_.size(); }

 private:
  void little(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
      bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }

  Codes codes_;
  std::string bytes_;
};

}  // namespace kv::test
