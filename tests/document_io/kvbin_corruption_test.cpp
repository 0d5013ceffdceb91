// Corrupted and hostile native files: header checks, limits on both sides, flipped bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

// Builds good native files in memory, changes one thing in each and checks that reading gives the
// expected message, or none where the change is harmless. An image is a 64-byte header followed by
// the payload; the small image with only layer 0 gives the fixed offsets used in the tables, and
// the rich one covers more kinds of record. Header edits are read as they are, because the CRC
// covers the payload alone. Payload edits aimed at a particular check are resealed first, so that
// the CRC cannot be what refuses them.
const char* const kUnsupported =
    "unsupported KVBIN06 header: v1.0.3 strict true-instancing/XREF provenance required";

// Default parts give the smallest image, with one layer and no entities or blocks. A change to the
// layer record or to the order of the tail moves the offsets used in the tests below.
std::string layerZeroImage() {
  KvbinParts parts;
  return writeImage(parts);
}

TEST(KvbinCorruption, FlippedPayloadBytesAreRefused) {
  KvbinParts parts = makeRichParts();
  for (const std::string& good : {writeImage(parts), writeFixedLayoutImage(parts)}) {
    // The low half of the word at offset 8 is the version, which tells in a failure message which
    // of the two layouts was being read.
    SCOPED_TRACE(loadU32(good, 8) & 0xFFFF);
    int crcMismatches = 0;
    // Every third byte keeps the test quick while touching every field of more than one byte.
    for (std::size_t offset = 64; offset < good.size(); offset += 3) {
      std::string bad = good;
      // A single flipped bit always changes a CRC, so a flip that no check on the records notices
      // still has to be caught at the end of the payload.
      bad[offset] = static_cast<char>(bad[offset] ^ 0x10);
      const std::string message = readError(bad);
      SCOPED_TRACE("offset " + std::to_string(offset) + ": " + message);
      EXPECT_FALSE(message.empty());
      if (message == "KVBIN06 CRC/payload mismatch") ++crcMismatches;
    }
    // Most bytes are plain values, which only the CRC can catch.
    EXPECT_GT(crcMismatches, static_cast<int>(good.size() / 6));
  }
}

TEST(KvbinCorruption, EveryFlippedLayerZeroPayloadByteIsRefused) {
  const std::string good = layerZeroImage();
  for (std::size_t offset = 64; offset < good.size(); ++offset) {
    std::string bad = good;
    bad[offset] = static_cast<char>(bad[offset] ^ 0x01);
    SCOPED_TRACE(offset);
    EXPECT_FALSE(readError(bad).empty());
  }
  // The colour and the two scale doubles are values no earlier check looks at.
  for (std::size_t offset : {76u, 77u, 113u, 120u, 121u, 128u}) {
    // Offsets 113 and 120 are the first and last byte of one double, 121 and 128 those of the
    // other, so both ends of each field are covered.
    SCOPED_TRACE(offset);
    std::string bad = good;
    bad[offset] = static_cast<char>(bad[offset] ^ 0x01);
    EXPECT_EQ(readError(bad), "KVBIN06 CRC/payload mismatch");
  }
}

TEST(KvbinCorruption, HeaderChecks) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint32_t value;
    const char* message;  // empty: the file still reads
  };
  // The word at offset 8 holds the header length in its upper half and the version in its lower
  // half. The counts come in pairs around a limit: 1000001 layers break the limit itself, while
  // 1000000 pass it and fail later, when the payload has no such records. The different messages
  // show on which side of the limit the reader stopped.
  const Case cases[] = {
      {"magic", 0, 0x4E49424C, "bad KVBIN06 header"},
      {"version 5", 8, (64u << 16) | 5u, kUnsupported},
      {"version 6", 8, (64u << 16) | 6u, ""},
      {"version 8", 8, (64u << 16) | 8u, kUnsupported},
      {"header length 60", 8, (60u << 16) | 7u, kUnsupported},
      {"feature bit 1 missing", 12, 1, kUnsupported},
      {"feature bit 0 missing", 12, 2, kUnsupported},
      {"extra feature bits", 12, 0xFF, ""},
      {"format stamp", 40, 20260916, kUnsupported},
      {"flags without 0x100", 44, 0x1FFB & ~0x100u, kUnsupported},
      {"flags without 0x10", 44, 0x1FFB & ~0x10u, kUnsupported},
      {"flags without 0x200", 44, 0x1FFB & ~0x200u, kUnsupported},
      {"reserved word", 60, 0xDEADBEEF, ""},
      {"layer count 0", 16, 0, "KVBIN06 safety limit exceeded"},
      {"layer count 1000001", 16, 1000001, "KVBIN06 safety limit exceeded"},
      {"layer count 1000000", 16, 1000000, "invalid KVBIN06 layer record length"},
      {"entity count 100000001", 20, 100000001, "KVBIN06 safety limit exceeded"},
      {"entity count 100000000", 20, 100000000, "invalid KVBIN06 packed entity record"},
      {"definition count 1000001", 28, 1000001, "KVBIN06 safety limit exceeded"},
      {"definition count 1000000", 28, 1000000, "invalid KVBIN06 block definition length"},
      {"component count 10000001", 32, 10000001, "KVBIN06 safety limit exceeded"},
      {"component count 10000000", 32, 10000000, "KVBIN06 component count mismatch"},
      {"instance count 10000001", 36, 10000001, "KVBIN06 safety limit exceeded"},
      {"instance count 10000000", 36, 10000000, "invalid KVBIN06 block instance length"},
      {"current layer 9", 24, 9, "invalid KVBIN06 layer table"},
  };
  const std::string good = layerZeroImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    // No reseal is needed here: the case with a changed reserved word still reads, although the
    // stored CRC is the old one.
    storeU32(bad, c.offset, c.value);
    EXPECT_EQ(readError(bad), c.message);
  }
}

