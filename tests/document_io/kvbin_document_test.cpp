// Writing and reading whole documents through the native file.
#include <gtest/gtest.h>

#include <sstream>

#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

TEST(KvbinDocument, RoundTripReplacesTheFileParts) {
  KvbinParts parts = makeRichParts();
  Document source;
  source.store = parts.store;
  source.layers = parts.layers;
  source.blocks = parts.blocks;
  source.ltScale = parts.linetypeScale;
  source.celtScale = parts.entityLinetypeScale;
  source.solarHeights = parts.entitySolarHeights;
  source.blockSolarHeights = parts.blockSolarHeights;
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  writeKvbin(source, out);
  EXPECT_EQ(out.str(), writeImage(parts));

  Document target;
  target.textHeight = 7.0;  // not in the file: kept
  target.selectedEntities = {1};
  target.selectedEntitySet = {1};
  target.blockEditStack = {1};
  std::istringstream in(out.str(), std::ios::binary);
  EXPECT_TRUE(readKvbin(target, in));
  EXPECT_EQ(target.textHeight, 7.0);
  EXPECT_TRUE(target.selectedEntities.empty());
  EXPECT_TRUE(target.blockEditStack.empty());
  KvbinContent content;
  content.store = target.store;
  content.layers = target.layers;
  content.blocks = target.blocks;
  content.linetypeScale = target.ltScale;
  content.entityLinetypeScale = target.celtScale;
  content.entitySolarHeights = target.solarHeights;
  content.blockSolarHeights = target.blockSolarHeights;
  expectSameContent(parts, content);
}

TEST(KvbinDocument, FailedReadLeavesTheDocumentAsItWas) {
  KvbinParts parts = makeRichParts();
  std::string image = writeImage(parts);
  image[70] ^= 0x40;
  Document target;
  Vec2 p{1, 2};
  const std::uint64_t id = target.store.addPoint(p, EntityStyle{});
  target.ltScale = 4.0;
  std::istringstream in(image, std::ios::binary);
  EXPECT_THROW(readKvbin(target, in), std::runtime_error);
  EXPECT_TRUE(target.store.containsEntity(id));
  EXPECT_EQ(target.ltScale, 4.0);
}

}  // namespace
}  // namespace kv::test
