// Clip boundaries, attribute values and insert styles of block instances in the native file.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <sstream>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/block_records.h"
#include "document_io/kvbin/kvbin_file.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

// Where the tail starts in a record of an instance with handle "AB" and no title fields:
// length field, fixed bytes, handle.
constexpr std::size_t kTailAt = 4 + 136 + 2;
// With kTailAt at 4 + 136 + 2 = 142, the tag and the four bytes that begin with the clip state put
// the vertex count at 150.
constexpr std::size_t kVertexCountAt = kTailAt + 8;
// Where the style starts after an empty tail (tag, clip head, attribute count), and its
// linetype scale (after tag, colour, layer, flags and linetype code).
constexpr std::size_t kStyleAt = kTailAt + 4 + 8 + 4;
// In numbers, the style starts at 142 + 16 = 158 and its scale at 158 + 16 = 174. Both hold only
// for a tail without vertices and attributes.
constexpr std::size_t kStyleScaleAt = kStyleAt + 4 + 12;

// Returns a pointer into the tree, or null when no instance has the handle. clippedParts
// dereferences the result at once, relying on makeRichParts having created both "3A" and "3B".
const BlockInstance* instanceByHandle(const BlockTree& blocks, const std::string& handle) {
  for (const BlockInstance& instance : blocks.instances()) {
    if (instance.handle == handle) return &instance;
  }
  return nullptr;
}

// The rich drawing with its nested instance clipped by a clockwise rectangle (stored
// counter-clockwise), the top instance clipped inverted by an L-shaped polygon, and attribute
// values on both, one of the nested instance's marked invisible.
KvbinParts clippedParts() {
  // Keeps instance ids and not pointers, and looks each instance up again for each edit, so the
  // clip calls in between cannot leave a pointer stale.
  KvbinParts parts = makeRichParts();
  BlockTree& blocks = parts.blocks;
  const std::uint64_t top = instanceByHandle(blocks, "3A")->instanceId;
  const std::uint64_t child = instanceByHandle(blocks, "3B")->instanceId;
  const std::vector<Vec2> rectangle{{0, 0}, {0, 2}, {3, 2}, {3, 0}};
  EXPECT_TRUE(blocks.setInstanceClip(child, true, false, rectangle));
  // These six points already run counter-clockwise and enclose 4 + 2 = 6 square units. Unlike the
  // rectangle, the outline has an inner corner, which makes its shape general.
  const std::vector<Vec2> ell{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};
  EXPECT_TRUE(blocks.setInstanceClip(top, true, true, ell));
  AffineFunction2D offset;
  offset.tx = 0.25;
  offset.m11 = 2.0;
  // The first value has a placement of its own that differs from the identity; the second is an
  // empty string with the default placement.
  blocks.findInstance(child)->attributeValues = {{"ROOM", "Kitchen", 1, offset},
                                                 {"AREA", "", 0, AffineFunction2D{}}};
  // Set after the list has been assigned, because the assignment replaces the whole vector.
  blocks.findInstance(child)->attributeValues[1].invisible = 1;
  blocks.findInstance(top)->attributeValues = {{"SHEET", "A-101", 0, AffineFunction2D{}}};
  return parts;
}

TEST(KvbinInstanceTail, ClipsAndAttributesSurviveAndRewriteIdentically) {
  KvbinParts parts = clippedParts();
  const std::string image = writeImage(parts);
  KvbinContent content = readImage(image);
  expectSameContent(parts, content);

  const BlockInstance* child = instanceByHandle(content.blocks, "3B");
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->clip.isActive());
  EXPECT_EQ(child->clip.inverted, 0);
  EXPECT_EQ(child->clip.shape, kXclipRectangle);
  // The rectangle was given as (0,0), (0,2), (3,2), (3,0), which runs clockwise. Reversing the
  // list gives exactly this order.
  const std::vector<Vec2> counterClockwise{{3, 0}, {3, 2}, {0, 2}, {0, 0}};
  EXPECT_EQ(child->clip.polygon, counterClockwise);
  const BlockInstance* top = instanceByHandle(content.blocks, "3A");
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->clip.isActive());
  EXPECT_EQ(top->clip.inverted, 1);
  EXPECT_EQ(top->clip.shape, kXclipGeneral);
  ASSERT_EQ(top->attributeValues.size(), 1u);
  EXPECT_EQ(top->attributeValues[0].value, "A-101");

  KvbinParts again = partsFrom(content);
  // Equal bytes also show that a polygon stored counter-clockwise is not turned around again by a
  // second pass.
  EXPECT_EQ(writeImage(again), image);
}

