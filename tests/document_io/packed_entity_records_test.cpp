// The packed entity section: awkward drawings come back field by field and save again byte for
// byte, as their fixed-layout files read; every malformed record is refused with its reason.
#include "document_io/kvbin/packed_entity_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/codec/little_endian.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/packed_values.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

// The flags are zeroed here and not left to EntityStyle's default, so a caller that wants flags
// sets them afterwards, as addManyStyles does.
EntityStyle styled(std::uint32_t color, std::int32_t layer) {
  EntityStyle style;
  style.color = color;
  style.layerId = layer;
  style.flags = 0;
  return style;
}

// Builds ids that do not simply count up: holes in the middle, a first and a last line moved to
// high ids, and a point near the top of the range. A failed ASSERT leaves only this function, so
// the test would go on with the parts as they then stand.
void addIdGaps(KvbinParts& parts) {
  GeometryStore& store = parts.store;
  for (int i = 0; i < 40; ++i) {
    Vec2 a{0.5 * i, 1.0};
    Vec2 b{0.5 * i + 3.0, -2.0};
    store.addLine(a, b, EntityStyle{});
  }
  // Removes 3, 7, 11 and so on up to 39, ten ids, which leaves three ids in use between one hole
  // and the next.
  for (std::uint64_t id = 3; id < 40; id += 4)
    store.eraseEntity(id);
  ASSERT_TRUE(store.remapEntityId(store.entityIds().back(), 1000000));
  ASSERT_TRUE(store.remapEntityId(store.entityIds().front(), 900000));
  Vec2 p{1, 1};
  const std::uint64_t last = store.addPoint(p, EntityStyle{});
  // One below the largest 64-bit value is the highest id that can be read back: the malformed
  // cases below refuse the largest value itself.
  ASSERT_TRUE(store.remapEntityId(last, std::numeric_limits<std::uint64_t>::max() - 1));
}

// Of the 300 lines, the 100 with i % 3 == 1 take the default style and the other 200 each have a
// colour of their own, because 0x010203 * i differs for each i. A style index is written as a
// seven-bit count, so indices past 127 need a second byte.
void addManyStyles(KvbinParts& parts) {
  for (int i = 0; i < 300; ++i) {
    EntityStyle style = styled(0x010203u * static_cast<std::uint32_t>(i), i % 2);
    style.linetypeCode = static_cast<std::int16_t>(i % 5 - 1);
    style.plotColorIndex = static_cast<std::uint8_t>(i % 256);
    // A style of generated output carries its flag in the top bit of its flags as well.
    style.generatedOutput = i % 7 == 0 ? 1 : 0;
    style.flags = style.generatedOutput ? 0x8000 : static_cast<std::uint16_t>(i % 4);
    // Here i is a multiple of 3, so i % 24 picks entries 0, 3, 6 up to 21 of the table. The value
    // goes through lineweightCode because the reader refuses a code that no writer makes, as the
    // case with 250 shows.
    style.lineweight = i % 3 == 0 ? lineweightCode(kStandardLineweights[i % 24]) : 0;
    style.linetypeScale = i % 4 == 0 ? 2.0f : 1.0f;
    Vec2 a{1.0 * i, 0};
    Vec2 b{1.0 * i, 1};
    // Every third entity goes back to the default style, so that indices come and go.
    parts.store.addLine(a, b, i % 3 == 1 ? EntityStyle{} : style);
  }
}

void addTexts(KvbinParts& parts) {
  // The list repeats a font, changes it, goes without one twice and comes back to the first.
  // Twelve texts run through it two times.
  const char* fonts[] = {"txt.shx", "txt.shx", "romans.shx", "", "", "txt.shx"};
  for (int i = 0; i < 12; ++i) {
    Vec2 at{1.25 * i, 1234.567891 + i};
    // Texts 0, 4 and 8 are slanted and the rest take the default slant, so slanted and plain
    // records follow each other in both orders.
    const TextSlant slant = i % 4 == 0 ? TextSlant{0.8, 0.25} : TextSlant{};
    // The two arguments taken from i % 2 change together, 1 with 40.0 and 0 with 0.0, and the last
    // two both run through 0, 1 and 2.
    parts.store.addText(at, "T" + std::to_string(i), 2.5, 0.1 * i, EntityStyle{}, fonts[i % 6],
                        i % 2, i % 2 ? 40.0 : 0.0, 1.0 + 0.1 * i, slant,
                        static_cast<std::uint8_t>(i % 3), static_cast<std::uint8_t>(i % 3));
  }
}

