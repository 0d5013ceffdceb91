// Binary record writer and reader: encodings, payload bounds, stream faults and the CRC.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "core/codec/crc32.h"
#include "core/codec/little_endian.h"
#include "core/geometry/aabb2.h"

namespace kv {
namespace {

// Returns the raw register without the final complement, because the writer and reader leave their
// running CRC in that form too.
std::uint32_t crcOf(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  crc32Update(crc, bytes.data(), bytes.size());
  return crc;
}

// Accepts a fixed number of bytes and then refuses more, as a full disk does.
class LimitedBuffer : public std::streambuf {
 public:
  // No put area is set up, so the stream buffer passes every character to overflow, where the
  // limit is enforced.
  explicit LimitedBuffer(std::size_t capacity) : capacity_(capacity) {}
  std::string written;

 protected:
  int_type overflow(int_type c) override {
    // An end-of-file argument carries no character to store, so it is answered with a success
    // value and does not count against the capacity.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    // Returning end-of-file is how a stream buffer reports a refused character. The output stream
    // then goes into a failed state, which the writer can detect.
    if (written.size() >= capacity_) return traits_type::eof();
    written.push_back(traits_type::to_char_type(c));
    return c;
  }

 private:
  std::size_t capacity_;
};

// Catches runtime errors alone. An exception of another type escapes and fails the test, so a
// wrong exception class cannot pass for a wrong message.
template <typename Fn>
std::string thrownMessage(Fn&& fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  // The marker differs from the messages the tests expect, so a call that wrongly succeeds shows
  // up as a failed comparison.
  return "(no exception)";
}

TEST(BinaryRecordWriter, WritesLittleEndianAndCounts) {
  std::ostringstream out;
  std::uint32_t crc = 0xFFFFFFFFu;
  BinaryRecordWriter writer{&out, &crc, 0};
  writer.writeU32(0x01020304u);
  // The explicit length matters in these literals: a string built from a plain literal would stop
  // at the first zero byte.
  EXPECT_EQ(out.str(), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(writer.bytesWritten, 4u);

  writer.writeU8(0xAB);
  writer.writeU16(0xBEEF);
  writer.writeU64(0x0102030405060708ull);
  writer.writeString("hi");
  writer.writeBytes("xyz", 3);
  // The pieces add up to 24 bytes: 4 for the u32, 1 and 2 for the small integers, 8 for the u64, 6
  // for a string as a four-byte count plus "hi", and 3 raw bytes that carry no count.
  const std::string expected = std::string("\x04\x03\x02\x01", 4) + "\xAB" + "\xEF\xBE" +
                               std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) +
                               std::string("\x02\0\0\0hi", 6) + "xyz";
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(writer.bytesWritten, expected.size());
  EXPECT_EQ(crc, crcOf(expected));
}

TEST(BinaryRecordWriter, StreamFailureLeavesCrcAndCountUntouched) {
  // Six bytes take the first u32 whole and leave room for two of the next four, so the second
  // write fails partway.
  LimitedBuffer buffer(6);
  std::ostream out(&buffer);
  std::uint32_t crc = 0xFFFFFFFFu;
  BinaryRecordWriter writer{&out, &crc, 0};
  writer.writeU32(7);
  // Taken after the successful write, so the comparison below shows that the failed one added
  // nothing to the CRC.
  const std::uint32_t crcBefore = crc;
  EXPECT_EQ(thrownMessage([&] { writer.writeU32(8); }), "binary write failed");
  EXPECT_EQ(writer.bytesWritten, 4u);
  EXPECT_EQ(crc, crcBefore);
}

TEST(BinaryRecordWriter, ZeroLengthWriteDoesNothingEvenOnAFailedStream) {
  std::ostringstream out;
  // The stream is already broken, so the empty write can succeed only by returning before it looks
  // at the stream. The one-byte write afterwards shows that the fault is still there.
  out.setstate(std::ios::badbit);
  BinaryRecordWriter writer{&out, nullptr, 0};
  EXPECT_NO_THROW(writer.writeBytes(nullptr, 0));
  EXPECT_EQ(writer.bytesWritten, 0u);
  EXPECT_EQ(thrownMessage([&] { writer.writeU8(1); }), "binary write failed");
}

TEST(BinaryRecordWriter, StringLimitIsSixteenMebibytesInclusive) {
  {
    std::ostringstream out;
    BinaryRecordWriter writer{&out, nullptr, 0};
    writer.writeString(std::string(kMaxBinaryStringBytes, 'a'));
    EXPECT_EQ(writer.bytesWritten, 4 + kMaxBinaryStringBytes);
    // The count is 16777216, or 0x01000000, whose low three bytes are zero and whose last byte is
    // 1.
    EXPECT_EQ(out.str().substr(0, 4), std::string("\0\0\x00\x01", 4));
  }
  {
    std::ostringstream out;
    std::uint32_t crc = 0xFFFFFFFFu;
    BinaryRecordWriter writer{&out, &crc, 0};
    // The length is checked before the count goes out. Otherwise four stray bytes would be in the
    // stream and in the CRC when the exception arrives.
    EXPECT_EQ(
        thrownMessage([&] { writer.writeString(std::string(kMaxBinaryStringBytes + 1, 'a')); }),
        "binary string too large");
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(writer.bytesWritten, 0u);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
  }
}

TEST(BinaryRecordReader, ReadsWhatTheWriterWroteWithTheSameCrc) {
  std::ostringstream out;
  std::uint32_t writeCrc = 0xFFFFFFFFu;
  BinaryRecordWriter writer{&out, &writeCrc, 0};
  writer.writeU8(0xFE);
  writer.writeU16(0x8001);
  writer.writeU32(0xDEADBEEFu);
  writer.writeU64(0x8000000000000001ull);
  // An empty string still takes four bytes for its count of zero, so it must be read back as a
  // field of its own.
  writer.writeString("");
  writer.writeString("caf\xC3\xA9");

  std::istringstream in(out.str());
  std::uint32_t readCrc = 0xFFFFFFFFu;
  // The declared payload is exactly what was written, 28 bytes here, so the reads below must use
  // it up with nothing left over.
  BinaryRecordReader reader{&in, writer.bytesWritten, &readCrc, 0};
  EXPECT_EQ(reader.readU8(), 0xFE);
  EXPECT_EQ(reader.readU16(), 0x8001);
  EXPECT_EQ(reader.readU32(), 0xDEADBEEFu);
  EXPECT_EQ(reader.readU64(), 0x8000000000000001ull);
  // The maximum is inclusive, so a count of 0 is allowed by a maximum of 0.
  EXPECT_EQ(reader.readString(0), "");
  // The limit counts bytes, not characters: the accented letter takes two, which makes this string
  // five bytes long.
  EXPECT_EQ(reader.readString(16), "caf\xC3\xA9");
  EXPECT_EQ(reader.remaining, 0u);
  EXPECT_EQ(reader.bytesRead, writer.bytesWritten);
  EXPECT_EQ(readCrc, writeCrc);
}

// Each case runs one read on a fresh reader and checks the exact message and what the failed
// read left behind.
TEST(BinaryRecordReader, RefusesWithExactMessages) {
  struct Case {
    const char* name;
    std::string bytes;
    // The declared payload is set apart from the real length of the bytes, so a case can run out
    // of either one first.
    std::uint64_t remaining;
    std::function<void(BinaryRecordReader&)> read;
    const char* message;
    std::uint64_t remainingAfter;
    std::uint64_t bytesReadAfter;
  };
  // In the string cases the count is already consumed when the refusal comes, so four bytes stay
  // counted: 15 becomes 11, 6 becomes 2 and 100 becomes 96. The count 0x00FFFFFF is 16777215, one
  // below the string maximum, so it passes that check and fails against the two payload bytes
  // left.
  const Case cases[] = {
      {"u32 beyond payload", "abcdef", 3, [](BinaryRecordReader& r) { r.readU32(); },
       "binary record exceeds declared payload", 3, 0},
      {"u64 beyond payload", "abcdefgh", 7, [](BinaryRecordReader& r) { r.readU64(); },
       "binary record exceeds declared payload", 7, 0},
      {"stream ends early", "ab", 100, [](BinaryRecordReader& r) { r.readU32(); },
       "truncated binary input", 100, 0},
      {"empty stream", "", 1, [](BinaryRecordReader& r) { r.readU8(); }, "truncated binary input",
       1, 0},
      {"string count above maximum", std::string("\x0B\0\0\0", 4) + std::string(11, 'x'), 15,
       [](BinaryRecordReader& r) { r.readString(10); }, "invalid binary string length", 11, 4},
      {"string count beyond payload", std::string("\xFF\xFF\xFF\0", 4) + "xy", 6,
       [](BinaryRecordReader& r) { r.readString(kMaxBinaryStringBytes); },
       "binary record exceeds declared payload", 2, 4},
      {"string bytes cut short", std::string("\x05\0\0\0", 4) + "abc", 100,
       [](BinaryRecordReader& r) { r.readString(10); }, "truncated binary input", 96, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.bytes);
    std::uint32_t crc = 0xFFFFFFFFu;
    BinaryRecordReader reader{&in, c.remaining, &crc, 0};
    EXPECT_EQ(thrownMessage([&] { c.read(reader); }), c.message);
    EXPECT_EQ(reader.remaining, c.remainingAfter);
    EXPECT_EQ(reader.bytesRead, c.bytesReadAfter);
    // The CRC must cover exactly the bytes counted as read. Where that is zero, this is the
    // untouched start value.
    EXPECT_EQ(crc, crcOf(c.bytes.substr(0, c.bytesReadAfter)));
  }
}

TEST(BinaryRecordReader, PayloadCheckComesBeforeTheStream) {
  std::istringstream in("abcdef");
  BinaryRecordReader reader{&in, 3, nullptr, 0};
  EXPECT_THROW(reader.readU32(), std::runtime_error);
  EXPECT_EQ(in.tellg(), 0);  // Nothing was taken from the stream.
  // A refused read leaves the reader usable: a smaller read that fits the payload continues from
  // the same position.
  EXPECT_EQ(reader.readU8(), 'a');
  EXPECT_EQ(reader.remaining, 2u);
}

TEST(BinaryRecordReader, ZeroLengthReadSucceedsWithNothingRemaining) {
  std::istringstream in("");
  BinaryRecordReader reader{&in, 0, nullptr, 0};
  // With no payload left, an empty stream and a null destination, a zero-length read must neither
  // fail nor touch any of them.
  EXPECT_NO_THROW(reader.readBytes(nullptr, 0));
  EXPECT_EQ(reader.bytesRead, 0u);
}

TEST(BinaryRecordReader, StringAtItsMaximumLeavesTheRestOfThePayload) {
  std::istringstream in(std::string("\x0A\0\0\0", 4) + "0123456789" + "++");
  // The payload is 16 bytes: 4 for the count, 10 for the text and 2 that belong to whatever is
  // read next.
  BinaryRecordReader reader{&in, 16, nullptr, 0};
  EXPECT_EQ(reader.readString(10), "0123456789");
  EXPECT_EQ(reader.remaining, 2u);
  EXPECT_EQ(reader.bytesRead, 14u);
}

TEST(BinaryRecordAabb2, RoundTripsBitForBit) {
  const Aabb2 boxes[] = {
      Aabb2::empty(), Aabb2{-0.0, 1.5, std::numeric_limits<double>::denorm_min(), 1e308},
      Aabb2{std::bit_cast<double>(0x7FF8000000000123ull), 0.0, 2.0, 3.0},  // NaN with payload
      Aabb2{5.0, 5.0, -5.0, -5.0},  // Inverted: no order check either way.
  };
  // The empty box survives with its infinities, and bit patterns survive whatever they hold.
  for (const Aabb2& box : boxes) {
    std::ostringstream out;
    BinaryRecordWriter writer{&out, nullptr, 0};
    writeAabb2(writer, box);
    // Stops the test on a mismatch, because the word loads below would otherwise run past the end
    // of a shorter string.
    ASSERT_EQ(writer.bytesWritten, 32u);
    const std::string bytes = out.str();
    const auto wordAt = [&](std::size_t at) {
      return loadU64Le(reinterpret_cast<const std::byte*>(bytes.data()) + at);
    };
    // The fixed layout is minimum x, minimum y, maximum x, maximum y in steps of eight bytes.
    // Checking the raw words as well as the round trip catches a writer and reader that swap
    // fields in the same way.
    EXPECT_EQ(wordAt(0), std::bit_cast<std::uint64_t>(box.minX));
    EXPECT_EQ(wordAt(8), std::bit_cast<std::uint64_t>(box.minY));
    EXPECT_EQ(wordAt(16), std::bit_cast<std::uint64_t>(box.maxX));
    EXPECT_EQ(wordAt(24), std::bit_cast<std::uint64_t>(box.maxY));
    std::istringstream in(out.str());
    BinaryRecordReader reader{&in, 32, nullptr, 0};
    const Aabb2 back = readAabb2(reader);
    // Compared as bits, because NaN never equals itself and -0.0 equals 0.0, so comparing doubles
    // would fail on the one and miss a lost sign on the other.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.minX), std::bit_cast<std::uint64_t>(box.minX));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.minY), std::bit_cast<std::uint64_t>(box.minY));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.maxX), std::bit_cast<std::uint64_t>(box.maxX));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.maxY), std::bit_cast<std::uint64_t>(box.maxY));
  }
}

}  // namespace
}  // namespace kv
