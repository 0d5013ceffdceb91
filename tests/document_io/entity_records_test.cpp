// Entity records: announced body lengths, compact and older forms, the style tail, and malformed
// bodies.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <sstream>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "core/store/geometry_store.h"
#include "document_io/kvbin/entity_records.h"

namespace kv::test {
namespace {

// Tests single entity records in memory: an entity in one GeometryStore becomes body bytes, and
// those bytes, some edited or built by hand, are read into another store. Writing goes through
// body(), which also compares the bytes written with the announced length, so a test that calls it
// checks that length too. Reading goes through readBody(), which turns an exception into its
// message, so success and refusal are both string comparisons. The kind and the style word are
// passed beside the bytes. A store takes an id once, so a further successful read needs a fresh
// store or another id.
std::string body(const GeometryStore& store, std::uint64_t id) {
  std::ostringstream out(std::ios::binary);
  BinaryRecordWriter writer{&out, nullptr, 0};
  writeKvbinEntity(writer, store, id);
  EXPECT_EQ(writer.bytesWritten, kvbinEntityBodyLength(store, id));
  return out.str();
}

// Reads the body into the store as entity 500; returns the error message or "".
std::string readBody(GeometryStore& store, std::uint8_t kind, const std::string& bytes,
                     std::uint16_t word = 0x8000, std::uint64_t id = 500) {
  // The default word has bit 15 set, which selects the current style layout; pass 0 to read the
  // body as the older one.
  std::istringstream in(bytes, std::ios::binary);
  // The reader's budget is the exact body size, the same number that is announced below as the
  // record length, so a read past the record cannot borrow bytes from elsewhere.
  BinaryRecordReader reader{&in, bytes.size(), nullptr, 0};
  try {
    readKvbinEntity(reader, store, kind, id, static_cast<std::uint32_t>(bytes.size()), word);
  } catch (const std::exception& error) {
    // Returning here skips the check on the remaining bytes: after a refusal the reader may stand
    // anywhere in the body.
    return error.what();
  }
  // A successful read must use up the announced length, even when the body ends in bytes it does
  // not know; otherwise the next record of a file would start at the wrong place. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(reader.remaining, 0u);
  return {};
}

// Shifting puts the lowest byte first whatever the byte order of the host: 100 becomes 64 00 00 00
// in hex.
void appendU32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// The bit pattern is written, not a rounded text, so a value such as 1.2 survives exactly.
void appendF64(std::string& bytes, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i)
    bytes.push_back(static_cast<char>(bits >> (8 * i)));
}

// Builds the 12 bytes that open the hand-made bodies: colour at 0, layer at 4, flags at 8 and two
// zero bytes at 10. Offsets used further down, such as 13 and 16, count from the start of this
// block.
std::string styleBlock(std::uint16_t flags = 3) {
  std::string bytes;
  appendU32(bytes, 0xFFFFFF);
  appendU32(bytes, 0);
  bytes.push_back(static_cast<char>(flags & 0xFF));
  bytes.push_back(static_cast<char>(flags >> 8));
  bytes.append(2, '\0');
  return bytes;
}

TEST(KvbinEntityRecords, DefaultDimensionIsCompactAndEmptyStyleReadsAsStandard) {
  GeometryStore store;
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  Vec2 c{0.5, 1};
  const std::uint64_t id =
      store.addDimension(a, b, c, EntityStyle{}, 1, 0.0, "Standard", "", DimensionMetadata{});
  const std::string bytes = body(store, id);
  // 12 bytes of style and three points of 16 bytes: 12 + 48 = 60. The type, the style name and the
  // metadata are left out because they have their default values.
  EXPECT_EQ(bytes.size(), 60u);

  GeometryStore target;
  ASSERT_EQ(readBody(target, 7, bytes), "");
  const DimensionRecord read = *target.findDimension(500);
  EXPECT_EQ(read.styleName, "Standard");
  EXPECT_EQ(read.dimensionType, 1);
  EXPECT_EQ(read.p3, c);

  // The full form with an empty style name also reads with "Standard".
  std::string full = bytes;
  // The added fields start with the dimension type, padded to 8 bytes; they bring the body from 60
  // to 92 bytes. The last two words are zero lengths, so no string bytes follow them.
  full.push_back(1);
  full.append(7, '\0');
  appendF64(full, 0.0);
  full.append(8, '\0');
  appendU32(full, 0);
  appendU32(full, 0);
  GeometryStore other;
  ASSERT_EQ(readBody(other, 7, full), "");
  EXPECT_EQ(other.findDimension(500)->styleName, "Standard");
}

TEST(KvbinEntityRecords, PolylineWithBulgesStoresOnePointAndItsVertices) {
  GeometryStore store;
  // The bulge of 1.0 on the first vertex is what calls for the vertex extension; plain points
  // could not hold it.
  const std::vector<PolylineVertex> vertices = {{{0, 0}, 1.0, 0, 0}, {{4, 0}, 0, 0, 0}};
  const std::uint64_t id = store.addPolyline(vertices, false, EntityStyle{});
  const std::string bytes = body(store, id);
  // 12 bytes of style, 4 of path flags and 4 of point count make 20; then come one point of 16, a
  // vertex count of 4 and two vertices of five doubles each, 2 * 40 = 80.
  EXPECT_EQ(bytes.size(), 20u + 16 + 4 + 80);
  EXPECT_EQ(bytes[13], 1);  // extension bit 0
  EXPECT_EQ(bytes[16], 1);  // point count 1
  GeometryStore target;
  ASSERT_EQ(readBody(target, 2, bytes), "");
  EXPECT_EQ(target.pathRecord(500)->vertices, vertices);
  // Only one plain point is stored, so the path points of the loaded entity have to come from its
  // vertices. Comparing them with the source shows that nothing relies on the stored point list
  // alone.
  EXPECT_EQ(target.copyPathPoints(500), store.copyPathPoints(id));
}

TEST(KvbinEntityRecords, OlderTextRecordReadsWithDefaults) {
  // The body ends right after the letters: 12 + 4 * 8 + 4 + 2 = 50 bytes. The fields checked below
  // have no bytes here, so their values can only be the reader's defaults.
  std::string bytes = styleBlock();
  appendF64(bytes, 1.0);
  appendF64(bytes, 2.0);
  appendF64(bytes, 3.0);
  appendF64(bytes, 0.0);
  appendU32(bytes, 2);
  bytes += "Hi";
  GeometryStore target;
  ASSERT_EQ(readBody(target, 8, bytes), "");
  const TextRecord* text = target.textRecord(500);
  EXPECT_EQ(text->text, "Hi");
  EXPECT_EQ(text->font, "");
  EXPECT_EQ(text->isMText, 0);
  EXPECT_EQ(text->boxWidth, 0.0);
  EXPECT_EQ(text->lineSpacing, 1.2);
}

// A narrow or leaning text keeps its width factor and oblique angle; an upright text of the
// font's width writes the body it always wrote, which the older form above shows.
TEST(KvbinEntityRecords, TextKeepsItsWidthFactorAndObliqueAngle) {
  GeometryStore store;
  Vec2 at{1, 2};
  // The last argument gives the width factor 0.7 and the oblique angle -0.25; the upright text
  // below leaves it out and gets the default slant.
  const std::uint64_t slanted =
      store.addText(at, "NARROW", 2.5, 0.0, EntityStyle{}, "", 0, 0.0, 1.2, {0.7, -0.25});
  const std::uint64_t upright =
      store.addText(at, "PLAIN", 2.5, 0.0, EntityStyle{}, "", 0, 0.0, 1.2);
  const std::string slantedBytes = body(store, slanted);
  const std::string uprightBytes = body(store, upright);
  EXPECT_EQ(slantedBytes.size() - uprightBytes.size(), 1u + 16u);  // one more letter, two reals

  GeometryStore target;
  ASSERT_EQ(readBody(target, 8, slantedBytes), "");
  EXPECT_EQ(target.textRecord(500)->slant, (TextSlant{0.7, -0.25}));
  // The same store is used again, so this record needs an id other than 500.
  ASSERT_EQ(readBody(target, 8, uprightBytes, 0x8000, 501), "");
  EXPECT_EQ(target.textRecord(501)->slant, TextSlant{});

  // An MTEXT's centred lines come back centred, upright texts of the font's width among them.
  const std::uint64_t centred =
      store.addText(at, "MID", 2.5, 0.0, EntityStyle{}, "", 1, 0.0, 1.2, {}, kTextLinesCentred);
  const std::uint64_t right = store.addText(at, "END", 2.5, 0.0, EntityStyle{}, "", 1, 0.0, 1.2,
                                            {0.8, 0.0}, kTextLinesRight);
  ASSERT_EQ(readBody(target, 8, body(store, centred), 0x8000, 502), "");
  ASSERT_EQ(readBody(target, 8, body(store, right), 0x8000, 503), "");
  EXPECT_EQ(target.textRecord(502)->lineAlignment, kTextLinesCentred);
  EXPECT_EQ(target.textRecord(502)->slant, TextSlant{});
  EXPECT_EQ(target.textRecord(503)->lineAlignment, kTextLinesRight);
  EXPECT_EQ(target.textRecord(503)->slant, (TextSlant{0.8, 0.0}));
  EXPECT_EQ(target.textRecord(503)->attachmentRow, kTextRowTop);

  // An MTEXT placed by a point of its bottom row, left, keeps that row.
  const std::uint64_t bottom = store.addText(at, "LOW", 2.5, 0.0, EntityStyle{}, "", 1, 0.0, 1.2,
                                             {}, kTextLinesLeft, kTextRowBottom);
  ASSERT_EQ(readBody(target, 8, body(store, bottom), 0x8000, 504), "");
  EXPECT_EQ(target.textRecord(504)->lineAlignment, kTextLinesLeft);
  EXPECT_EQ(target.textRecord(504)->attachmentRow, kTextRowBottom);
}

// A lineweight travels in a tail after the body written whole, where an older reader stops and
// skips the rest; a style by layer writes the body it always wrote, which an older file holds.
TEST(KvbinEntityRecords, TheStyleTailCarriesTheLineweight) {
  GeometryStore store;
  EntityStyle weighted;
  // The code stored in the style is not the DXF number itself; dxfLineweight turns it back into 50
  // when the result is checked.
  weighted.lineweight = lineweightCode(50);
  Vec2 a{0, 0};
  Vec2 b{4, 0};
  Vec2 c{2, 3};
  NurbsCurveData spline;
  // These counts fit together: a curve of degree 1 with 2 control points needs 2 + 1 + 1 = 4
  // knots, and one weight for each point.
  spline.degree = 1;
  spline.controlPoints = {{0, 0}, {1, 1}};
  spline.weights = {1, 1};
  spline.knots = {0, 0, 1, 1};
  const std::vector<PolylineVertex> vertices{{{0, 0}, 0.5, 0, 0}, {{2, 0}, 0, 0, 0}};
  struct Case {
    const char* name;
    std::uint8_t kind;
    // Each case keeps its own way to add the entity, so the loop can build it twice with nothing
    // but the style changed. The lambdas refer to the locals above, which outlive the table.
    std::function<std::uint64_t(const EntityStyle&)> add;
  };
  const Case cases[] = {
      {"line", 1, [&](const EntityStyle& s) { return store.addLine(a, b, s); }},
      {"point", 6, [&](const EntityStyle& s) { return store.addPoint(c, s); }},
      {"path", 3,
       [&](const EntityStyle& s) {
         return store.addPath(std::vector<Vec2>{a, b, c}, false, EntityKind::kCurve, s);
       }},
      {"polyline", 2, [&](const EntityStyle& s) { return store.addPolyline(vertices, true, s); }},
      {"spline", 3, [&](const EntityStyle& s) { return store.addNativeSpline(spline, s); }},
      {"surface", 5,
       [&](const EntityStyle& s) {
         return store.addSurface({{a, b, c}}, s, SurfaceMaterial{});
       }},
      {"compact dimension", 7,
       [&](const EntityStyle& s) {
         return store.addDimension(a, b, c, s, 1, 0.0, "Standard", "", DimensionMetadata{});
       }},
      {"text", 8,
       [&](const EntityStyle& s) { return store.addText(c, "T", 2.5, 0.0, s, "", 0, 0.0, 1.2); }},
      {"mtext", 8,
       [&](const EntityStyle& s) {
         return store.addText(c, "M", 2.5, 0.0, s, "romans.shx", 1, 10.0, 1.2);
       }},
  };
  // Each case takes two ids, 600 and 601 for the line, 602 and 603 for the point, and so on.
  std::uint64_t next = 600;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string plain = body(store, k.add(EntityStyle{}));
    const std::string tailed = body(store, k.add(weighted));
    // The tail is the last 8 bytes: a four-letter tag, then four bytes that begin with the
    // lineweight code.
    EXPECT_EQ(tailed.substr(tailed.size() - 8, 4), "LWT1");
    GeometryStore target;
    const std::uint64_t plainId = next++;
    const std::uint64_t tailedId = next++;
    ASSERT_EQ(readBody(target, k.kind, plain, 0x8000, plainId), "");
    ASSERT_EQ(readBody(target, k.kind, tailed, 0x8000, tailedId), "");
    EXPECT_EQ(dxfLineweight(target.entityStyleOrDefault(plainId)), kLineweightByLayer);
    EXPECT_EQ(dxfLineweight(target.entityStyleOrDefault(tailedId)), 50);
    // What the body holds besides reads the same: the two records differ in the style alone.
    EXPECT_EQ(body(target, plainId), plain);
    // Without its tail, the whole body is what an older reader takes in: the same entity.
    GeometryStore cut;
    ASSERT_EQ(readBody(cut, k.kind, tailed.substr(0, tailed.size() - 8), 0x8000, tailedId), "");
    EXPECT_EQ(body(cut, tailedId), body(target, plainId));
  }
  std::string unknown = body(store, store.addLine(a, b, weighted));
  // Four bytes from the end is the first byte after the tag, the code itself. 250 is no known
  // code, and the record is refused rather than read as by layer.
  unknown[unknown.size() - 4] = static_cast<char>(250);
  GeometryStore target;
  EXPECT_EQ(readBody(target, 1, unknown), "invalid KVBIN06 lineweight");
}

