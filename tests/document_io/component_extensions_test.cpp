// Clip boundaries, attribute values, attribute tags and insert styles of block components in the
// optional component extension section of the native file.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "document_io/kvbin/component_extensions.h"
#include "document_io/kvbin/kvbin_file.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

// Byte offset of the section flags in the image. The component extension section is bit 13, or
// 0x2000, on top of the 0x1FFB that a drawing without it has.
constexpr std::size_t kSectionFlagsAt = 44;

// The walk gives read-only components, so the match is looked up again by id to get one that can
// be changed. An unknown handle gives null, which callers that dereference the result directly
// must rule out.
BlockComponent* componentByHandle(BlockTree& blocks, const std::string& handle) {
  for (const BlockDefinition& definition : blocks.definitions()) {
    for (const BlockComponent& component : definition.components) {
      if (component.handle == handle) return blocks.findComponent(component.componentId);
    }
  }
  return nullptr;
}

// The rich drawing with its nested-insert component clipped, inverted, and carrying attribute
// values, one of them marked invisible, and its line component naming an attribute tag.
KvbinParts componentParts() {
  KvbinParts parts = makeRichParts();
  BlockComponent* nested = componentByHandle(parts.blocks, "2C");
  // An L shape with six corners cannot be stored as a rectangle, so the clip must come back with
  // the general shape.
  const std::vector<Vec2> ell{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};
  nested->clip = makeClipStackEntry(true, true, ell, 1);
  AffineFunction2D offset;
  offset.tx = 0.5;
  nested->attributeValues = {{"ROOM", "Kitchen", 1, offset}, {"AREA", "", 0, {}}};
  nested->attributeValues[1].invisible = 1;
  componentByHandle(parts.blocks, "1B")->attributeTag = "ROOM";
  return parts;
}

// The pointers lead into the tree, so the list is good only as long as the tree is not changed.
std::vector<const BlockComponent*> componentsOf(const BlockTree& blocks) {
  std::vector<const BlockComponent*> list;
  for (const BlockDefinition& definition : blocks.definitions()) {
    for (const BlockComponent& component : definition.components)
      list.push_back(&component);
  }
  return list;
}

// The section is the last thing in the image, so its start is found by counting back from the end.
// The parts must be the ones the image was written from, or the size will not fit.
std::size_t sectionStart(KvbinParts& parts, const std::string& image) {
  return image.size() - kvbinComponentExtensionsSize(componentsOf(parts.blocks));
}

// Lowest byte first: 0x1FFB becomes FB 1F 00 00.
void appendExtensionU32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>(value >> (8 * i));
}

void appendU64(std::string& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes += static_cast<char>(value >> (8 * i));
}

TEST(ComponentExtensions, ClipsAndAttributesRoundTripFieldByFieldAndByteForByte) {
  KvbinParts parts = componentParts();
  const std::string image = writeImage(parts);
  EXPECT_EQ(loadU32(image, kSectionFlagsAt), 0x1FFBu | 0x2000u);
  KvbinContent content = readImage(image);
  expectSameContent(parts, content);
  const BlockComponent* nested = componentByHandle(content.blocks, "2C");
  ASSERT_NE(nested, nullptr);
  EXPECT_TRUE(nested->clip.isActive());
  EXPECT_EQ(nested->clip.shape, kXclipGeneral);

  // Writing the content just read must give the same bytes, which catches fields that the
  // comparison above does not look at.
  KvbinParts again = partsFrom(content);
  EXPECT_EQ(writeImage(again), image);
}

TEST(ComponentExtensions, DrawingsWithoutThemKeepTheirBytes) {
  KvbinParts empty;
  const std::string emptyImage = writeImage(empty);
  EXPECT_EQ(emptyImage.size(), 169u);
  EXPECT_EQ(loadU32(emptyImage, kSectionFlagsAt), 0x1FFBu);

  KvbinParts plain = makeRichParts();
  const std::string before = writeImage(plain);
  KvbinParts parts = componentParts();
  BlockComponent* nested = componentByHandle(parts.blocks, "2C");
  // An inactive clip without vertices, no attribute values and no tag leave nothing to store. The
  // section and its flag are then left out, and the image equals that of a drawing that never had
  // them.
  nested->clip = makeClipStackEntry(false, false, {}, 5);
  nested->attributeValues.clear();
  componentByHandle(parts.blocks, "1B")->attributeTag.clear();
  EXPECT_EQ(writeImage(parts), before);
}

