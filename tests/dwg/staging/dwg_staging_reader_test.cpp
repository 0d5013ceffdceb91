// Tests of the staging file reader: header, tables, entity records and their exact faults.
#include "dwg/staging_reader/dwg_staging_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"
#include "tests/dwg/support/staging_file_builder.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::StagingFileBuilder;

// Marks an error string so that a failure without a reason line can be told from one with.
constexpr const char* kUntouched = "untouched";

// The error starts with the marker, not empty, so a test can see whether the reader wrote a reason
// at all.
struct ReadResult {
  bool ok = false;
  std::string error = kUntouched;
  DwgStagingDocument document;
};

// Takes raw bytes so that a test can also pass what no builder would produce, such as a file of 47
// bytes. The temporary directory lives until the return, so the file is there for the whole read
// and no test shares a path with another.
ReadResult readBytes(const std::string& bytes) {
  test::TempDir dir;
  const auto path = dir.path() / "document.kvdwg";
  StagingFileBuilder::write(path, bytes);
  ReadResult result;
  result.ok = readDwgStagingFile(path, result.document, &result.error);
  return result;
}

ReadResult readBuilt(const StagingFileBuilder& b) {
  return readBytes(b.build());
}

// One layer "0", one definition "B" and one entity written by `entity`, version `version`.
StagingFileBuilder oneEntity(std::uint32_t version,
                             const std::function<void(StagingFileBuilder&)>& entity) {
  StagingFileBuilder b;
  b.version = version;
  b.layerCount = 1;
  b.definitionCount = 1;
  b.entityCount = 1;
  // The order is that of the file: scales, layers, definitions, then DIMSTYLE records, then
  // entities. The counts set above must agree with what is written here, because the reader knows
  // only from them how many records to expect.
  b.scales().layer("0").block("B");
  // From version 27 a DIMSTYLE count stands between the tables and the entities. In an older file
  // these four bytes would be taken for the start of the entity record.
  if (version >= 27) b.u32(0);
  entity(b);
  return b;
}

TEST(DwgStagingReader, EmptyVersionFourFileReadsAsEmptyDocument) {
  StagingFileBuilder b;
  b.version = 4;
  b.requestId = 77;
  b.sourceHash = 0xABCDEF;
  const std::string bytes = b.build();
  // A file without any table or record has a fixed size, so this catches a change in the builder's
  // layout before the reader is blamed for it.
  ASSERT_EQ(bytes.size(), 56u);
  const ReadResult r = readBytes(bytes);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.document.requestId, 77u);
  EXPECT_EQ(r.document.sourceHash, 0xABCDEFu);
  EXPECT_TRUE(r.document.layers.empty());
  EXPECT_TRUE(r.document.entities.empty());
  // Version 4 holds no linetype scale (the next test shows that version 5 is refused without one),
  // so this is the default and not a value read.
  EXPECT_EQ(r.document.linetypeScale, 1.0);
}

TEST(DwgStagingReader, HeaderFaultsGiveTheirMessages) {
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* message;
  };
  // Starts each case from the empty version 4 file, which the test above proves readable, so the
  // change made is the one reason for a refusal. The inner lambda holds the change by copy because
  // it runs later, in the loop, when the parameter is gone.
  const auto header = [](auto change) {
    return [change] {
      StagingFileBuilder b;
      b.version = 4;
      change(b);
      return b.build();
    };
  };
  const Case cases[] = {
      {"version 5 without the scale", header([](StagingFileBuilder& b) { b.version = 5; }),
       "truncated DWG staging file"},
      {"version 32", header([](StagingFileBuilder& b) { b.version = 32; }),
       "unsupported DWG staging version/header"},
      {"version 0", header([](StagingFileBuilder& b) { b.version = 0; }),
       "unsupported DWG staging version/header"},
      {"header length 64", header([](StagingFileBuilder& b) { b.headerLength = 64; }),
       "unsupported DWG staging version/header"},
      {"version checked before counts", header([](StagingFileBuilder& b) {
         // Two faults in one file: the message of the version must win, since the meaning of the
         // other header fields depends on it.
         b.version = 32;
         b.entityCount = 5000001;
       }),
       "unsupported DWG staging version/header"},
      {"bad magic", header([](StagingFileBuilder& b) { b.magic = std::string("KVDWG02", 8); }),
       "bad DWG staging magic"},
      {"entity count", header([](StagingFileBuilder& b) { b.entityCount = 5000001; }),
       "DWG staging count exceeds safety limit"},
      {"layer count", header([](StagingFileBuilder& b) { b.layerCount = 100001; }),
       "DWG staging count exceeds safety limit"},
      {"definition count", header([](StagingFileBuilder& b) { b.definitionCount = 500001; }),
       "DWG staging count exceeds safety limit"},
      {"crc", header([](StagingFileBuilder& b) {
         // The builder must be told to keep a given checksum; otherwise it writes one that matches
         // and the file would read.
         b.overrideCrc = true;
         b.crc = 1;
       }),
       "DWG staging CRC mismatch"},
      {"one trailing byte", header([](StagingFileBuilder& b) { b.u8(0); }),
       "DWG staging has trailing/structurally inconsistent bytes"},
      // Entity records need at least 20 bytes each: a hostile count never sizes the vector.
      {"entity count beyond the file",
       header([](StagingFileBuilder& b) { b.entityCount = 4000000; }),
       "truncated DWG staging file"},
      {"shorter than 48 bytes", [] { return std::string(47, 'K'); },
       "invalid DWG staging file size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = readBytes(c.bytes());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
  }
}