TEST(KvbinInstanceTail, DrawingsWithoutClipsOrAttributesKeepTheirBytes) {
  KvbinParts plain = makeRichParts();
  const std::string before = writeImage(plain);
  KvbinParts parts = clippedParts();
  // Makes sure that clips and attributes do change the image; otherwise the equality at the end
  // would prove nothing.
  EXPECT_NE(writeImage(parts), before);
  // A boundary switched off without a polygon carries nothing, whatever its generation.
  for (const BlockInstance& instance : parts.blocks.instances()) {
    ASSERT_TRUE(parts.blocks.setInstanceClip(instance.instanceId, false, false, {}));
    // The attribute values have to go too: a record with either a clip or a value still gets a
    // tail.
    parts.blocks.findInstance(instance.instanceId)->attributeValues.clear();
  }
  EXPECT_EQ(writeImage(parts), before);
}

// Writes one bare record without header or CRC, so the tests can edit bytes at fixed offsets with
// nothing to reseal but the record's own length field.
std::string capture(const BlockInstance& instance) {
  std::ostringstream out(std::ios::binary);
  BinaryRecordWriter writer{&out, nullptr, 0};
  writeKvbinBlockInstance(writer, instance);
  return out.str();
}

BlockInstance readRecord(const std::string& bytes) {
  std::istringstream in(bytes, std::ios::binary);
  // The reader is limited to the size of the string, so a count or length that reaches past it
  // ends in an error.
  BinaryRecordReader reader{&in, bytes.size(), nullptr, 0};
  BlockInstance instance = readKvbinBlockInstance(reader);
  // The reader must use up the whole record, skipped bytes included. In a file, leftover bytes
  // would be taken for the start of the next record.
  EXPECT_EQ(reader.bytesRead, bytes.size());
  return instance;
}

