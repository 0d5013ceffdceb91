// A native file larger than the writer's and reader's staging blocks: it round trips, a flipped
// byte deep in the payload is caught by the CRC taken block by block, and a file cut in the
// middle of a block fails as a short file; a ring of nested inserts is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document_io/kvbin/kvbin_layout.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv {
namespace {

// 20,000 lines and 2,000 notes of 400 characters after the rich drawing: several staging blocks
// of payload.
constexpr int kExtraLines = 20000;
constexpr int kExtraNotes = 2000;
constexpr int kMarkedNote = 1500;

TEST(KvbinBlocks, APayloadOfManyBlocksRoundTripsAndIsChecked) {
  test::KvbinParts parts = test::makeRichParts();
  for (int i = 0; i < kExtraLines; ++i) {
    Vec2 a{1000.25 + i, -500.5 - i};
    Vec2 b{a.x + 3.0, a.y + 4.0};
    parts.store.addLine(a, b, {});
  }
  const std::string marked = "marked note " + std::string(388, 'm');
  for (int i = 0; i < kExtraNotes; ++i) {
    Vec2 at{2.5 * i, 7.0};
    std::string note = i == kMarkedNote ? marked : "note " + std::to_string(i);
    note.resize(marked.size(), '.');
    parts.store.addText(at, note, 2.5, 0.0, {}, "txt.shx", 0, 0.0, 1.0);
  }
  const std::string image = test::writeImage(parts);
  ASSERT_GT(image.size(), 4 * kKvbinStagingBlockBytes);
  KvbinContent content = test::readImage(image);
  test::expectSameContent(parts, content);

  // A letter of the marked note changes the note only: the record still reads, only the CRC can
  // tell.
  const std::size_t at = image.find(marked);
  ASSERT_NE(at, std::string::npos);
  ASSERT_GT(at, 2 * kKvbinStagingBlockBytes);
  std::string flipped = image;
  flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
  EXPECT_EQ(test::readError(flipped), "KVBIN06 CRC/payload mismatch");

  EXPECT_EQ(test::readError(image.substr(0, 3 * kKvbinStagingBlockBytes + 77)),
            "truncated binary input");
}

// Ids can be consistent while nested inserts close a ring, which every walk over the blocks
// would follow for ever: the reader refuses it and names the ring.
TEST(KvbinBlocks, ARingOfNestedInsertsIsRefusedAndNamed) {
  test::KvbinParts parts = test::makeRichParts();
  const std::uint32_t a = parts.blocks.addDefinition("RingA", "3A", {});
  const std::uint32_t b = parts.blocks.addDefinition("RingB", "3B", {});
  ASSERT_NE(parts.blocks.addNestedInsertUnchecked(a, b, {}, "3C"), 0u);
  ASSERT_NE(parts.blocks.addNestedInsertUnchecked(b, a, {}, "3D"), 0u);
  EXPECT_EQ(test::readError(test::writeImage(parts)),
            "invalid KVBIN06 true-instancing block graph: block reference cycle: RingA -> RingB "
            "-> RingA");
}

}  // namespace
}  // namespace kv