// A file that cannot be found gets the same message as one that is too short; callers cannot tell
// the two apart by the text.
TEST(DwgStagingReader, MissingFileGivesSizeMessage) {
  test::TempDir dir;
  DwgStagingDocument document;
  std::string error;
  EXPECT_FALSE(readDwgStagingFile(dir.path() / "absent.kvdwg", document, &error));
  EXPECT_EQ(error, "invalid DWG staging file size");
}

TEST(DwgStagingReader, OverlongNulGivesOffsetOfFirstContentByte) {
  StagingFileBuilder b;
  b.version = 4;
  b.layerCount = 1;
  // Taken before the string is appended: its length field is four bytes, so the content starts
  // four bytes on from here. The reported offset must point at the text and not at the length.
  const std::size_t offset = b.offset() + 4;
  // C0 80 is NUL spelt in two bytes, which UTF-8 forbids, though a lax decoder would take it for a
  // character.
  b.str("\xC0\x80").u32(0).u8(0);
  const ReadResult r = readBuilt(b);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "DWG staging contains invalid UTF-8 text at byte offset " + std::to_string(offset));
}

TEST(DwgStagingReader, OversizedStringFailsBeforeItsBytes) {
  StagingFileBuilder b;
  b.version = 4;
  b.layerCount = 1;
  // The length is one more than 1048576 (2 to the power 20) and only 16 bytes follow, so the
  // string is both too long and cut off. The message shows that the limit is checked first, before
  // anything is sized or read by the length.
  b.u32(1048577).bytes(std::string(16, 'a'));
  const ReadResult r = readBuilt(b);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "DWG staging string exceeds limit");
}

// Zero and negative global scales are replaced and not refused, and the entity scale of 0.5 beside
// them is kept. An entity's own scale of 0 is treated otherwise: the prefix test below has it
// refused.
TEST(DwgStagingReader, GlobalLinetypeScaleNotPositiveReadsAsOne) {
  for (double scale : {0.0, -2.0}) {
    SCOPED_TRACE(scale);
    StagingFileBuilder b;
    b.version = 7;
    b.scales(scale, 0.5);
    const ReadResult r = readBuilt(b);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.document.linetypeScale, 1.0);
    EXPECT_EQ(r.document.entityLinetypeScale, 0.5);
  }
}

