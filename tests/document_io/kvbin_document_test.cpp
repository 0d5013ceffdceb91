// Writing and reading whole documents through the native file.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "document/document.h"
#include "document/flatten_document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

// Takes whole documents through writeKvbin and readKvbin by way of a memory stream, and checks
// what a load replaces, what it leaves alone and how the loaded drawing looks. A load swaps in the
// store, layers, blocks, scales and solar heights from the file, clears the selection and the
// block edit stack, and keeps settings the file does not hold. A failed load throws and changes
// nothing that is checked here. The last test goes one step further and flattens the loaded
// document, since styles that depend on an insert show their result only there.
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
  // Offset 70 lies past the 64-byte header, so the reader has accepted the header and begun on the
  // payload when it fails.
  image[70] ^= 0x40;
  Document target;
  Vec2 p{1, 2};
  const std::uint64_t id = target.store.addPoint(p, EntityStyle{});
  target.ltScale = 4.0;
  std::istringstream in(image, std::ios::binary);
  // The two checks after this need the file to be read completely before any part of the document
  // is replaced; filling the document while reading would lose the point and the scale on a bad
  // file.
  EXPECT_THROW(readKvbin(target, in), std::runtime_error);
  EXPECT_TRUE(target.store.containsEntity(id));
  EXPECT_EQ(target.ltScale, 4.0);
}

// A block of two lines on layer "0", one by layer and one by block, placed by an insert on
// "Walls" in red: after a save and a load its content still shows on "Walls", the second line
// red, as the screen and the exports draw it.
TEST(KvbinDocument, LayerZeroAndByBlockContentFollowsItsInsertAfterALoad) {
  Document drawing;
  const std::uint32_t walls = *drawing.layers.ensureLayer("Walls");
  // A colour other than the red of the insert, so that a line taking its colour from the layer
  // cannot pass for one taking it from the insert.
  drawing.layers.setLayerColor(walls, 0x336699);
  EntityStyle byLayer;
  byLayer.flags |= kStyleNotShownAlone;
  EntityStyle byBlock = byLayer;
  byBlock.flags |= kStyleColorByBlock;
  Vec2 origin{0, 0};
  Vec2 right{10, 0};
  Vec2 up{0, 10};
  const std::uint64_t first = drawing.store.addLine(origin, right, byLayer);
  const std::uint64_t second = drawing.store.addLine(origin, up, byBlock);
  const std::uint32_t door = drawing.blocks.addDefinition("Door", "1", {0, 0});
  drawing.blocks.addComponent(door, first, "LINE", "2");
  drawing.blocks.addComponent(door, second, "LINE", "3");
  const std::uint64_t placed = drawing.blocks.addInstance(door, AffineFunction2D{}, 0, 0, "4");
  EntityStyle insert;
  // The insert is on "Walls" while its lines are on layer "0", so "Walls" in the result can only
  // come from the insert.
  insert.layerId = static_cast<std::int32_t>(walls);
  insert.color = 0xFF0000;
  // Plain assignment, not |=, drops the default flags, among them colour by layer; with that flag
  // set the red above would not count.
  insert.flags = kStyleLinetypeByLayer;
  drawing.blocks.findInstance(placed)->insertStyle = insert;

  std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
  writeKvbin(drawing, file);
  Document loaded;
  std::istringstream in(file.str(), std::ios::binary);
  ASSERT_TRUE(readKvbin(loaded, in));
  GeometryStore flat = flattenDocument(loaded);
  // Exactly two: the lines appear once through their insert, and their originals in the store are
  // not drawn a second time.
  ASSERT_EQ(flat.entityIds().size(), 2u);
  for (const std::uint64_t id : flat.entityIds()) {
    const std::optional<LineRecord> line = flat.findLine(id);
    ASSERT_TRUE(line.has_value());
    const EntityStyle style = flat.entityStyleOrDefault(id);
    EXPECT_EQ(style.layerId, static_cast<std::int32_t>(walls));
    // Both parts matter: a style can hold the number for red and still be drawn in the colour of
    // its layer.
    const bool red = (style.flags & kStyleColorByLayer) == 0 && style.color == 0xFF0000;
    // The insert does not move anything, so the end point still tells the lines apart. Comparing
    // two truth values checks both at once: the line to (0, 10) must be red and the line to (10,
    // 0) must not be.
    EXPECT_EQ(red, line->b == up);
  }
}

}  // namespace
}  // namespace kv::test