TEST(ComponentExtensions, AReaderThatSkipsTheSectionRefusesTheFile) {
  KvbinParts parts = componentParts();
  const std::string image = writeImage(parts);
  std::string flipped = image;
  // Offset 20 is past the section count (4), the component id (8), the entry length (4) and the
  // "CMP1" tag (4), so this flips a bit in the first entry's clip state. The image is not
  // resealed, so the checksum has to catch it.
  flipped[sectionStart(parts, image) + 20] ^= 0x01;
  EXPECT_EQ(readError(flipped), "KVBIN06 CRC/payload mismatch");
  // A reader that knows nothing of bit 13 finds the section's bytes left over.
  std::string older = image;
  storeU32(older, kSectionFlagsAt, 0x1FFB);
  EXPECT_EQ(readError(older), "KVBIN06 CRC/payload mismatch");
}

// The image with its extension section replaced by the given bytes, resealed.
std::string withSection(KvbinParts& parts, const std::string& section) {
  // The parts must carry at least one extension, because the flag that announces the section comes
  // from this first write and is not set here.
  std::string image = writeImage(parts);
  image.resize(sectionStart(parts, image));
  image += section;
  // Without a new seal the reader would stop at the checksum and not reach the bytes under test.
  resealImage(image);
  return image;
}

// One entry: component id, length, and the body given.
std::string entry(std::uint64_t id, const std::string& body) {
  std::string bytes;
  appendU64(bytes, id);
  // The length covers the body alone, without the 12 bytes of id and length before it. The reader
  // uses it to step over a body that it does not know.
  appendExtensionU32(bytes, static_cast<std::uint32_t>(body.size()));
  return bytes + body;
}

// "CMP1", clip state/shape/inverted, the vertex list, attribute count and the tag string.
std::string cmp1(std::uint8_t state, std::uint32_t vertexCount, std::uint32_t attributeCount,
                 const std::string& tag) {
  std::string bytes = "CMP1";
  bytes += static_cast<char>(state);
  bytes += static_cast<char>(kXclipGeneral);
  bytes += '\0';
  bytes += '\0';
  appendExtensionU32(bytes, vertexCount);
  // At most 4096 vertices are really written, even when the count says more. A count of 4097 is
  // expected to fail on the limit, not on missing bytes.
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(vertexCount, 4096); ++i) {
    // The coordinates vary so that the vertices are not all one point: vertex 5 lies at x 1 and y
    // 4.
    appendU64(bytes, std::bit_cast<std::uint64_t>(static_cast<double>(i % 2)));
    appendU64(bytes, std::bit_cast<std::uint64_t>(static_cast<double>(i / 2 * (i % 3))));
  }
  // Just the count is written, without attribute data. A count above zero therefore has to end in
  // an error, either at the limit or where the data runs out.
  appendExtensionU32(bytes, attributeCount);
  appendExtensionU32(bytes, static_cast<std::uint32_t>(tag.size()));
  return bytes + tag;
}

std::string section(std::uint32_t count, const std::string& entries) {
  std::string bytes;
  appendExtensionU32(bytes, count);
  return bytes + entries;
}

TEST(ComponentExtensions, InsertStylesOfInstancesAndNestedInsertsRoundTrip) {
  KvbinParts parts = makeRichParts();
  EntityStyle red;
  red.layerId = 1;
  red.color = 0xFF0000;
  red.flags = kStyleLinetypeByLayer;
  red.linetypeScale = 0.5f;
  EntityStyle onWalls;
  onWalls.layerId = 1;
  BlockTree& blocks = parts.blocks;
  // The list of instances is read-only, so the one to change is looked up by its id.
  blocks.findInstance(blocks.instances().front().instanceId)->insertStyle = red;
  componentByHandle(blocks, "2C")->insertStyle = onWalls;
  const std::string image = writeImage(parts);
  EXPECT_EQ(loadU32(image, kSectionFlagsAt), 0x1FFBu | 0x2000u);
  KvbinContent content = readImage(image);
  expectSameContent(parts, content);
  EXPECT_EQ(componentByHandle(content.blocks, "2C")->insertStyle, onWalls);
  EXPECT_EQ(content.blocks.instances().front().insertStyle, red);
  KvbinParts again = partsFrom(content);
  EXPECT_EQ(writeImage(again), image);

  // The style is an entry of its own, after an empty clip, no attributes and no tag.
  const std::string entryBytes = image.substr(sectionStart(parts, image) + 4);
  // The 56 bytes are 12 for id and length, 20 for the empty "CMP1" fields and 24 for the style
  // block with its own tag. The 4 bytes skipped above are the section count.
  EXPECT_EQ(entryBytes.size(), 12u + 4 + 8 + 4 + 4 + 24);
  EXPECT_EQ(entryBytes.substr(12 + 4 + 8 + 4 + 4, 4), "IST1");
  // An entry written before styles were carried reads with the default style.
  KvbinContent older = readImage(withSection(
      parts,
      section(1, entry(componentByHandle(parts.blocks, "2C")->componentId, cmp1(0, 0, 0, "")))));
  EXPECT_EQ(componentByHandle(older.blocks, "2C")->insertStyle, EntityStyle{});
}