// From version 29 on a file names its drawing's units, and every length reads in millimetres by
// the DXF import's table of them; older files read as they were written.
TEST(DwgStagingReader, LengthsReadInMillimetresByTheDrawingsUnits) {
  struct Case {
    std::uint32_t version;
    std::uint16_t units;
    double factor;  // 0: refused
  };
  // In inches the circle's centre (2, -3) becomes (50.8, -76.2) and its radius 0.5 becomes 12.7.
  // Version 28 names code 1 too but has no units field, so nothing is scaled; codes 0 and 99 leave
  // lengths alone. The unit of code 19 is so long that even these small coordinates pass 1e15
  // millimetres.
  const Case cases[] = {
      {28, 1, 1.0}, {29, 4, 1.0},  {29, 0, 1.0},  {29, 1, 25.4},
      {29, 6, 1e3}, {29, 99, 1.0}, {29, 19, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " units " + std::to_string(c.units));
    // A circle of radius 0.5 about (2, -3), in a drawing of linetype scale 2.
    StagingFileBuilder circle;
    circle.version = c.version;
    circle.insertionUnits = c.units;
    circle.layerCount = 1;
    circle.definitionCount = 1;
    circle.entityCount = 1;
    circle.scales(2.0).layer("0").block("B");
    circle.u32(0);
    circle.prefix(3).pt(2, -3).f64(0.5).noSource();
    const ReadResult r = readBuilt(circle);
    if (c.factor == 0.0) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error,
                "DWG staging length beyond 1e15 millimetres in the drawing's units, handle=1A");
      // A refused file promises no entity, so the checks below must not run for it.
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error;
    const DwgStagedEntity& e = r.document.entities.at(0);
    EXPECT_DOUBLE_EQ(e.firstPoint.x, 2 * c.factor);
    EXPECT_DOUBLE_EQ(e.firstPoint.y, -3 * c.factor);
    EXPECT_DOUBLE_EQ(e.radius, 0.5 * c.factor);
    // The drawing's linetype scale stretches dash lengths and so is scaled like a length: 2
    // becomes 50.8 in inches.
    EXPECT_DOUBLE_EQ(r.document.linetypeScale, 2.0 * c.factor);
    // The entity's own scale is only a ratio on top of the drawing's; converting it as well would
    // apply the unit twice.
    EXPECT_EQ(e.linetypeScale, 1.0);
  }
}

// From version 30 the tables open with how points are drawn after the units code: a size in
// drawing units reads in millimetres like every length, a share of the view as it is; older
// files draw points as dots, and a size that is no number refuses the file.
TEST(DwgStagingReader, ThePointDisplayFollowsTheUnitsCode) {
  StagingFileBuilder b;
  // The last two arguments are the point mode and size. The negative size is the share of the
  // view, which must come back unchanged.
  b.version = 30;
  b.scales(1.0, 0.5, 35, -5.0).u32(0);  // and no DIMSTYLE records
  const ReadResult r = readBuilt(b);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.document.entityLinetypeScale, 0.5);
  EXPECT_EQ(r.document.pointDisplay, (PointDisplay{35, -5.0}));

  StagingFileBuilder inches;
  inches.version = 30;
  inches.insertionUnits = 1;
  // The positive size is a length, so 2 inches must read as 50.8.
  inches.scales(1.0, 1.0, 3, 2.0).u32(0);
  const ReadResult inInches = readBuilt(inches);
  ASSERT_TRUE(inInches.ok) << inInches.error;
  EXPECT_EQ(inInches.document.pointDisplay, (PointDisplay{3, 50.8}));

  StagingFileBuilder older;
  older.version = 29;
  // The same mode and size are handed to the builder, but version 29 has no place for them, so the
  // read must give the default display and still find the DIMSTYLE count where it belongs.
  older.scales(1.0, 0.5, 35, -5.0).u32(0);
  const ReadResult old = readBuilt(older);
  ASSERT_TRUE(old.ok) << old.error;
  EXPECT_EQ(old.document.pointDisplay, PointDisplay{});

  StagingFileBuilder nan;
  nan.version = 30;
  // No DIMSTYLE count follows here, yet the message is not the one for a truncated file: the
  // number is checked as soon as it is read.
  nan.scales(1.0, 1.0, 2, std::numeric_limits<double>::quiet_NaN());
  const ReadResult refused = readBuilt(nan);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "DWG staging contains NaN/Inf");
}

