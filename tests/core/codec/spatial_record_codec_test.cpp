// Spatial record block: layout, checksum coverage, record checks and every refusal.
#include "core/codec/spatial_record_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec/crc32.h"
#include "core/codec/little_endian.h"

namespace kv {
namespace {

using Block = std::vector<std::byte>;

// A record that passes the checks: type 3, box (1, 2)-(4, 8), user fields filled.
Block goodRecord(std::uint32_t userId) {
  // The zero fill also sets bytes 56 to 63, which no store below touches. They are the reserved
  // word, and the record checks refuse a record where it is not zero.
  Block record(kSpatialRecordBytes, std::byte{0});
  storeU32Le(record.data() + 0, userId);
  storeU32Le(record.data() + 4, 3);
  storeU64Le(record.data() + 8, 0xA5A5A5A5A5A5A5A5ull);
  storeF64Le(record.data() + 16, 1.0);
  storeF64Le(record.data() + 24, 2.0);
  storeF64Le(record.data() + 32, 4.0);
  storeF64Le(record.data() + 40, 8.0);
  storeU64Le(record.data() + 48, 0x5A5A5A5A5A5A5A5Aull);
  return record;
}

Block recordsOf(std::initializer_list<Block> records) {
  Block all;
  for (const Block& r : records)
    all.insert(all.end(), r.begin(), r.end());
  return all;
}

// The record count comes from the byte size, so the input must hold whole records; a trailing part
// would be dropped by the division.
Block encodeToVector(const Block& records, SpatialRecordCodec::EncodeOptions options = {}) {
  const auto encoded =
      SpatialRecordCodec::encode(records.data(), records.size() / kSpatialRecordBytes, options);
  // The bytes are copied out so that tests can damage or resize the block freely. The copy need
  // not keep the 64-byte alignment of the encoder's own buffer.
  return Block(encoded.data.get(), encoded.data.get() + encoded.length);
}

// In order: the mode, whether the checksum is verified and whether the records are checked.
SpatialRecordCodec::DecodeOptions verifyAll() {
  return {1, 1, 1};
}

// Catches the runtime errors that decoding throws. The encoder reports bad arguments with other
// exception classes, which would pass through here.
std::string decodeFailure(const Block& block, SpatialRecordCodec::DecodeOptions options) {
  try {
    SpatialRecordCodec::decode(block.data(), block.size(), options);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(decoded)";
}

TEST(SpatialRecordCodec, HeaderLayout) {
  SpatialRecordCodec::EncodeOptions options;
  // Eight different bytes, so a wrong byte order or an overlapping field shows up when the key is
  // read back.
  options.key = 0x1122334455667788ull;
  options.value = 42;
  options.schemaStamp = 20260915;
  const auto encoded =
      SpatialRecordCodec::encode(recordsOf({goodRecord(1), goodRecord(2)}).data(), 2, options);
  // The length is one 64-byte header plus two 64-byte records. The test stops here on a mismatch,
  // since the reads below rely on that size.
  ASSERT_EQ(encoded.length, 64u + 128u);
  const std::byte* h = encoded.data.get();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(h) % 64, 0u);
  EXPECT_EQ(std::memcmp(h, "OSTRELINKVR1", 12), 0);
  EXPECT_EQ(loadU16Le(h + 12), 1u);
  EXPECT_EQ(loadU16Le(h + 14), 7u);
  EXPECT_EQ(loadU32Le(h + 16), 20260915u);
  EXPECT_EQ(loadU16Le(h + 20), 64u);
  EXPECT_EQ(loadU16Le(h + 22), 64u);
  EXPECT_EQ(loadU64Le(h + 24), 2u);
  EXPECT_EQ(loadU64Le(h + 32), 0x1122334455667788ull);
  EXPECT_EQ(loadU64Le(h + 40), 42u);
  EXPECT_EQ(loadU64Le(h + 48), 128u);
  // The CRC sits in the low half of an eight-byte field that is itself left out of the sum. The
  // upper half must stay zero, as the decoder refuses other values when it verifies.
  EXPECT_EQ(loadU64Le(h + 56), crc32c(h, h + 64, 128));
  EXPECT_EQ(loadU64Le(h + 56) >> 32, 0u);
  EXPECT_EQ(std::memcmp(h + 64, goodRecord(1).data(), 64), 0);
  EXPECT_EQ(std::memcmp(h + 128, goodRecord(2).data(), 64), 0);
}

TEST(SpatialRecordCodec, ChecksumIsStandardCrc32cOverHeaderThenPayload) {
  // With a header of nine check bytes padded out, the CRC must equal a plain CRC-32C of the
  // concatenation; the check value pins the algorithm itself.
  Block header(kSpatialChecksummedHeaderBytes, std::byte{0});
  std::memcpy(header.data(), "12345678", 8);
  const std::byte payload[] = {std::byte{'9'}};
  std::uint32_t crc = 0xFFFFFFFFu;
  // One register runs on from header to payload and is complemented once at the end, so the two
  // buffers need not be adjacent in memory.
  crc32cUpdate(crc, header.data(), header.size());
  crc32cUpdate(crc, payload, 1);
  EXPECT_EQ(crc32c(header.data(), payload, 1), ~crc);
  std::uint32_t check = 0xFFFFFFFFu;
  crc32cUpdate(check, "123456789", 9);
  EXPECT_EQ(~check, 0xE3069283u);
}

TEST(SpatialRecordCodec, RoundTripsInPlace) {
  const Block records = recordsOf({goodRecord(7), goodRecord(8), goodRecord(9)});
  const Block block = encodeToVector(records, {5, 6, 7, 1});
  // The view points into the block and copies nothing, so the block must outlive the view and stay
  // unresized while it is in use.
  const auto view = SpatialRecordCodec::decode(block.data(), block.size(), verifyAll());
  EXPECT_EQ(view.header, block.data());
  EXPECT_EQ(view.records, block.data() + 64);
  EXPECT_EQ(view.count, 3u);
  EXPECT_EQ(view.length, block.size());
  EXPECT_EQ(std::memcmp(view.records, records.data(), records.size()), 0);
}

TEST(SpatialRecordCodec, ZeroRecordsIsExactlyOneHeader) {
  // An empty vector may hand over a null data pointer, so the encoder must accept one when the
  // count is zero.
  const Block block = encodeToVector({});
  ASSERT_EQ(block.size(), 64u);
  const auto view = SpatialRecordCodec::decode(block.data(), block.size(), verifyAll());
  EXPECT_EQ(view.count, 0u);
}

TEST(SpatialRecordCodec, ModeZeroIsTakenAsOne) {
  const Block block = encodeToVector(goodRecord(1));
  EXPECT_EQ(SpatialRecordCodec::decode(block.data(), block.size(), {0, 1, 1}).mode, 1);
  // A mode other than zero is reported back unchanged.
  EXPECT_EQ(SpatialRecordCodec::decode(block.data(), block.size(), {3, 1, 1}).mode, 3);
}

TEST(SpatialRecordCodec, ChecksumCoversPayloadAndHeaderButNotItself) {
  const Block good = encodeToVector(recordsOf({goodRecord(1), goodRecord(2)}));
  struct Case {
    const char* name;
    std::size_t byte;
    std::byte flip;
    const char* message;
  };
  // Offsets count from the start of the block. Byte 64 + 70 is byte 6 of the second record, inside
  // its type word. Byte 60 is in the upper half of the checksum field at 56, which has a message
  // of its own because it is no part of the CRC.
  const Case cases[] = {
      {"payload bit", 64 + 70, std::byte{0x01}, "OSTRELIN spatial codec: checksum mismatch"},
      {"user byte of a record", 64 + 0, std::byte{0x80},
       "OSTRELIN spatial codec: checksum mismatch"},
      {"key field", 32, std::byte{0x01}, "OSTRELIN spatial codec: checksum mismatch"},
      {"schema stamp", 16, std::byte{0x01}, "OSTRELIN spatial codec: checksum mismatch"},
      {"value field", 47, std::byte{0x10}, "OSTRELIN spatial codec: checksum mismatch"},
      {"checksum upper half", 60, std::byte{0x01},
       "OSTRELIN spatial codec: invalid checksum field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block block = good;
    block[c.byte] ^= c.flip;
    // Record checks are off, so a damaged type word can be reported only through the checksum.
    EXPECT_EQ(decodeFailure(block, {1, 1, 0}), c.message);
    // With verification off the same damage goes unnoticed, even in the checksum field itself.
    EXPECT_EQ(decodeFailure(block, {1, 0, 0}), "(decoded)");
  }
}

TEST(SpatialRecordCodec, DecodeRefusesMalformedHeadersInOrder) {
  const Block good = encodeToVector(goodRecord(1));
  struct Case {
    const char* name;
    std::function<void(Block&)> damage;
    const char* message;
  };
  // None of these changes refreshes the checksum, yet the messages name the header field or
  // length, so those checks must come before the checksum. The first and last of the twelve
  // leading bytes fail differently: byte 0 as bad magic, byte 11 as an unsupported format.
  const Case cases[] = {
      {"empty", [](Block& b) { b.clear(); }, "OSTRELIN spatial codec: truncated header"},
      {"63 bytes", [](Block& b) { b.resize(63); }, "OSTRELIN spatial codec: truncated header"},
      {"magic", [](Block& b) { b[0] = std::byte{'X'}; }, "OSTRELIN spatial codec: bad magic"},
      {"format tag", [](Block& b) { b[11] = std::byte{'2'}; },
       "OSTRELIN spatial codec: unsupported format id"},
      {"version", [](Block& b) { storeU16Le(b.data() + 12, 2); },
       "OSTRELIN spatial codec: unsupported version"},
      {"wire flags", [](Block& b) { storeU16Le(b.data() + 14, 3); },
       "OSTRELIN spatial codec: unsupported wire flags"},
      {"header granule", [](Block& b) { storeU16Le(b.data() + 20, 32); },
       "OSTRELIN spatial codec: invalid granule size"},
      {"record granule", [](Block& b) { storeU16Le(b.data() + 22, 128); },
       "OSTRELIN spatial codec: invalid granule size"},
      {"payload length 63 for one record", [](Block& b) { storeU64Le(b.data() + 48, 63); },
       "OSTRELIN spatial codec: payload length mismatch"},
      {"count 2 with one record's payload", [](Block& b) { storeU64Le(b.data() + 24, 2); },
       "OSTRELIN spatial codec: payload length mismatch"},
      {"count whose payload wraps",
       [](Block& b) {
         // 2^58 records of 64 bytes make 2^64, which wraps to 0 and would agree with the stored
         // length of 0. The count therefore has to be bounded before it is multiplied.
         storeU64Le(b.data() + 24, 1ull << 58);
         storeU64Le(b.data() + 48, 0);
       },
       "OSTRELIN spatial codec: payload length mismatch"},
      {"largest count leaves no room for the header",
       [](Block& b) {
         // Count and payload length agree here, so the block gets past the payload check and must
         // be stopped when the header is added and compared with the real size.
         storeU64Le(b.data() + 24, kSpatialMaxDecodeRecords);
         storeU64Le(b.data() + 48, kSpatialMaxDecodeRecords * 64);
       },
       "OSTRELIN spatial codec: file length mismatch"},
      {"one byte too long", [](Block& b) { b.push_back(std::byte{0}); },
       "OSTRELIN spatial codec: file length mismatch"},
      {"one byte too short", [](Block& b) { b.pop_back(); },
       "OSTRELIN spatial codec: file length mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one case's damage out of the next.
    Block block = good;
    c.damage(block);
    EXPECT_EQ(decodeFailure(block, verifyAll()), c.message);
  }
}

TEST(SpatialRecordCodec, RecordChecksOnBothSides) {
  struct Case {
    const char* name;
    std::function<void(Block&)> change;
    bool valid;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The type limit is inclusive at 15. Equal bounds shrink the box to the point (4, 8) and stay
  // valid, since a minimum is refused only when it lies above its maximum.
  const Case cases[] = {
      {"type 15", [](Block& r) { storeU32Le(r.data() + 4, 15); }, true},
      {"type 16", [](Block& r) { storeU32Le(r.data() + 4, 16); }, false},
      {"NaN minimum x", [&](Block& r) { storeF64Le(r.data() + 16, nan); }, false},
      {"NaN maximum y", [&](Block& r) { storeF64Le(r.data() + 40, nan); }, false},
      {"infinite minimum y", [&](Block& r) { storeF64Le(r.data() + 24, -inf); }, false},
      {"infinite maximum x", [&](Block& r) { storeF64Le(r.data() + 32, inf); }, false},
      {"minimum x above maximum x", [](Block& r) { storeF64Le(r.data() + 16, 4.5); }, false},
      {"minimum y above maximum y", [](Block& r) { storeF64Le(r.data() + 24, 9.0); }, false},
      {"equal bounds",
       [](Block& r) {
         storeF64Le(r.data() + 16, 4.0);
         storeF64Le(r.data() + 24, 8.0);
       },
       true},
      {"reserved word set", [](Block& r) { r[63] = std::byte{1}; }, false},
      {"user fields anything",
       [](Block& r) {
         storeU32Le(r.data(), 0xFFFFFFFFu);
         storeU64Le(r.data() + 48, ~0ull);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block record = goodRecord(1);
    c.change(record);
    // The changed record comes second, so a check that looked at the first record alone would miss
    // it.
    const Block records = recordsOf({goodRecord(2), record});
    if (c.valid) {
      EXPECT_NO_THROW(encodeToVector(records, {0, 0, 0, 1}));
    } else {
      try {
        encodeToVector(records, {0, 0, 0, 1});
        // Reached only when the encoder did not throw; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "encoder accepted the record";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "OSTRELIN spatial codec: invalid spatial record");
      }
    }
    // Encode without checks, then let the decoder judge the same record.
    const Block block = encodeToVector(records, {0, 0, 0, 0});
    // The checksum was computed over the bad record and so matches. The refusal can then come only
    // from the record checks, with a different exception class and message from the encoder's.
    EXPECT_EQ(decodeFailure(block, verifyAll()),
              c.valid ? "(decoded)" : "OSTRELIN spatial codec: invalid record payload");
    // Switching the record checks off lets the same block through, so a caller who does that must
    // be ready for NaN or inverted boxes.
    EXPECT_EQ(decodeFailure(block, {1, 1, 0}), "(decoded)");
  }
}

TEST(SpatialRecordCodec, EncoderRefusesACountWhoseBlockCannotBeSized) {
  // Storage for a single record stands behind a huge count, so the encoder must refuse the count
  // before it reads any records.
  const std::byte record[64] = {};
  try {
    SpatialRecordCodec::encode(record, kSpatialMaxEncodeRecords + 1, {});
    ADD_FAILURE() << "encoder accepted the count";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "OSTRELIN spatial codec: too many records");
  }
}

}  // namespace
}  // namespace kv
