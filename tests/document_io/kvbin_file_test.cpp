// Whole-file layout of the native drawing file: header fields, CRC, round trips and tails.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <sstream>

#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/kvbin_file.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

// Builds small and rich drawings, writes them as byte images in memory and checks both the bytes
// and what the reader makes of them. The fixture supplies the drawing and the write, read and
// compare steps. A test that edits payload bytes either reseals the image, so that the reader gets
// past the CRC, or leaves the CRC stale to force an error. Some tests write again after reading,
// since equal bytes also cover stored values that the field comparison does not look at.
TEST(KvbinFile, OnlyLayerZeroIsA169ByteFileWithTheHeaderAtItsOffsets) {
  KvbinParts parts;
  const std::string image = writeImage(parts);
  ASSERT_EQ(image.size(), 169u);
  EXPECT_EQ(image.substr(0, 8), std::string("KVBIN06\0", 8));
  EXPECT_EQ(loadU32(image, 8) & 0xFFFF, 7u);
  EXPECT_EQ(loadU32(image, 8) >> 16, 64u);
  EXPECT_EQ(loadU32(image, 12), 3u);
  EXPECT_EQ(loadU32(image, 16), 1u);  // layers
  EXPECT_EQ(loadU32(image, 20), 0u);  // entities
  EXPECT_EQ(loadU32(image, 24), 0u);  // current layer
  EXPECT_EQ(loadU32(image, 28), 0u);
  EXPECT_EQ(loadU32(image, 32), 0u);
  EXPECT_EQ(loadU32(image, 36), 0u);
  EXPECT_EQ(loadU32(image, 40), 20260915u);
  EXPECT_EQ(loadU32(image, 44), 0x1FFBu);
  EXPECT_EQ(loadU64(image, 48), 105u);
  const auto* payload = reinterpret_cast<const Bytef*>(image.data() + 64);
  EXPECT_EQ(loadU32(image, 56), static_cast<std::uint32_t>(crc32(0L, payload, 105)));
  EXPECT_EQ(loadU32(image, 60), 0u);
  // The length field leaves out its own four bytes, so the record ends at 64 + 4 + 45 = 113, where
  // the scales begin. Two doubles and ten 32-bit counts then give 113 + 16 + 40 = 169.
  EXPECT_EQ(loadU32(image, 64), 45u);  // the layer record's length field
  // After the layer record: LTSCALE and CELTSCALE as 1.0, then ten zero counts.
  EXPECT_EQ(loadU64(image, 113), 0x3FF0000000000000ull);
  EXPECT_EQ(loadU64(image, 121), 0x3FF0000000000000ull);
  EXPECT_EQ(image.substr(129), std::string(40, '\0'));
}

TEST(KvbinFile, RichDrawingRoundTripsFieldByFieldAndWritesIdenticalBytesAgain) {
  KvbinParts parts = makeRichParts();
  const std::string first = writeImage(parts);
  KvbinContent content = readImage(first);
  expectSameContent(parts, content);

  // Moving out of the content is fine only here, after the field comparison has finished with it.
  KvbinParts again;
  again.store = std::move(content.store);
  again.layers = std::move(content.layers);
  again.blocks = std::move(content.blocks);
  again.linetypeScale = content.linetypeScale;
  again.entityLinetypeScale = content.entityLinetypeScale;
  again.entitySolarHeights = content.entitySolarHeights;
  again.blockSolarHeights = content.blockSolarHeights;
  EXPECT_EQ(writeImage(again), first);
}

// A file the fixed-record layout wrote reads field by field as the parts it held, and saves
// again as the parts do.
TEST(KvbinFile, FilesOfTheFixedRecordLayoutStillRead) {
  KvbinParts parts = makeRichParts();
  const std::string fixed = writeFixedLayoutImage(parts);
  ASSERT_EQ(loadU32(fixed, 8) & 0xFFFF, 6u);
  KvbinContent content = readImage(fixed);
  expectSameContent(parts, content);
  KvbinParts again = partsFrom(content);
  // Saving brings the drawing to the packed layout, so the result must equal the image written
  // from the parts directly, not the fixed-record image it was read from.
  EXPECT_EQ(writeImage(again), writeImage(parts));
}