TEST(DwgStagingReader, LayerRecordsAndTheirFaults) {
  StagingFileBuilder good;
  good.version = 14;
  good.layerCount = 1;
  // The flags 1 and 4 are on and locked; the bit for plotting is not set, so plot must read false.
  // After the linetype name come colour index, true colour mark, lineweight, transparency and plot
  // style handle. Version 14 has these fields but no DIMSTYLE table, so the file can end here.
  good.scales().str("Walls").u32(0x102030).u8(1 | 4).str("").i16(7).u8(1).i16(25).u8(80).str("F0");
  const ReadResult r = readBuilt(good);
  ASSERT_TRUE(r.ok) << r.error;
  const DwgStagedLayer& layer = r.document.layers.at(0);
  EXPECT_EQ(layer.name, "Walls");
  EXPECT_EQ(layer.colour, 0x102030u);
  EXPECT_TRUE(layer.on);
  EXPECT_TRUE(layer.locked);
  EXPECT_FALSE(layer.plot);
  EXPECT_EQ(layer.linetypeName, "Continuous");
  EXPECT_EQ(layer.sourceAci, 7);
  EXPECT_TRUE(layer.sourceTrueColour);
  EXPECT_EQ(layer.sourceLineweight, 25);
  EXPECT_EQ(layer.sourceTransparency, 80);
  EXPECT_EQ(layer.sourcePlotStyleHandle, "F0");

  struct Case {
    const char* name;
    std::int16_t aci;
    std::int16_t weight;
    const char* layerName;
    const char* message;
  };
  // Each row has one wrong field. 212 lies just above 211, the heaviest lineweight DWG knows,
  // while -3 is a valid weight although negative, so a plain check for negative numbers would be
  // wrong.
  const Case cases[] = {
      {"aci 256", 256, -3, "A", "Invalid staged DWG layer properties"},
      {"lineweight 212", 7, 212, "A", "Invalid staged DWG layer properties"},
      {"empty name", 7, -3, "", "empty DWG layer name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StagingFileBuilder b;
    b.version = 14;
    b.layerCount = 1;
    b.scales().str(c.layerName).u32(0).u8(0).str("").i16(c.aci).u8(0).i16(c.weight).u8(0).str("");
    const ReadResult bad = readBuilt(b);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, c.message);
  }
}

TEST(DwgStagingReader, EntityPrefixChecks) {
  struct Case {
    const char* name;
    std::uint32_t version;
    std::uint32_t layer;
    std::int32_t owner;
    // Bit 4 takes the linetype from the layer and bit 8 hides the entity, so 5 is 1 with 4, and 13
    // is 5 with 8.
    std::uint8_t flags;
    std::uint16_t linetype;
    double linetypeScale;
    bool ok;
    const char* message;  // kUntouched: refused without a reason line
  };
  // The file has one layer and one definition, so index 1 is the first out of range for both. A
  // negative owner is not an index but model space, whatever its value. Linetype 23 is refused
  // only where it would be used: not when the layer decides, and not before version 6. The row
  // with layer 9 has two faults and fixes which is reported.
  const Case cases[] = {
      {"owner -7 is model space", 27, 0, -7, 5, 0, 1.0, true, ""},
      {"owner equal to the count", 27, 0, 1, 5, 0, 1.0, false,
       "DWG staging entity references invalid owner block"},
      {"layer out of range", 27, 1, -1, 5, 0, 1.0, false,
       "DWG staging entity references invalid layer"},
      {"linetype 23", 27, 0, -1, 1, 23, 1.0, false, "DWG staging entity has invalid linetype id"},
      {"linetype 23 by layer", 27, 0, -1, 5, 23, 1.0, true, ""},
      {"linetype 23 before version 6", 5, 0, -1, 1, 23, 1.0, true, ""},
      {"linetype checked before layer", 27, 9, -1, 1, 23, 1.0, false,
       "DWG staging entity has invalid linetype id"},
      {"entity linetype scale 0", 27, 0, -1, 5, 0, 0.0, false, kUntouched},
      {"flag 8 marks it invisible", 27, 0, -1, 13, 0, 1.0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = readBuilt(oneEntity(c.version, [&](StagingFileBuilder& b) {
      b.prefix(2, c.layer, c.owner, "2B", c.flags, c.linetype, c.linetypeScale).pt(1.0, 2.0);
      b.noSource();
    }));
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (!c.ok) {
      EXPECT_EQ(r.error, c.message);
    } else {
      const DwgStagedEntity& e = r.document.entities.at(0);
      // The negative owner is kept as staged and not turned into -1, so code that looks for model
      // space must test for below zero.
      EXPECT_EQ(e.ownerDefinition, c.owner);
      EXPECT_EQ(e.handle, "2B");
      EXPECT_EQ(e.firstPoint.y, 2.0);
      // The code is kept even when the layer's linetype applies: the row with flags 5 still gives
      // 23. Version 5 gives 0.
      EXPECT_EQ(e.linetypeCode, c.version >= 6 ? c.linetype : 0);
      EXPECT_EQ(e.invisible, (c.flags & 8) != 0);
    }
  }
}

TEST(DwgStagingReader, UnknownTypeAndTypesOlderThanTheirVersion) {
  // Type 16 exists from version 28 on, so to a version 27 file it is as unknown as any other
  // number.
  ReadResult r = readBuilt(oneEntity(27, [](StagingFileBuilder& b) { b.prefix(16); }));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "unknown DWG staging entity type");
  // Type 9 is known, but not yet in version 2. That is refused too, though without a reason line,
  // so callers must go by the return value and not by the error text.
  r = readBuilt(oneEntity(2, [](StagingFileBuilder& b) { b.prefix(9).u32(0); }));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, kUntouched);
}