std::string readRecordError(const std::string& bytes) {
  try {
    readRecord(bytes);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Writes the lowest byte first: 4097, or 0x1001, becomes 01 10 00 00. Also used at offset 0 for
// the record's length field.
void setTailU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// Cuts the record to `size` bytes and makes its length field agree.
std::string cutTo(std::string bytes, std::size_t size) {
  // Works on its own copy, so one set of bytes can serve many cases. A cut to 145 bytes stores the
  // length 141, since the field does not count its own four bytes.
  bytes.resize(size);
  setTailU32(bytes, 0, static_cast<std::uint32_t>(size - 4));
  return bytes;
}

// The two-letter handle and the missing title fields are what make the offset constants true;
// another handle length would move the tail.
BlockInstance plainInstance() {
  BlockInstance instance;
  instance.instanceId = 3;
  instance.definitionId = 4;
  instance.handle = "AB";
  return instance;
}

TEST(KvbinInstanceTail, RecordsWithAndWithoutTheTail) {
  BlockInstance plain = plainInstance();
  // With nothing to store, no tail is written and the record stops at 142 bytes, which is also the
  // form of records from before the tail existed.
  const std::string old = capture(plain);
  ASSERT_EQ(old.size(), kTailAt);
  const BlockInstance oldRead = readRecord(old);
  EXPECT_EQ(oldRead.clip, XclipBoundary{});
  EXPECT_TRUE(oldRead.attributeValues.empty());

  BlockInstance clipped = plainInstance();
  const std::vector<Vec2> triangle{{0, 0}, {2, 0}, {0, 2}};
  clipped.clip = makeClipStackEntry(true, true, triangle, 1);
  clipped.attributeValues = {{"NO", "12", 0, AffineFunction2D{}}};
  // The parts add up to 142 + 12 + 48 + 4 + 61 = 267 bytes. The attribute's 61 are 57 fixed bytes
  // and two strings of two characters.
  const std::string bytes = capture(clipped);
  // Tag, flags and count, three vertices, attribute count, one attribute.
  ASSERT_EQ(bytes.size(), kTailAt + 12 + 3 * 16 + 4 + 57 + 2 + 2);
  EXPECT_EQ(bytes.substr(kTailAt, 4), "INS1");
  EXPECT_EQ(readRecord(bytes).clip, clipped.clip);
  EXPECT_EQ(readRecord(bytes).attributeValues[0].value, "12");

  // Unresolved and disabled boundaries keep their state; only a kept polygon is stored.
  BlockInstance unresolved = plainInstance();
  // Two points enclose no area, so the clip is asked for but cannot be resolved.
  unresolved.clip = makeClipStackEntry(true, false, std::vector<Vec2>{{0, 0}, {1, 1}}, 1);
  ASSERT_EQ(unresolved.clip.state, kXclipUnresolved);
  const std::string unresolvedBytes = capture(unresolved);
  // The two points are not stored: 12 bytes of tag, state and a zero vertex count, then 4 bytes
  // for a zero attribute count.
  EXPECT_EQ(unresolvedBytes.size(), kTailAt + 12 + 4);
  EXPECT_EQ(readRecord(unresolvedBytes).clip, unresolved.clip);
  BlockInstance disabled = plainInstance();
  disabled.clip = makeClipStackEntry(false, false, triangle, 1);
  EXPECT_EQ(readRecord(capture(disabled)).clip, disabled.clip);

  std::string otherTag = bytes;
  // The new tag is as long as the old one, so the length field stays right and only the tag
  // decides the outcome.
  otherTag.replace(kTailAt, 4, "INS9");
  std::string badState = bytes;
  badState[kTailAt + 4] = 3;
  std::string manyVertices = bytes;
  // One more than the 4096 allowed. The record holds three vertices, so getting the limit message
  // instead of the truncation one shows that the count is checked before vertices are read.
  setTailU32(manyVertices, kVertexCountAt, 4097);
  std::string manyAttributes = bytes;
  // The attribute count follows the three vertices, at 150 + 4 + 48 = 202.
  setTailU32(manyAttributes, kVertexCountAt + 4 + 3 * 16, 1000001);
  std::string missingAttribute = bytes;
  // The count promises two values where one is present, so the reader runs out of bytes while
  // looking for the second.
  setTailU32(missingAttribute, kVertexCountAt + 4 + 3 * 16, 2);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Fewer than four bytes cannot hold a tag and are skipped like an unknown one. Once the tag INS1
  // is complete, a tail that ends early is an error.
  const Case cases[] = {
      {"another tag is skipped", otherTag, ""},
      {"three bytes after the fields", cutTo(bytes, kTailAt + 3), ""},
      {"tag only", cutTo(bytes, kTailAt + 4), "KVBIN06 block instance tail truncated"},
      {"cut inside the vertices", cutTo(bytes, kTailAt + 12 + 20),
       "KVBIN06 block instance tail truncated"},
      {"no attribute count", cutTo(bytes, kTailAt + 12 + 48),
       "KVBIN06 block instance tail truncated"},
      {"cut inside an attribute string", cutTo(bytes, bytes.size() - 60),
       "KVBIN06 block instance tail truncated"},
      {"cut inside an attribute placement", cutTo(bytes, bytes.size() - 1),
       "KVBIN06 block instance tail truncated"},
      {"more attributes than bytes", missingAttribute, "KVBIN06 block instance tail truncated"},
      {"4097 vertices", manyVertices, "KVBIN06 block instance clip vertex limit exceeded"},
      {"attributes above the limit", manyAttributes,
       "KVBIN06 block instance attribute limit exceeded"},
      {"clip state 3", badState, "invalid KVBIN06 block instance clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty message means the record was read, and readRecord has then also checked that it was
    // consumed to the end.
    EXPECT_EQ(readRecordError(c.bytes), c.message);
  }
  const BlockInstance skipped = readRecord(otherTag);
  EXPECT_EQ(skipped.clip, XclipBoundary{});
  EXPECT_TRUE(skipped.attributeValues.empty());
}

TEST(KvbinInstanceTail, WriterRefusesWhatTheReaderWould) {
  struct Case {
    const char* name;
    void (*edit)(XclipBoundary&);
    const char* message;
  };
  const Case cases[] = {
      {"4097 vertices",
       [](XclipBoundary& clip) {
         // The polygon is changed directly and not through setInstanceClip, so it is the file
         // writer itself that has to notice the bad value.
         clip.polygon.resize(kMaxXclipVertices + 1, Vec2{1, 1});
       },
       "KVBIN06 block instance clip vertex limit exceeded"},
      {"4096 vertices",
       [](XclipBoundary& clip) {
         // Exactly 4096 vertices still pass. They are all the same point, so the writer's check
         // concerns the count and not the outline.
         clip.polygon.resize(kMaxXclipVertices, Vec2{1, 1});
       },
       ""},
      {"clip state 3", [](XclipBoundary& clip) { clip.state = 3; },
       "invalid KVBIN06 block instance clip"},
      {"inverted flag 2", [](XclipBoundary& clip) { clip.inverted = 2; },
       "invalid KVBIN06 block instance clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh parts for each case, so that one edit cannot carry over into the next.
    KvbinParts parts = clippedParts();
    BlockInstance* child =
        parts.blocks.findInstance(instanceByHandle(parts.blocks, "3B")->instanceId);
    c.edit(child->clip);
    // writeError also checks that the stream was untouched at the refusal, so the clip has to be
    // checked before the first byte goes out.
    EXPECT_EQ(writeError(parts), c.message);
  }
}

// An insert on layer 1 in red, its linetype code 3, scaled 2.
EntityStyle redInsertStyle() {
  EntityStyle style;
  style.layerId = 1;
  style.color = 0xFF0000;
  style.flags = kStyleLinetypeByLayer | kStyleNotShownAlone;
  style.linetypeCode = 3;
  style.linetypeScale = 2.0f;
  style.plotColorIndex = 1;
  // The field holds a code and not the number passed in. The reader accepts only known codes and
  // refuses 250, as a case below shows.
  style.lineweight = lineweightCode(70);
  return style;
}

TEST(KvbinInstanceTail, TheInsertStyleFollowsTheTail) {
  BlockInstance styled = plainInstance();
  styled.insertStyle = redInsertStyle();
  // The record takes 142 + 16 + 24 = 182 bytes: fixed fields and handle, the empty tail, then the
  // style with its tag.
  const std::string bytes = capture(styled);
  // An empty tail comes along, so a reader that knows only the tail skips the style.
  ASSERT_EQ(bytes.size(), kStyleAt + 24);
  EXPECT_EQ(bytes.substr(kTailAt, 4), "INS1");
  EXPECT_EQ(bytes.substr(kStyleAt, 4), "IST1");
  EXPECT_EQ(readRecord(bytes).insertStyle, styled.insertStyle);

  // Starts from the styled record and adds three vertices and one value. The style now begins
  // further back than kStyleAt, so the reader has to find it by walking through the tail.
  BlockInstance clipped = styled;
  clipped.clip = makeClipStackEntry(true, false, std::vector<Vec2>{{0, 0}, {2, 0}, {0, 2}}, 1);
  clipped.attributeValues = {{"NO", "12", 0, AffineFunction2D{}}};
  const BlockInstance both = readRecord(capture(clipped));
  EXPECT_EQ(both.insertStyle, styled.insertStyle);
  EXPECT_EQ(both.clip, clipped.clip);
  EXPECT_EQ(both.attributeValues[0].value, "12");

  // Records of older files, with and without a tail, read with the default style.
  EXPECT_EQ(readRecord(capture(plainInstance())).insertStyle, EntityStyle{});
  BlockInstance attributed = plainInstance();
  attributed.attributeValues = clipped.attributeValues;
  EXPECT_EQ(readRecord(capture(attributed)).insertStyle, EntityStyle{});

  std::string otherTag = bytes;
  otherTag.replace(kStyleAt, 4, "IST9");
  std::string zeroScale = bytes;
  // The scale is stored as the bit pattern of a float, so the test values are cast to their bits
  // and not converted to integers.
  setTailU32(zeroScale, kStyleScaleAt, std::bit_cast<std::uint32_t>(0.0f));
  std::string nanScale = bytes;
  setTailU32(nanScale, kStyleScaleAt,
             std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
  // The lineweight code follows the scale, the plot colour index and the generated mark.
  std::string unknownWeight = bytes;
  unknownWeight[kStyleScaleAt + 4 + 2] = static_cast<char>(250);
  std::string longer = bytes + "later";
  // Five added bytes make 187, so the length field becomes 183. Without this update they would lie
  // outside the record.
  setTailU32(longer, 0, static_cast<std::uint32_t>(longer.size() - 4));
  struct Case {
    const char* name;
    std::string bytes;
    EntityStyle style;  // read when no message
    const char* message;
  };
  const Case cases[] = {
      {"bytes after the style are skipped", longer, redInsertStyle(), ""},
      {"another tag is skipped", otherTag, EntityStyle{}, ""},
      {"three bytes after the tail", cutTo(bytes, kStyleAt + 3), EntityStyle{}, ""},
      {"tag only", cutTo(bytes, kStyleAt + 4), {}, "KVBIN06 block instance tail truncated"},
      {"cut inside the style",
       cutTo(bytes, bytes.size() - 1),
       {},
       "KVBIN06 block instance tail truncated"},
      {"linetype scale 0", zeroScale, {}, "invalid KVBIN06 block instance style"},
      {"linetype scale not a number", nanScale, {}, "invalid KVBIN06 block instance style"},
      {"a lineweight code no writer makes",
       unknownWeight,
       {},
       "invalid KVBIN06 block instance style"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readRecordError(c.bytes), c.message);
    // Only cases without a message are read again here; for the others readRecord would throw out
    // of the test.
    if (*c.message == '\0') {
      EXPECT_EQ(readRecord(c.bytes).insertStyle, c.style);
    }
  }
}

// Here the writer repairs and does not refuse: an unusable scale becomes 1.0 and the drawing still
// saves, whereas a bad clip stops the whole write.
TEST(KvbinInstanceTail, AnInsertScaleTheReaderWouldRefuseIsWrittenAsOne) {
  for (const float scale : {0.0f, -2.0f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(scale);
    BlockInstance styled = plainInstance();
    styled.insertStyle = redInsertStyle();
    styled.insertStyle.linetypeScale = scale;
    // Asserted first, so that the read on the next line cannot throw.
    ASSERT_EQ(readRecordError(capture(styled)), "");
    EXPECT_EQ(readRecord(capture(styled)).insertStyle.linetypeScale, 1.0f);
  }
}

// A record with a value marked invisible brings the style along, default or not, and the flags
// after it; one without such a value keeps the record it had. Readers that predate the flags skip
// them as bytes after the style.
TEST(KvbinInstanceTail, InvisibleValuesAreFlaggedAfterTheStyle) {
  BlockInstance attributed = plainInstance();
  attributed.attributeValues = {{"NO", "12", 0, AffineFunction2D{}},
                                {"BY", "JK", 0, AffineFunction2D{}}};
  // Without an invisible value there is neither a style nor flags: 142 + 16 + 2 * 61 = 280 bytes.
  const std::size_t visibleSize = capture(attributed).size();
  attributed.attributeValues[1].invisible = 1;
  const std::string bytes = capture(attributed);
  ASSERT_EQ(bytes.size(), visibleSize + 24 + 8 + 2);
  // The style's 24 bytes put the flags at 304: a tag, a count and then one byte per value, which
  // ends the record at 314.
  const std::size_t flagsAt = visibleSize + 24;
  EXPECT_EQ(bytes.substr(visibleSize, 4), "IST1");
  EXPECT_EQ(bytes.substr(flagsAt, 4), "ATF1");
  const BlockInstance read = readRecord(bytes);
  ASSERT_EQ(read.attributeValues.size(), 2u);
  EXPECT_EQ(read.attributeValues[0].invisible, 0);
  EXPECT_EQ(read.attributeValues[1].invisible, 1);
  // The style is written only so that the flags have their place behind it, and it reads back as
  // the default.
  EXPECT_EQ(read.insertStyle, EntityStyle{});

  std::string otherTag = bytes;
  otherTag.replace(flagsAt, 4, "ATF9");
  std::string fewer = bytes;
  setTailU32(fewer, flagsAt + 4, 1);
  std::string more = bytes;
  // Three flags are announced but only two bytes follow. The mismatch message, not the truncation
  // one, shows that the count is compared with the number of values before flags are read.
  setTailU32(more, flagsAt + 4, 3);
  struct Case {
    const char* name;
    std::string bytes;
    std::uint8_t secondInvisible;  // read when no message
    const char* message;
  };
  const Case cases[] = {
      {"another tag is skipped", otherTag, 0, ""},
      {"three bytes after the style", cutTo(bytes, flagsAt + 3), 0, ""},
      {"tag only", cutTo(bytes, flagsAt + 4), 0, "KVBIN06 block instance tail truncated"},
      {"cut inside the flags", cutTo(bytes, bytes.size() - 1), 0,
       "KVBIN06 block instance tail truncated"},
      {"fewer flags than values", fewer, 0, "KVBIN06 block instance attribute flags mismatch"},
      {"more flags than values", more, 0, "KVBIN06 block instance attribute flags mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readRecordError(c.bytes), c.message);
    if (*c.message == '\0') {
      // When the flags' tag is unknown or incomplete, the value itself still loads and counts as
      // visible.
      EXPECT_EQ(readRecord(c.bytes).attributeValues[1].invisible, c.secondInvisible);
    }
  }
}

}  // namespace
}  // namespace kv::test