TEST(KvbinEntityRecords, LongerBodiesAreSkippedShorterOnesRefused) {
  GeometryStore store;
  Vec2 p{3, 4};
  const std::uint64_t id = store.addPoint(p, EntityStyle{});
  const std::string bytes = body(store, id);
  // A point is the smallest case to reason about: 12 bytes of style and two doubles, 28 in all.
  // The cuts below depend on this size.
  ASSERT_EQ(bytes.size(), 28u);
  GeometryStore target;
  EXPECT_EQ(readBody(target, 6, bytes + "extra"), "");
  EXPECT_EQ(target.findPoint(500)->position, p);
  GeometryStore other;
  // 27 bytes lack the last byte of y, and 11 do not even hold the style block. Both reads use id
  // 500 and report the length, so the first refusal has not left an entity behind that would make
  // the second a duplicate.
  EXPECT_EQ(readBody(other, 6, bytes.substr(0, 27)), "invalid KVBIN06 record length");
  EXPECT_EQ(readBody(other, 6, bytes.substr(0, 11)), "invalid KVBIN06 record length");
}

TEST(KvbinEntityRecords, MalformedBodies) {
  GeometryStore lineStore;
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  // This body is well formed, so in the cases that use it only the style word or the kind can be
  // the reason for the refusal.
  const std::string line = body(lineStore, lineStore.addLine(a, b, EntityStyle{}));

  std::string curveExt3 = styleBlock();
  // Byte 13 holds the extension bits: bit 0 for vertices, bit 1 for a spline. The value 3 sets
  // both, which no path may have. The explicit length 4 is needed because the literal starts with
  // a zero byte, where the string would otherwise end.
  curveExt3 += std::string("\0\x03\0\0", 4);
  appendU32(curveExt3, 1);
  appendF64(curveExt3, 0);
  appendF64(curveExt3, 0);
  std::string polylineSpline = curveExt3;
  // The extension is valid by itself but is read below with kind 2, a polyline, where a spline is
  // not accepted.
  polylineSpline[13] = 2;
  std::string zeroPoints = curveExt3;
  zeroPoints[13] = 0;
  // Byte 16 is the low byte of the point count, so this turns 1 into 0; the 16 bytes of the point
  // stay behind it.
  zeroPoints[16] = 0;
  std::string curveVertices = curveExt3;
  curveVertices[13] = 1;
  std::string hugeVertices = curveVertices;
  // The body ends after this count, so the reader has to reject the number before it reserves room
  // for the vertices or reads them.
  appendU32(hugeVertices, 100000001);
  std::string badSpline = curveExt3;
  badSpline[13] = 2;
  appendU32(badSpline, 2);  // degree
  appendU32(badSpline, 0);  // attribute word
  // Degree 2 needs at least 3 control points, and 2 points would call for 2 + 2 + 1 = 5 knots, not
  // 4.
  appendU32(badSpline, 2);  // control points: too few for degree 2 + knots rule
  appendU32(badSpline, 4);  // knots
  std::string surfaceLoops = styleBlock();
  appendU32(surfaceLoops, 0);
  // Only the 12 style bytes of the line are kept; the six doubles after them stand for the three
  // points of a dimension.
  std::string dimTag = body(lineStore, lineStore.addLine(a, b, EntityStyle{})).substr(0, 12);
  for (int i = 0; i < 6; ++i)
    appendF64(dimTag, 1.0 + i);
  dimTag.push_back(0);
  dimTag.append(7, '\0');
  appendF64(dimTag, 0.0);
  dimTag.append(8, '\0');
  appendU32(dimTag, 0);
  appendU32(dimTag, 0);
  // The full form ends just before this word, at 92 bytes, so the reader takes the word as the tag
  // of an extension and does not know it. Unlike loose bytes after a point, such a tag is refused.
  appendU32(dimTag, 0x58585858);
  dimTag.append(28, '\0');

  struct Case {
    const char* name;
    std::uint8_t kind;
    std::string bytes;
    std::uint16_t word;
    const char* message;
  };
  const Case cases[] = {
      {"style word bits 15 and 9", 1, line, 0x8200, "invalid entity style metadata"},
      {"curve extension 3", 3, curveExt3, 0x8000, "unsupported path extension"},
      {"spline on a polyline", 2, polylineSpline, 0x8000, "unsupported path extension"},
      {"zero points", 2, zeroPoints, 0x8000, "invalid KVBIN06 path point count"},
      {"vertices on a curve", 3, curveVertices, 0x8000, "polyline extension on non-polyline"},
      {"vertex count above limit", 2, hugeVertices, 0x8000, "invalid polyline vertex count"},
      {"spline dimensions", 3, badSpline, 0x8000, "invalid KVBIN06 NURBS payload dimensions"},
      {"surface without loops", 5, surfaceLoops, 0x8000, "invalid KVBIN06 surface loop count"},
      {"unknown dimension tag", 7, dimTag, 0x8000, "Invalid dimension numeric style extension"},
      {"legacy hatch kind", 4, line, 0x8000, "unknown KVBIN06 entity type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryStore target;
    EXPECT_EQ(readBody(target, c.kind, c.bytes, c.word), c.message);
  }
}

TEST(KvbinEntityRecords, StyleWordVariants) {
  GeometryStore store;
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  EntityStyle style;
  style.flags = 0x0103;
  const std::string bytes = body(store, store.addLine(a, b, style));
  struct Case {
    std::uint16_t word;
    std::uint16_t bodyFlags;
    std::uint8_t kind;
    std::uint16_t flags;
    std::uint8_t plotIndex;
  };
  // In the current layout the low byte of the word is the plot index: 0x8107 gives 7. In the older
  // one bit 15 of the body flags decides: 0x8103 gives index 3 from its low byte and leaves the
  // flags 0x0100, while 0x0103 stays as it is with index 0.
  const Case cases[] = {
      {0x8107, 0x0103, 1, 0x8103, 7},  // current layout, second byte set
      {0x0000, 0x8103, 1, 0x0100, 3},  // older layout on a line
      {0x0000, 0x0103, 1, 0x0103, 0},  // older layout without bit 15
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::string edited = bytes;
    // Bytes 8 and 9 are the flags of the style block, low byte first, so one written line serves
    // for all the cases.
    edited[8] = static_cast<char>(c.bodyFlags & 0xFF);
    edited[9] = static_cast<char>(c.bodyFlags >> 8);
    GeometryStore target;
    ASSERT_EQ(readBody(target, c.kind, edited, c.word), "");
    const EntityStyle read = target.entityStyleOrDefault(500);
    EXPECT_EQ(read.flags, c.flags);
    EXPECT_EQ(read.plotColorIndex, c.plotIndex);
  }
}

TEST(KvbinEntityRecords, SecondRecordWithTheSameIdIsRefused) {
  GeometryStore store;
  Vec2 p{3, 4};
  const std::string bytes = body(store, store.addPoint(p, EntityStyle{}));
  GeometryStore target;
  ASSERT_EQ(readBody(target, 6, bytes), "");
  // The bytes are the same as in the accepted read, so the id alone causes the refusal.
  EXPECT_EQ(readBody(target, 6, bytes), "duplicate or invalid stable EntityId in KVBIN06");
}

}  // namespace
}  // namespace kv::test