TEST(DwgStagingReader, DimStyleNamesAndHandlesAreUnique) {
  struct Case {
    const char* name;
    const char* firstName;
    const char* firstHandle;
    const char* secondName;
    const char* secondHandle;
    const char* message;
  };
  // Names are compared without regard to case. Handles are compared as hexadecimal numbers: 0x001a
  // loses its prefix and zeros and equals 1A, which a comparison of the strings would let through.
  const Case cases[] = {
      {"names differ in case", "Standard", "", "STANDARD", "",
       "invalid/duplicate DWG DIMSTYLE name (case-insensitive)"},
      {"handles differ in form", "A", "1A", "B", "0x001a", "duplicate DWG DIMSTYLE handle"},
      {"name with line feed", "A", "", "B\n", "",
       "invalid/duplicate DWG DIMSTYLE name (case-insensitive)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StagingFileBuilder b;
    b.scales().u32(2);
    // A style is its name, handle, font name, font file and the number of name and value pairs
    // that follow, here none.
    b.str(c.firstName).str(c.firstHandle).str("").str("").u32(0);
    b.str(c.secondName).str(c.secondHandle).str("").str("").u32(0);
    const ReadResult r = readBuilt(b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
  }
  StagingFileBuilder good;
  good.scales()
      .u32(1)
      .str("Standard")
      .str("1A")
      .str("Arial")
      .str("arial.ttf")
      .u32(1)
      .str("TextHeight")
      .str("2.5");
  const ReadResult r = readBuilt(good);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.document.dimStyles.size(), 1u);
  EXPECT_EQ(r.document.dimStyles[0].variables.at(0).second, "2.5");

  StagingFileBuilder badCount;
  // No record follows the count, so this message instead of a truncation shows that the limit is
  // checked before any style is read.
  badCount.scales().u32(100001);
  EXPECT_EQ(readBuilt(badCount).error, "invalid DWG DIMSTYLE table count");
}

TEST(DwgStagingReader, SplineKnotCountMustMatch) {
  const auto polyline = [](std::uint32_t knots) {
    return oneEntity(27, [knots](StagingFileBuilder& b) {
      // The first 1 after the zero count marks a spline by control points and the next is its
      // degree. The knots must number control points plus degree plus one: 2 + 1 + 1 = 4.
      b.prefix(5).u32(0).u8(1).i32(1).i32(0).u32(2).u32(knots).pt(0, 0).pt(10, 0).f64(1).f64(1);
      // Writes as many knots as the record declares: 0, 0, 1, 1 for four and 0, 0, 1 for three.
      // The short case therefore has no bytes lacking or left over, and only the rule on the count
      // can refuse it.
      for (std::uint32_t i = 0; i < knots; ++i)
        b.f64(i < 2 ? 0.0 : 1.0);
      b.noSource();
    });
  };
  const ReadResult good = readBuilt(polyline(4));
  ASSERT_TRUE(good.ok) << good.error;
  ASSERT_TRUE(good.document.entities.at(0).spline.has_value());
  EXPECT_EQ(good.document.entities[0].spline->controlPoints.at(1).x, 10.0);
  const ReadResult bad = readBuilt(polyline(3));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, kUntouched);
}

TEST(DwgStagingReader, ImageNeedsSourcePayload) {
  const auto image = [](std::uint8_t kind) {
    return oneEntity(27, [kind](StagingFileBuilder& b) {
      b.prefix(15).pt(0, 0).pt(1, 1).u32(1).u32(3).pt(0, 0).pt(1, 0).pt(0, 1).u8(kind);
      // A source is its kind, the payload's length and bytes, then the preview's width and height
      // and its pixels at four bytes each: 1 by 1 gives the four bytes wxyz. Kind 0 is no source
      // at all, so nothing may follow it.
      if (kind != 0) b.u32(3).bytes("abc").u32(1).u32(1).bytes("wxyz");
    });
  };
  const ReadResult good = readBuilt(image(1));
  ASSERT_TRUE(good.ok) << good.error;
  const DwgStagedEntity& e = good.document.entities.at(0);
  ASSERT_TRUE(e.source);
  EXPECT_EQ(e.source->payload->size(), 3u);
  ASSERT_TRUE(e.source->preview);
  EXPECT_EQ(e.source->preview->pixels.size(), 4u);
  EXPECT_TRUE(e.closed);
  // An image has nothing to draw without its source, so kind 0, which ends other records properly,
  // is refused here. Kind 7 has well-formed bytes but is no known kind.
  for (std::uint8_t kind : {0, 7}) {
    // As a plain uint8_t the trace would print a control character instead of the number.
    SCOPED_TRACE(int{kind});
    EXPECT_FALSE(readBuilt(image(kind)).ok);
  }
}

