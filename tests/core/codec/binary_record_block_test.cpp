// The block mode of the binary record writer and reader: the same bytes, counts and CRC as the
// field-by-field mode, stream faults at flush, reads that never pass the payload, and a short
// stream failing at the same read with the same message.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"

namespace kv {
namespace {

// A mix of widths, a string that crosses small blocks and a run longer than any block here.
void writeSample(BinaryRecordWriter& writer) {
  writer.writeU8(0x11);
  writer.writeU16(0x2233);
  writer.writeU32(0x44556677u);
  writer.writeU64(0x8899AABBCCDDEEFFull);
  writer.writeString("a string across blocks");
  writer.writeBytes(std::string(100, 'z').data(), 100);
  writer.writeU32(0xCAFEF00Du);
}

void readSample(BinaryRecordReader& reader) {
  EXPECT_EQ(reader.readU8(), 0x11);
  EXPECT_EQ(reader.readU16(), 0x2233);
  EXPECT_EQ(reader.readU32(), 0x44556677u);
  EXPECT_EQ(reader.readU64(), 0x8899AABBCCDDEEFFull);
  EXPECT_EQ(reader.readString(64), "a string across blocks");
  std::string run(100, '\0');
  reader.readBytes(run.data(), run.size());
  EXPECT_EQ(run, std::string(100, 'z'));
  EXPECT_EQ(reader.readU32(), 0xCAFEF00Du);
}

std::string thrownMessage(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(BinaryRecordBlocks, WriterAndReaderMatchTheFieldByFieldMode) {
  std::ostringstream plainOut;
  std::uint32_t plainCrc = 0xFFFFFFFFu;
  BinaryRecordWriter plain{&plainOut, &plainCrc, 0};
  writeSample(plain);
  const std::string expected = plainOut.str();

  for (const std::size_t blockSize : {1u, 3u, 8u, 64u, 4096u}) {
    SCOPED_TRACE(blockSize);
    std::ostringstream out;
    std::uint32_t crc = 0xFFFFFFFFu;
    std::vector<char> block(blockSize);
    BinaryRecordWriter writer{&out, &crc, 0, block};
    writeSample(writer);
    EXPECT_EQ(writer.bytesWritten, expected.size());
    // Only whole blocks and runs too long for a block have reached the stream so far.
    EXPECT_EQ(out.str().size() + writer.staged, expected.size());
    writer.flush();
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(crc, plainCrc);

    // The payload is followed by bytes the reader must leave in the stream.
    std::istringstream in(expected + "tail");
    std::uint32_t readCrc = 0xFFFFFFFFu;
    std::vector<char> readBlock(blockSize);
    BinaryRecordReader reader{&in, expected.size(), &readCrc, 0, readBlock};
    readSample(reader);
    EXPECT_EQ(reader.remaining, 0u);
    EXPECT_EQ(reader.bytesRead, expected.size());
    EXPECT_EQ(readCrc, plainCrc);
    EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(expected.size()));
    EXPECT_EQ(thrownMessage([&] { reader.readU8(); }), "binary record exceeds declared payload");
  }
}

// Accepts a fixed number of bytes and then refuses more, as a full disk does.
class LimitedBlockBuffer : public std::streambuf {
 public:
  explicit LimitedBlockBuffer(std::size_t capacity) : capacity_(capacity) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (written_ >= capacity_) return traits_type::eof();
    ++written_;
    return c;
  }

 private:
  std::size_t capacity_;
  std::size_t written_ = 0;
};

TEST(BinaryRecordBlocks, AStreamFaultSurfacesWhenTheBlockIsPassedOn) {
  LimitedBlockBuffer buffer(6);
  std::ostream out(&buffer);
  std::uint32_t crc = 0xFFFFFFFFu;
  std::vector<char> block(16);
  BinaryRecordWriter writer{&out, &crc, 0, block};
  writer.writeU64(1);
  writer.writeU32(2);
  EXPECT_EQ(writer.bytesWritten, 12u);
  EXPECT_EQ(thrownMessage([&] { writer.flush(); }), "binary write failed");
  EXPECT_EQ(crc, 0xFFFFFFFFu);  // the CRC never saw the block that failed
}

// The stream holds 10 of the 100 declared bytes: both modes read the first two u32 and fail
// the third with the same message; a read beyond the payload is refused before the stream.
TEST(BinaryRecordBlocks, AShortStreamFailsAtTheSameRead) {
  const std::string bytes = "0123456789";
  for (const std::size_t blockSize : {0u, 4u, 64u}) {
    SCOPED_TRACE(blockSize);
    std::istringstream in(bytes);
    std::vector<char> block(blockSize);
    BinaryRecordReader reader{&in, 100, nullptr, 0, block};
    reader.readU32();
    reader.readU32();
    EXPECT_EQ(reader.bytesRead, 8u);
    EXPECT_EQ(thrownMessage([&] { reader.readBytes(nullptr, 101); }),
              "binary record exceeds declared payload");
    EXPECT_EQ(thrownMessage([&] { reader.readU32(); }), "truncated binary input");
    EXPECT_EQ(reader.bytesRead, 8u);
    EXPECT_EQ(reader.remaining, 92u);
  }
}

}  // namespace
}  // namespace kv