void addDimensions(KvbinParts& parts) {
  DimensionMetadata meta;
  meta.precision = 4;
  meta.textPrefix = "R";
  meta.dimLineColor = 256;
  meta.suppressFlags = 5;
  meta.arrowBlockName = "_ArchTick";
  meta.dimScale = 0.0;
  // The options mix -1, 0 and 65535, so negative values and values that need more than one
  // seven-bit group are both written.
  meta.sourceOptions = {-1, 0, 65535, 1, -1, 2, 3, 0, 7};
  DimensionMetadata rotated = meta;
  // The flag and the angle are set together. The flag may not be just any byte: a malformed case
  // below is refused for a flag of 2.
  rotated.hasTextRotation = 1;
  rotated.textRotation = -0.5;
  // Both rows of type 1 have an angle of 0.0. The fixed layout loses the angle of such a dimension
  // in the Standard style, so another value in the first row would make the comparison with the
  // fixed-layout file fail. The nonzero angles belong to types 0 and 3.
  const struct {
    std::uint8_t type;
    double angle;
    const char* style;
    const char* text;
    DimensionMetadata meta;
  } dimensions[] = {
      {1, 0.0, "Standard", "", {}},       {0, 0.25, "Standard", "", {}},
      {1, 0.0, "ISO-25", "<> mm", {}},    {4, 0.0, "Standard", "", meta},
      {3, 1.5, "Arch", "%%c<>", rotated},
  };
  for (const auto& d : dimensions) {
    Vec2 a{1000.001, 2.002};
    Vec2 b{1010.5, 2.002};
    Vec2 c{1005.25, 7.75};
    parts.store.addDimension(a, b, c, EntityStyle{}, d.type, d.angle, d.style, d.text, d.meta);
  }
}

void addPolylinesAndSplines(KvbinParts& parts) {
  GeometryStore& store = parts.store;
  const std::vector<PolylineVertex> bulges = {
      {{0, 0}, 0.5, 0, 0}, {{10, 0}, -0.25, 0, 0}, {{10, 10}, 0, 0, 0}};
  // In this list and the next, the third value of each vertex equals the fourth value of the one
  // before, so the widths join up along the line.
  const std::vector<PolylineVertex> widths = {
      {{0, 0}, 0, 1.5, 1.5}, {{5, 5}, 0, 1.5, 0.5}, {{9, 2}, 0, 0.5, 0}};
  // The -0.0 equals 0.0 in a comparison but has its sign bit set, so it is lost if a bulge is
  // tested by value alone and left out as zero.
  const std::vector<PolylineVertex> both = {{{0.1, 0.2}, 1.0, 0.5, 0.25},
                                            {{3.3, 4.4}, -0.0, 0.25, 0.5}};
  std::vector<PolylineVertex> regular;  // corners of a regular dodecagon
  for (int k = 0; k < 12; ++k)
    regular.push_back(
        {{50 + 3 * std::cos(k * std::numbers::pi / 6), 50 + 3 * std::sin(k * std::numbers::pi / 6)},
         0.0,
         0.0,
         0.0});
  const std::vector<PolylineVertex>* lists[] = {&bulges, &widths, &both, &regular};
  // The second argument compares addresses, not contents: it is false for the list named both and
  // true for the other three.
  for (const std::vector<PolylineVertex>* vertices : lists)
    store.addPolyline(*vertices, vertices != &both, EntityStyle{});
  NurbsCurveData spline;
  spline.degree = 3;
  spline.flags = 8;
  spline.controlPoints = {{0, 0}, {1, 2}, {3, 3}, {4, 1}, {6, 0}, {7.5, 2.25}};
  // A spline needs as many knots as control points plus degree plus one: here 6 + 3 + 1 = 10, and
  // 2 + 1 + 1 = 4 for the second spline. Each control point also has one weight, so a change to
  // one of these lists means a change to the others.
  spline.knots = {0, 0, 0, 0, 0.25, 0.5, 1, 1, 1, 1};
  spline.weights = {1, 1, 0.5, 2, 1, 1};
  store.addNativeSpline(spline, EntityStyle{});
  // The same object is used again, so every field set for the first spline is set anew; one left
  // out would carry its old value into the second.
  spline.degree = 1;
  spline.flags = 1;
  spline.controlPoints = {{0, 0}, {1, 1}};
  spline.knots = {0, 0, 1, 1};
  spline.weights = {1, 1};
  store.addNativeSpline(spline, EntityStyle{});
}