TEST(ComponentExtensions, ReaderBoundsEveryEntry) {
  KvbinParts parts = componentParts();
  // The drawing has these three components and no others, so three entries are the most that the
  // reader accepts.
  const std::uint64_t line = componentByHandle(parts.blocks, "1B")->componentId;
  const std::uint64_t surface = componentByHandle(parts.blocks, "2B")->componentId;
  const std::uint64_t nested = componentByHandle(parts.blocks, "2C")->componentId;
  const std::string good = cmp1(0, 0, 0, "ROOM");
  struct Case {
    const char* name;
    std::string section;
    const char* message;
  };
  // An empty message means that the image is read without error. In the row cut to 20 bytes, 16 go
  // to the count, id and length, which leaves 4 of the 24 body bytes promised. In the row with
  // fields beyond the entry, the body has 23 bytes, so the tag of 4 letters finds just 3.
  const Case cases[] = {
      {"as many entries as components",
       section(3, entry(line, good) + entry(surface, good) + entry(nested, good)), ""},
      {"more entries than components",
       section(4, entry(line, good) + entry(surface, good) + entry(nested, good) +
                      entry(nested + 100, good)),
       "KVBIN06 component extension count exceeds component count"},
      {"no count", "", "KVBIN06 component extension truncated"},
      {"entry missing", section(1, ""), "KVBIN06 component extension truncated"},
      {"unknown component", section(1, entry(nested + 100, good)),
       "Invalid component extension identity"},
      {"component twice", section(2, entry(line, good) + entry(line, good)),
       "Invalid component extension identity"},
      {"length beyond the payload", section(1, entry(line, good)).substr(0, 20),
       "KVBIN06 component extension truncated"},
      {"another tag is skipped", section(1, entry(line, "CMP9 anything")), ""},
      {"bytes after the fields are skipped", section(1, entry(line, good + "more")), ""},
      {"length of three", section(1, entry(line, "CMP")), ""},
      {"fields beyond the entry", section(1, entry(line, good.substr(0, good.size() - 1))),
       "KVBIN06 component tail truncated"},
      {"4096 vertices", section(1, entry(line, cmp1(1, 4096, 0, ""))), ""},
      {"4097 vertices", section(1, entry(line, cmp1(1, 4097, 0, ""))),
       "KVBIN06 component clip vertex limit exceeded"},
      {"1,000,000 attributes pass the limit", section(1, entry(line, cmp1(0, 0, 1000000, ""))),
       "KVBIN06 component tail truncated"},
      {"1,000,001 attributes", section(1, entry(line, cmp1(0, 0, 1000001, ""))),
       "KVBIN06 component attribute limit exceeded"},
      {"clip state 3", section(1, entry(line, cmp1(3, 0, 0, ""))),
       "invalid KVBIN06 component clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readError(withSection(parts, c.section)), c.message);
  }
  // The tag "ROOM" set by the parts was stored in the section that has been replaced. Finding it
  // empty shows that an entry with an unknown tag leaves its component at the defaults.
  KvbinContent skipped = readImage(withSection(parts, section(1, entry(line, "CMP9 anything"))));
  EXPECT_TRUE(componentByHandle(skipped.blocks, "1B")->attributeTag.empty());
  // Extra bytes after the known fields do not spoil the fields before them, so a longer entry can
  // still be read.
  KvbinContent tagged = readImage(withSection(parts, section(1, entry(line, good + "more"))));
  EXPECT_EQ(componentByHandle(tagged.blocks, "1B")->attributeTag, "ROOM");
}

// The writer keeps the same limits as the reader and reports them in the same words, so a drawing
// that could not be opened again is refused when it is saved.
TEST(ComponentExtensions, WriterRefusesWhatTheReaderWould) {
  struct Case {
    const char* name;
    void (*edit)(BlockComponent&);
    const char* message;
  };
  const Case cases[] = {
      {"4096 vertices",
       [](BlockComponent& component) {
         // The points are all the same, since the limit is on their number and not on the shape
         // they make.
         component.clip.polygon.resize(4096, Vec2{1, 1});
       },
       ""},
      {"4097 vertices",
       [](BlockComponent& component) {
         component.clip.polygon.resize(4097, Vec2{1, 1});
       },
       "KVBIN06 component clip vertex limit exceeded"},
      {"clip state 3", [](BlockComponent& component) { component.clip.state = 3; },
       "invalid KVBIN06 component clip"},
      {"inverted flag 2", [](BlockComponent& component) { component.clip.inverted = 2; },
       "invalid KVBIN06 component clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parts are built anew for each case, so one edit cannot carry over into the next.
    // Component "2C" already has an active clip, which the edits then change.
    KvbinParts parts = componentParts();
    c.edit(*componentByHandle(parts.blocks, "2C"));
    EXPECT_EQ(writeError(parts), c.message);
  }
}

}  // namespace
}  // namespace kv::test