TEST(DwgStagingReader, InsertFieldsDynamicRootAndClip) {
  const auto insert = [](std::int32_t root) {
    return oneEntity(27, [root](StagingFileBuilder& b) {
      b.prefix(8).pt(5, 6).f64(2).f64(3).f64(0).i32(0);
      // After the two axes come columns, rows and their spacings: two columns 10 apart in one row.
      b.pt(1, 0).pt(0, 1).i32(2).i32(1).f64(10).f64(0);
      b.u8(1).u32(4).pt(0, 0).pt(4, 0).pt(4, 4).pt(0, 4);
      // One attribute: tag, value and a 0 saying that no placement of its own follows. With a 1
      // the reader would expect a point, a height and angles next.
      b.u32(1).str("TAG").str("%%d").u8(0);
      b.i32(root).noSource();
    });
  };
  const ReadResult r = readBuilt(insert(0));
  ASSERT_TRUE(r.ok) << r.error;
  const DwgStagedEntity& e = r.document.entities.at(0);
  // The staged root 0 is the very definition the INSERT places, and it reads as -1, the value for
  // no separate root.
  EXPECT_EQ(e.dynamicRoot, -1);
  EXPECT_EQ(e.columns, 2);
  EXPECT_EQ(e.scaleY, 3.0);
  EXPECT_EQ(e.clip.state, kXclipEnabled);
  // The code %%d becomes the degree sign, here in its two UTF-8 bytes, so attribute values are
  // normalised like texts.
  EXPECT_EQ(e.attributes.at(0).value, "\xC2\xB0");
  // Root 1 is the first index past the single definition.
  const ReadResult bad = readBuilt(insert(1));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "DWG staging has invalid dynamic block root");
}

TEST(DwgStagingReader, TextIsNormalisedAndNeedsPositiveHeight) {
  const auto text = [](double height) {
    return oneEntity(27, [height](StagingFileBuilder& b) {
      b.prefix(6, 0, -1, "3C").pt(0, 0).f64(height).f64(0).f64(0).str("\\U+00B1%%c");
      b.u8(0).str("").str("romans").noSource();
    });
  };
  const ReadResult good = readBuilt(text(2.5));
  ASSERT_TRUE(good.ok) << good.error;
  // Both kinds of escape are resolved in one string: \U+00B1 gives the plus-minus sign and %%c the
  // diameter sign U+2300.
  EXPECT_EQ(good.document.entities.at(0).text, "\xC2\xB1\xE2\x8C\x80");
  EXPECT_EQ(good.document.entities[0].font, "romans");
  EXPECT_EQ(readBuilt(text(0.0)).error, "DWG staging text has no positive height, handle=3C");
  // NaN also fails a test for a positive height, but the general check on numbers comes first, so
  // the message has no handle.
  EXPECT_EQ(readBuilt(text(std::nan(""))).error, "DWG staging contains NaN/Inf");
}