void addSurfaces(KvbinParts& parts) {
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  hatch.patternName = "ANSI37";
  hatch.patternScale = 0.5;
  hatch.patternAngle = 45;
  // The first family has an empty last list, the second has four values there, with both signs and
  // a zero among them, so a family with an empty list is followed by one with a filled list.
  hatch.patternLines = {HatchLineFamily{0.785, {0, 0}, {0, 3.175}, {}},
                        HatchLineFamily{-0.785, {1, 1}, {0.5, 3.175}, {2.0, -1.0, 0.0, -0.5}}};
  hatch.segments = {{{0, 0}, {5, 5}}, {{1.000001, 0}, {6, 5}}};
  std::vector<std::vector<Vec2>> loops;
  // Loop l has 3 + l points, from 3 up to 32, which makes 525 points in all. Three is the smallest
  // size used, as the reader refuses a loop of two points.
  for (int l = 0; l < 30; ++l) {
    std::vector<Vec2> loop;
    for (int k = 0; k < 3 + l; ++k)
      loop.push_back({100 * l + std::cos(k * 0.3), std::sin(k * 0.3) + 0.5 * l});
    loops.push_back(loop);
  }
  parts.store.addSurface(loops, EntityStyle{}, hatch);
  // A plain triangle follows the hatched surface, so a reader that carried the hatch over into the
  // next record would be caught.
  parts.store.addSurface({{{0, 0}, {1, 0}, {0, 1}}}, styled(0x10, 1), SurfaceMaterial{});
}

// Records across the staging block's end, and a record larger than the block.
void addBeyondTheStagingBlock(KvbinParts& parts) {
  // The seed is fixed, so a failure comes back on each run with the same standard library. The
  // calls inside braces are evaluated from left to right, which fixes which number becomes x and
  // which y.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> coordinate(-1e5, 1e5);
  for (int i = 0; i < 30000; ++i) {
    Vec2 a{coordinate(random), coordinate(random)};
    Vec2 b{coordinate(random), coordinate(random)};
    parts.store.addLine(a, b, EntityStyle{});
  }
  std::vector<Vec2> walk;
  for (int i = 0; i < 60000; ++i)
    walk.push_back({coordinate(random), coordinate(random)});
  parts.store.addPath(walk, false, EntityKind::kCurve, EntityStyle{});
  // Guards the purpose of this drawing: if a denser packing or a larger block made the image too
  // small to span several blocks, the test would fail here and not quietly stop covering the
  // block's end.
  ASSERT_GT(writeImage(parts).size(), 3 * kKvbinStagingBlockBytes);
}

struct AwkwardDrawing {
  const char* name;
  // Changes the parts it is given. The first drawing replaces them altogether, and the others add
  // to a default KvbinParts.
  std::function<void(KvbinParts&)> add;
};

const AwkwardDrawing kDrawings[] = {
    {"every record kind", [](KvbinParts& parts) { parts = makeRichParts(); }},
    {"ids with gaps, out of step and at the top", addIdGaps},
    {"three hundred styles", addManyStyles},
    {"texts of changing fonts, slants and alignments", addTexts},
    {"dimensions of every form", addDimensions},
    {"polylines of bulges and widths, and splines", addPolylinesAndSplines},
    {"surfaces of many loops and hatches", addSurfaces},
    {"records beyond the staging block", addBeyondTheStagingBlock},
};

// Each drawing takes two paths. The packed image is read, compared and written again from what was
// read; the fixed-layout image is then written from the original parts and read, so both layouts
// are held against the same source.
TEST(PackedEntityRecords, AwkwardDrawingsRoundTripAndSaveAgainByteForByte) {
  for (const AwkwardDrawing& drawing : kDrawings) {
    SCOPED_TRACE(drawing.name);
    KvbinParts parts;
    drawing.add(parts);
    const std::string image = writeImage(parts);
    KvbinContent content = readImage(image);
    expectSameContent(parts, content);
    KvbinParts again = partsFrom(content);
    // Comparing whole images can show what a comparison of fields lets pass, such as a zero of the
    // other sign or styles in another order. It also requires the writer's choices to follow from
    // the content alone.
    EXPECT_EQ(writeImage(again), image);
    // The fixed-record file of the same drawing reads as the same drawing.
    KvbinContent fixed = readImage(writeFixedLayoutImage(parts));
    expectSameContent(parts, fixed);
    EXPECT_LT(image.size(), writeFixedLayoutImage(parts).size());
  }
}