TEST(KvbinFile, WritesAtTheStreamPositionAndReadsFromIt) {
  KvbinParts parts = makeRichParts();
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  out << "prefix";
  writeKvbinParts(out, parts.source());
  const std::string all = out.str();
  // The prefix is six bytes long. Equality with an image written at position 0 shows that nothing
  // stored depends on where the drawing starts in the stream.
  EXPECT_EQ(all.substr(6), writeImage(parts));
  std::istringstream in(all, std::ios::binary);
  in.seekg(6);
  KvbinContent content;
  readKvbinParts(in, content);
  expectSameContent(parts, content);
}

TEST(KvbinFile, DroppedAndKeptValuesOfTheTails) {
  KvbinParts parts = makeRichParts();
  const std::uint64_t line = parts.store.entityIds().front();
  const std::uint64_t other = parts.store.entityIds()[1];
  parts.entitySolarHeights[other] = 0.0;         // not a height
  parts.entitySolarHeights[other + 1] = 1.5e12;  // above the limit
  parts.entitySolarHeights[999999] = 5.0;        // no such entity
  parts.linetypeScale = std::nan("");
  parts.entityLinetypeScale = -2.0;
  EntityStyle nearOne = parts.store.entityStyleOrDefault(other);
  nearOne.linetypeScale = 1.00000005f;
  parts.store.setEntityStyle(other, nearOne);

  KvbinContent content = readImage(writeImage(parts));
  // The survivors are the two heights set by makeRichParts: 1e12 on the line and 12.0 on the
  // point. The three entries added above are dropped without an error.
  EXPECT_EQ(content.entitySolarHeights.size(), 2u);
  EXPECT_EQ(content.entitySolarHeights.at(line), 1e12);
  EXPECT_EQ(content.linetypeScale, 1.0);
  EXPECT_EQ(content.entityLinetypeScale, 1.0);
  EXPECT_EQ(content.store.entityStyleOrDefault(line).linetypeScale, 2.5f);
  EXPECT_EQ(content.store.entityStyleOrDefault(other).linetypeScale, 1.0f);
}

TEST(KvbinFile, AFileWithoutTheLinetypeScaleDoubleReadsAsOne) {
  KvbinParts parts;
  // A scale other than 1.0 goes in, so the 1.0 read below has to come from the reader's default
  // and not from the file.
  parts.linetypeScale = 3.0;
  std::string image = writeImage(parts);
  image.erase(113, 8);
  // Bit 0x20 announces the double just cut out, so it has to go as well: 0x1FFB becomes 0x1FDB.
  // With the bit left set, the reader would take the next eight bytes for the missing scale.
  storeU32(image, 44, 0x1FFB & ~0x20u);
  // Resealing comes after the cut, because the payload length drops from 105 to 97 and the CRC
  // changes with it.
  resealImage(image);
  const KvbinContent content = readImage(image);
  EXPECT_EQ(content.linetypeScale, 1.0);
  EXPECT_EQ(content.entityLinetypeScale, 1.0);
}

TEST(KvbinFile, HandleOnlyCadSourceRecordIsSeventeenBytes) {
  KvbinParts parts;
  Vec2 p{1, 1};
  const std::uint64_t id = parts.store.addPoint(p, EntityStyle{});
  const std::size_t bare = writeImage(parts).size();
  parts.store.setEntityHandle(id, 0x77);
  const std::string image = writeImage(parts);
  EXPECT_EQ(image.size(), bare + 17);
  EXPECT_EQ(readImage(image).store.entityHandle(id), 0x77u);
}

TEST(KvbinFile, FailedReadLeavesTheTargetUnchanged) {
  KvbinParts parts = makeRichParts();
  KvbinContent target = readImage(writeImage(parts));
  std::string bad = writeImage(parts);
  // One flipped bit in the payload, with no reseal, leaves the header's CRC out of step with the
  // bytes.
  bad[bad.size() - 1] ^= 0x01;
  std::istringstream in(bad, std::ios::binary);
  EXPECT_THROW(readKvbinParts(in, target), std::runtime_error);
  expectSameContent(parts, target);
}

}  // namespace
}  // namespace kv::test