// An MTEXT is kept by the top-left corner of its block: the attachment point and the spacing
// factor its source fields name move the staged insertion point there; without them it stays.
TEST(DwgStagingReader, MTextMovesToTheTopLeftCornerItsSourceFieldsName) {
  const auto mtext = [](const std::string& payload) {
    return oneEntity(27, [payload](StagingFileBuilder& b) {
      // Height 3, no rotation, width 40 and two lines, since \P breaks the line. The corners
      // expected below follow from these numbers.
      b.prefix(7, 0, -1, "4D").pt(100, 50).f64(3).f64(0).f64(40).str("a\\Pb");
      b.u8(0).str("").str("");
      if (payload.empty()) {
        b.noSource();
      } else {
        b.u8(static_cast<std::uint8_t>(CadSourceKind::kSpatialMetadata));
        // The two zeros are the width and height of a preview that is not there, so no pixels
        // follow.
        b.u32(static_cast<std::uint32_t>(payload.size())).bytes(payload).u32(0).u32(0);
      }
    });
  };
  // Encodes the fields with the program's own function, so the test follows the payload format
  // without spelling it out. The bytes are copied into a string because they belong to the source,
  // which ends with this call.
  const auto fields = [](std::vector<SpatialSourceField> list) {
    const auto source = makeSpatialSource(nullptr, std::move(list));
    const CadPayload& bytes = *source->payload;
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  struct Case {
    const char* name;
    std::string payload;
    Vec2 corner;
  };
  // Lines stand 5/3 of the height apart, so 5, and the block is 3 + 5 = 8 high. From the middle
  // centre the corner is half the width left and half the height up: (100 - 20, 50 + 4). With
  // double spacing the block is 3 + 10 = 13 high, and from the bottom right the corner is (100 -
  // 40, 50 + 13). Attachments run from 1 to 9, so 12 moves nothing.
  const Case cases[] = {
      {"no source", "", {100, 50}},
      {"top left", fields({{"Text.Attachment", 1, {1}}}), {100, 50}},
      {"middle centre", fields({{"Text.Attachment", 1, {5}}}), {80, 54}},
      {"bottom right, double spacing",
       fields({{"Text.LineSpacing", 1, {2}}, {"Text.Attachment", 1, {9}}}),
       {60, 63}},
      {"unknown attachment", fields({{"Text.Attachment", 1, {12}}}), {100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult read = readBuilt(mtext(c.payload));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_NEAR(read.document.entities.at(0).firstPoint.x, c.corner.x, 1e-9);
    EXPECT_NEAR(read.document.entities.at(0).firstPoint.y, c.corner.y, 1e-9);
  }
  std::string truncated = fields({{"Text.Attachment", 1, {5}}});
  // The record's length is taken from the shortened payload, so the file itself stays consistent
  // and the fault lies inside the source alone.
  truncated.pop_back();
  EXPECT_EQ(readBuilt(mtext(truncated)).error,
            "DWG staging MTEXT has a malformed source, handle=4D");
}

TEST(DwgStagingReader, DimensionFaultsNameTheHandle) {
  const auto dimension = [](std::uint8_t kind, double presentation) {
    return oneEntity(27, [=](StagingFileBuilder& b) {
      b.prefix(12, 0, -1, "D1").pt(0, 0).pt(5, 0).pt(2, 2).u8(kind).f64(0).str("Standard").str("");
      b.i32(2).f64(1).f64(2.5).f64(1).str("").str("mm");
      // The fifth number is the presentation value the test varies, and the closing 3 holds the
      // suppress flags read back below.
      b.f64(0.5).f64(0).f64(0).f64(0).f64(presentation).i32(-1).i32(-1).i32(-1).i32(3);
      b.str("").str("").str("");
      // The 1 says that the text has a rotation of its own, the 0.25 after it.
      b.u8(1).f64(0.25).f64(1);
      for (int i = 0; i < 9; ++i)
        b.i32(-1);
      b.noSource();
    });
  };
  const ReadResult good = readBuilt(dimension(1, 1.0));
  ASSERT_TRUE(good.ok) << good.error;
  const DimensionMetadata& m = good.document.entities.at(0).dimension;
  EXPECT_EQ(m.precision, 2);
  EXPECT_EQ(m.textSuffix, "mm");
  EXPECT_EQ(m.suppressFlags, 3);
  EXPECT_EQ(m.textRotation, 0.25);
  // Kind and presentation are checked apart, each with its own message. Both name the handle, by
  // which the dimension can be found in the drawing.
  EXPECT_EQ(readBuilt(dimension(5, 1.0)).error,
            "Invalid or unsupported DWG DIMENSION staging record, handle=D1");
  EXPECT_EQ(readBuilt(dimension(1, 0.0)).error,
            "Invalid DWG DIMSTYLE v24 presentation metadata, handle=D1");
}

TEST(DwgStagingReader, ViewportVisibilityFollowsStatusFlags) {
  const auto viewport = [](std::int32_t flags, std::uint8_t renderMode) {
    return oneEntity(27, [=](StagingFileBuilder& b) {
      b.prefix(11).pt(0, 0).f64(10).f64(5).pt(0, 0).pt(1, 1).f64(0).f64(0).u8(1);
      b.i32(2).i32(1).f64(0).f64(0).f64(0).f64(1).pt(0, 0).pt(1, 1).pt(2, 2).i32(flags);
      // Frozen layers are listed by name and not by index: a count, then the names.
      b.u8(renderMode).u8(0).u16(0).u32(1).str("Hidden").str("").noSource();
    });
  };
  ReadResult r = readBuilt(viewport(0, 0));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.document.entities.at(0).viewportOn);
  EXPECT_EQ(r.document.entities[0].frozenLayers.at(0), "Hidden");
  // Only the bit 0x20000 differs from the record above, so it alone turns the viewport off. It is
  // an off bit: with no flags set the viewport is on.
  r = readBuilt(viewport(0x20000, 0));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.document.entities.at(0).viewportOn);
  EXPECT_EQ(readBuilt(viewport(0, 7)).error, "DWG staging VIEWPORT render mode is invalid");
}

TEST(DwgStagingReader, AttributeWithOwnPlacementGetsTransform) {
  StagingFileBuilder b;
  b.layerCount = 1;
  b.definitionCount = 1;
  b.entityCount = 2;
  // The definition's base point is (1, 0), the point an INSERT puts at its insertion point. It is
  // not the origin, so a transform that forgot it would miss the positions below.
  b.scales().layer("0").block("B", 1.0, 0.0).u32(0);
  // The attribute definition: a TEXT of height 1 at (1, 0) in definition B.
  b.prefix(6, 0, 0).pt(1, 0).f64(1).f64(0).f64(0).str("X").u8(1).str("TAG").str("").noSource();
  // INSERT at (100, 0), scaled 2, with an attribute at (110, 5), height 4, turned 90 degrees.
  b.prefix(8).pt(100, 0).f64(2).f64(2).f64(0).i32(0);
  b.pt(1, 0).pt(0, 1).i32(1).i32(1).f64(0).f64(0).u8(0).u32(0);
  // The 1 says that a placement follows: point, height, rotation and one more number.
  b.u32(1).str("TAG").str("v").u8(1).pt(110, 5).f64(4).f64(M_PI / 2).f64(0).i32(-1).noSource();
  const ReadResult r = readBuilt(b);
  ASSERT_TRUE(r.ok) << r.error;
  const DwgStagedEntity& insert = r.document.entities.at(1);
  const DwgStagedAttribute& a = insert.attributes.at(0);
  ASSERT_TRUE(a.hasTransform);
  // The INSERT sends a point (x, y) of the definition to (100 + 2(x - 1), 2y). To land at (110, 5)
  // the attribute's transform must therefore first move (1, 0) to (6, 2.5). It works inside the
  // definition, and the order cannot be swapped.
  const AffineFunction2D place = insertPlacementTransform(insert, {1.0, 0.0}, {0.0, 0.0});
  const Vec2 origin = place.apply(a.transform.apply({1.0, 0.0}));
  EXPECT_NEAR(origin.x, 110.0, 1e-9);
  EXPECT_NEAR(origin.y, 5.0, 1e-9);
  // One unit along the definition's x axis ends 4 units up: height ratio 4 and a quarter turn.
  const Vec2 along = place.apply(a.transform.apply({2.0, 0.0}));
  EXPECT_NEAR(along.x, 110.0, 1e-9);
  EXPECT_NEAR(along.y, 9.0, 1e-9);
}

TEST(DwgStagingReader, InsertPlacementOffsetsCellsWithoutScaling) {
  DwgStagedEntity insert;
  insert.type = 8;
  insert.firstPoint = {10.0, 0.0};
  insert.scaleX = 3.0;
  insert.scaleY = 3.0;
  insert.rotation = M_PI / 2;
  // The second point is the definition's base and the third the offset of the array cell. The
  // offset is turned with the INSERT but not scaled: (5, 0) becomes (0, 5), so the base lands at
  // (10, 5). Scaled by 3 it would land at (10, 15), and the cells of a scaled array would drift
  // apart.
  const AffineFunction2D t = insertPlacementTransform(insert, {1.0, 0.0}, {5.0, 0.0});
  const Vec2 base = t.apply({1.0, 0.0});
  EXPECT_NEAR(base.x, 10.0, 1e-12);
  EXPECT_NEAR(base.y, 5.0, 1e-12);
  // One unit right of the base is scaled to 3 and turned upwards, from (10, 5) to (10, 8), so the
  // geometry takes the scale that the offset does not.
  const Vec2 q = t.apply({2.0, 0.0});
  EXPECT_NEAR(q.x, 10.0, 1e-12);
  EXPECT_NEAR(q.y, 8.0, 1e-12);
}

}  // namespace
}  // namespace kv