// The fixed layout dropped the angle of an aligned dimension of the standard style; the packed
// one keeps it.
TEST(PackedEntityRecords, AnAlignedDimensionKeepsItsAngle) {
  KvbinParts parts;
  Vec2 a{0, 0};
  Vec2 b{4, 3};
  Vec2 c{1, 2};
  // The angle is about atan(3/4), the slope from a to b. Type 1, the Standard style, an empty text
  // and default metadata together are the combination whose angle the fixed layout drops.
  const std::uint64_t id =
      parts.store.addDimension(a, b, c, EntityStyle{}, 1, 0.6435, "Standard", "", {});
  // The content is a temporary that lives until the end of the full expression, so the pointer
  // from findDimension must be used within it and not kept in a variable.
  EXPECT_EQ(readImage(writeImage(parts)).store.findDimension(id)->angle, 0.6435);
  EXPECT_EQ(readImage(writeFixedLayoutImage(parts)).store.findDimension(id)->angle, 0.0);
}

// A layer-0 file whose entity section is the given bytes, for `count` entities.
std::string imageWithSection(std::uint32_t count, const std::string& section) {
  KvbinParts parts;
  std::string image = writeImage(parts);
  // Layer zero ends at byte 113 of an image without entities, and the section bytes are inserted
  // there. A change to the size of what comes before has to be followed here, or the section lands
  // in the wrong place.
  constexpr std::size_t kLayerZeroEnd = 64 + 49;
  image.insert(kLayerZeroEnd, section);
  // Inserting bytes does not change the entity count in the header, so it is written by hand at
  // byte 20. It is the caller's number and need not match the section.
  storeU32(image, 20, count);
  // This comes last, so that the image is resealed with the section and the count already in
  // place.
  resealImage(image);
  return image;
}

std::string sectionBytes(const PackedWriter& out) {
  // The length is passed along with the pointer because the body contains zero bytes, which would
  // otherwise end the string early.
  return {reinterpret_cast<const char*>(out.body().data()), out.body().size()};
}

// The style table of one default style and capacities of zero.
std::string sectionHead(std::uint8_t lineweight = 0, std::uint16_t word = 0x8000,
                        std::uint64_t styles = 1, std::uint64_t capacity = 0) {
  // With the default arguments the head takes 24 bytes: one for the style count, 15 for the style
  // and one for each of the eight capacities. The parameters spoil one value at a time and leave
  // the rest well formed.
  PackedWriter out;
  out.count(styles);
  for (std::uint64_t i = 0; i < styles; ++i) {
    out.u32(0xFFFFFF);
    out.u32(0);
    out.u16(3);
    out.u16(0);
    out.u16(word);
    out.u8(lineweight);
  }
  for (int i = 0; i < 8; ++i)
    out.count(capacity);
  return sectionBytes(out);
}

// The body goes into a writer of its own first, because its length stands before it in the record,
// after the kind and the flags.
std::string record(std::uint8_t kind, std::uint8_t flags,
                   const std::function<void(PackedWriter&)>& body) {
  PackedWriter bytes;
  body(bytes);
  PackedWriter out;
  out.u8(kind);
  out.u8(flags);
  out.count(bytes.bodySize());
  return sectionBytes(out) + sectionBytes(bytes);
}

void lineBody(PackedWriter& out) {
  out.real(1.0);
  out.real(2.0);
  // The second point is written against the first, x against 1.0 and y against 2.0. A reader has
  // to use the same references to get back 3.0 and 4.0, as the capacity test checks.
  out.real(3.0, 1.0);
  out.real(4.0, 2.0);
}