// Each layout refuses more entities than its payload holds before reading a record's worth.
TEST(KvbinCorruption, AnEntityCountThePayloadCannotHoldIsRefusedInEitherLayout) {
  const struct {
    std::uint16_t version;
    const char* message;
  } cases[] = {
      {7, "invalid KVBIN06 packed entity record"},
      {6, "invalid KVBIN06 entity record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::string bad = layerZeroImage();
    storeU32(bad, 8, (64u << 16) | c.version);
    // The payload still has no entity records, so 100 is far below the general limit but more than
    // the bytes can hold.
    storeU32(bad, 20, 100);
    EXPECT_EQ(readError(bad), c.message);
  }
}

TEST(KvbinCorruption, PayloadLengthLimitAndShortStreams) {
  const std::string good = layerZeroImage();
  std::string huge = good;
  storeU32(huge, 48, 0);
  // This is the upper half of a 64-bit length: 16 * 2^32 = 2^36 bytes. The lower half is cleared
  // above so that the sum is exactly the limit.
  storeU32(huge, 52, 16);  // 64 GiB exactly: allowed, then the payload is short
  EXPECT_EQ(readError(huge), "KVBIN06 CRC/payload mismatch");
  storeU32(huge, 48, 1);  // one byte more
  EXPECT_EQ(readError(huge), "KVBIN06 safety limit exceeded");

  // 40 bytes end inside the header and 100 inside the payload, so both stages of reading meet the
  // end of the stream.
  EXPECT_EQ(readError(good.substr(0, 40)), "truncated binary input");
  EXPECT_EQ(readError(good.substr(0, 100)), "truncated binary input");
  std::string longer = good + "x";
  EXPECT_EQ(readError(longer), "");  // bytes after the payload are not the file's
  std::string padded = good + "xyz";
  // Resealing makes the three bytes part of the announced payload. The records end before them,
  // and what is left over is refused even though the CRC is right.
  resealImage(padded);
  EXPECT_EQ(readError(padded), "KVBIN06 CRC/payload mismatch");
}

TEST(KvbinCorruption, TailCountsBeyondTheirLimits) {
  // Offsets in the layer-0 image: linetype-scale count 129, solar counts 133/137, CAD source
  // count 141, draw-order count 145.
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint32_t value;
    const char* message;
  };
  // Each count is 0 in this image and nothing it could refer to exists, so 1 is already too many.
  // The fields are 4 bytes apart, from 129 to 165.
  const Case cases[] = {
      {"linetype scales", 129, 1, "KVBIN06 entity linetype-scale count exceeds entity count"},
      {"entity solar", 133, 1, "KVBIN06 solar height count invalid"},
      {"block solar", 137, 1, "KVBIN06 solar height count invalid"},
      {"cad sources", 141, 1, "CAD source count exceeds entity count"},
      {"draw order", 145, 1, "CAD block draw-order count exceeds limit"},
      {"component placement sources", 149, 1, "Placement source count overflow"},
      {"instance placement sources", 153, 1, "Placement source count overflow"},
      {"base heights", 157, 1, "Block elevation count overflow"},
      {"component matrices", 161, 1, "Source matrix count overflow"},
      {"instance matrices", 165, 1, "Source matrix count overflow"},
  };
  const std::string good = layerZeroImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    storeU32(bad, c.offset, c.value);
    resealImage(bad);
    EXPECT_EQ(readError(bad), c.message);
  }
}

TEST(KvbinCorruption, SolarHeightsOnBothSidesOfTheLimit) {
  KvbinParts parts;
  Vec2 p{0, 0};
  const std::uint64_t id = parts.store.addPoint(p, EntityStyle{});
  // 1e12 is the highest height accepted, so this image is the good side of the limit.
  parts.entitySolarHeights[id] = 1e12;
  std::string image = writeImage(parts);
  ASSERT_EQ(readImage(image).entitySolarHeights.at(id), 1e12);
  // The height is the last double before the CAD source count.
  const std::size_t heightAt = image.size() - 28 - 8;
  // Zero is refused as well as negative heights: the valid range is above 0 and up to 1e12.
  // 1.0000001e12 is just past the upper end.
  for (double bad : {0.0, 1.0000001e12, -1.0}) {
    SCOPED_TRACE(bad);
    std::string edited = image;
    std::memcpy(edited.data() + heightAt, &bad, 8);
    resealImage(edited);
    EXPECT_EQ(readError(edited), "KVBIN06 solar entity height invalid");
  }
}

}  // namespace
}  // namespace kv::test