// The low two bits of the count give the form of the list, so multiplying by 4 leaves form 0: two
// points are written as 8. The reals after the count start on a fresh control byte.
void pointList(PackedWriter& out, std::uint64_t count) {
  out.count(4 * count);
  out.endReals();
  for (std::uint64_t i = 0; i < count; ++i) {
    out.real(static_cast<double>(i));
    out.real(1.0);
  }
}

// The length of this record fits in one byte, its third. The case that puts 0x7F there therefore
// replaces the whole length with 127, more than the bytes that follow.
const std::string kPlainLine = record(1, 0, lineBody);

TEST(PackedEntityRecords, MalformedRecordsAreRefusedWithTheirReason) {
  // This head is well formed, so in the cases that use it the refusal comes from the record after
  // it.
  const std::string head = sectionHead();
  const struct {
    const char* name;
    // The count written to the header. It is given apart from the section so that the two can
    // disagree, as in the case of 100 entities with a single record.
    std::uint32_t count;
    std::string section;
    const char* message;  // empty: the file reads
  } cases[] = {
      {"a line", 1, head + kPlainLine, ""},
      {"bytes after a body, which a later writer may add", 1,
       head + record(1, 0,
                     [](PackedWriter& out) {
                       lineBody(out);
                       out.u32(0xDEADBEEF);
                     }),
       ""},
      {"a kind of no entity", 1, head + record(4, 0, lineBody), "unknown KVBIN06 entity type"},
      {"a flag the kind does not have", 1, head + record(1, 0x08, lineBody),
       "invalid KVBIN06 packed entity flags"},
      {"a style index past the table", 1,
       head + record(1, kPackedStyleSet,
                     [](PackedWriter& out) {
                       // The table has one style, so 0 is its only valid index and 1 is the first
                       // one past the end.
                       out.count(1);
                       lineBody(out);
                     }),
       "invalid KVBIN06 entity style index"},
      {"an empty style table", 1, sectionHead(0, 0x8000, 0) + kPlainLine,
       "invalid KVBIN06 entity style table"},
      {"more styles than entities", 1, sectionHead(0, 0x8000, 2) + kPlainLine,
       "invalid KVBIN06 entity style table"},
      {"a style word of the older layout", 1, sectionHead(0, 0x0000) + kPlainLine,
       "invalid entity style metadata"},
      {"a style word with reserved bits", 1, sectionHead(0, 0x8200) + kPlainLine,
       "invalid entity style metadata"},
      {"a lineweight no writer makes", 1, sectionHead(250) + kPlainLine,
       "invalid KVBIN06 lineweight"},
      {"an id step past the id space", 2,
       head + kPlainLine +
           record(1, kPackedIdStep,
                  [](PackedWriter& out) {
                    // The first record has id 1, and a step counts from the id after it. Here 2 +
                    // (2^64 - 2) is 2^64, one more than 64 bits hold.
                    out.count(std::numeric_limits<std::uint64_t>::max() - 1);
                    lineBody(out);
                  }),
       "duplicate or invalid stable EntityId in KVBIN06"},
      {"the last id, which is never handed out", 2,
       head + kPlainLine +
           record(1, kPackedIdStep,
                  [](PackedWriter& out) {
                    // One less than in the case before: 2 + (2^64 - 3) gives 2^64 - 1, which fits
                    // in 64 bits but is kept back, so the reason is a different one.
                    out.count(std::numeric_limits<std::uint64_t>::max() - 2);
                    lineBody(out);
                  }),
       "entity id space exhausted"},
      {"a record longer than the payload", 1,
       head + kPlainLine.substr(0, 2) + "\x7F" + kPlainLine.substr(3),
       "invalid KVBIN06 packed entity record"},
      {"a record whose body ends early", 1,
       head + record(1, 0, [](PackedWriter& out) { out.real(1.0); }),
       "KVBIN06 packed record overrun"},
      {"a length of eleven groups", 1, head + std::string("\x01\x00", 2) + std::string(11, '\x80'),
       "invalid KVBIN06 packed count"},
      {"more entities than the payload holds", 100, head + kPlainLine,
       "invalid KVBIN06 packed entity record"},
      {"a path without points", 1,
       head + record(3, 0, [](PackedWriter& out) { pointList(out, 0); }),
       "invalid KVBIN06 path point count"},
      {"a point count past the record", 1,
       head + record(3, 0, [](PackedWriter& out) { out.count(4 * 1000); }),
       "KVBIN06 packed record overrun"},
      {"vertices on a curve", 1,
       head + record(3, kPackedPathVertices, [](PackedWriter& out) { pointList(out, 2); }),
       "polyline extension on non-polyline"},
      {"a spline on a polyline", 1, head + record(2, kPackedPathSpline, lineBody),
       "unsupported path extension"},
      {"vertices and a spline", 1,
       head + record(3, kPackedPathVertices | kPackedPathSpline, lineBody),
       "unsupported path extension"},
      {"vertex columns of no kind", 1,
       head + record(2, kPackedPathVertices,
                     [](PackedWriter& out) {
                       pointList(out, 2);
                       out.u8(0x04);
                     }),
       "invalid KVBIN06 packed entity flags"},
      {"a spline of degree 0", 1,
       head + record(3, kPackedPathSpline,
                     [](PackedWriter& out) {
                       out.count(0);
                       out.count(0);
                       pointList(out, 2);
                     }),
       "invalid KVBIN06 NURBS payload dimensions"},
      {"a surface of two points", 1,
       head + record(5, 0,
                     [](PackedWriter& out) {
                       out.count(1);
                       pointList(out, 2);
                     }),
       "invalid KVBIN06 surface loop point count"},
      {"a surface without loops", 1, head + record(5, 0, [](PackedWriter& out) { out.count(0); }),
       "invalid KVBIN06 surface loop count"},
      {"a dimension's rotation flag of 2", 1,
       head + record(7, kPackedDimensionMetadata,
                     [](PackedWriter& out) {
                       // Everything up to the last byte has to be well formed, in this order and
                       // number, so that the flag of 2 is the first thing the reader can object
                       // to. A field added to the dimension record must be added here too.
                       for (int i = 0; i < 6; ++i)
                         out.real(1.0);
                       out.integer(-1);
                       for (int i = 0; i < 3; ++i)
                         out.real(1.0);
                       out.text("");
                       out.text("");
                       for (int i = 0; i < 5; ++i)
                         out.real(0.0);
                       for (int i = 0; i < 4; ++i)
                         out.integer(-1);
                       for (int i = 0; i < 3; ++i)
                         out.text("");
                       out.u8(2);
                     }),
       "Invalid DIM3 text rotation value"},
      {"a text without its text", 1,
       head + record(8, 0,
                     [](PackedWriter& out) {
                       // The six reals are complete, so the record runs out exactly where the text
                       // should begin.
                       for (int i = 0; i < 6; ++i)
                         out.real(1.0);
                     }),
       "KVBIN06 packed record overrun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // readError gives an empty string when the image reads, so one comparison serves the good and
    // the bad cases. EXPECT lets the remaining cases run after a failure.
    EXPECT_EQ(readError(imageWithSection(c.count, c.section)), c.message);
  }
}

// A record length within the payload length of the header but beyond the file's end fails as a
// short file. The room for the record grows as its bytes arrive: allocated at once, the 48 GiB
// here fail to allocate where no sanitizer reserves address space lazily.
TEST(PackedEntityRecords, ARecordBeyondTheFilesEndFailsAsAShortFile) {
  PackedWriter length;
  length.count(std::uint64_t{48} << 30);
  std::string image = imageWithSection(1, sectionHead() + "\x01\x00" + sectionBytes(length) +
                                              std::string(kKvbinStagingBlockBytes, '\x11'));
  storeU64Le(reinterpret_cast<std::byte*>(image.data() + 48), std::uint64_t{60} << 30);
  EXPECT_EQ(readError(image), "truncated binary input");
}

// Capacities come from the file: beyond what the payload holds they are cut down, not trusted,
// and the drawing reads.
TEST(PackedEntityRecords, CapacitiesBeyondThePayloadAreNotTrusted) {
  // Each of the eight capacities is 2^60, which no allocation could meet.
  const std::string section = sectionHead(0, 0x8000, 1, std::uint64_t{1} << 60) + kPlainLine;
  KvbinContent content = readImage(imageWithSection(1, section));
  // This stops the test before findLine is dereferenced if the line was not read. The record has
  // no id step, so the line gets id 1.
  ASSERT_EQ(content.store.entityIds().size(), 1u);
  EXPECT_EQ(content.store.findLine(1)->b, Vec2(3, 4));
}

}  // namespace
}  // namespace kv::test
