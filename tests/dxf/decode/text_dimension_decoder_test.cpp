// TEXT, MTEXT, ATTRIB, ATTDEF and DIMENSION runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/store/entity_records.h"
#include "core/text/text_block_lines.h"
#include "tests/dxf/decode/decode_test_records.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using test::decodeOne;
using test::dxfRecord;
using test::geometryOf;

using kv::test::kPi;

TEST(DecodeDxfText, JoinsAndNormalisesTheContent) {
  struct Case {
    const char* name;
    DxfRecord record;
    const char* text;
  };
  const Case cases[] = {
      {"mtext continuation", dxfRecord("MTEXT", {{3, "AB"}, {1, "EF"}, {3, "CD"}}), "ABCDEF"},
      {"attdef prompt", dxfRecord("ATTDEF", {{3, "P"}, {1, "V"}}), "V"},
      {"paragraph break", dxfRecord("MTEXT", {{1, "one\\Ptwo\\p"}}), "one\ntwo\\p"},
      {"escapes and codes", dxfRecord("TEXT", {{1, "\\U+00E9 %%d"}}), "\xC3\xA9 \xC2\xB0"},
      // The codes a saved text writes back stay as they were read.
      {"line toggles kept", dxfRecord("TEXT", {{1, "%%UMASTER%%u 50%%% %%065"}}),
       "%%UMASTER%%u 50%%% %%065"},
      // A caret pair split over two groups is still one pair.
      {"caret pairs", dxfRecord("MTEXT", {{3, "a^"}, {1, "Ib^ c"}}), "a\tb^c"},
      {"no text", dxfRecord("ATTRIB", {}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record);
    EXPECT_EQ(result.status, DecodedDxfStatus::kGeometry);
    EXPECT_EQ(geometryOf<DxfTextGeometry>(result).text, c.text);
  }
}

TEST(DecodeDxfText, TakesDefaultsForHeightAndStyle) {
  const DecodedDxfEntity plain = decodeOne(dxfRecord("TEXT", {{1, "x"}, {41, "0.8"}}), 2.0);
  const DxfTextGeometry& text = geometryOf<DxfTextGeometry>(plain);
  EXPECT_EQ(text.height, 500.0);
  EXPECT_EQ(text.style, "STANDARD");
  // A TEXT's group 41 is the width factor of its letters, which no unit scales; only an MTEXT
  // has a box width.
  EXPECT_EQ(text.width, 0.0);
  EXPECT_EQ(text.slant.widthFactor, 0.8);
  EXPECT_FALSE(text.isMText);
  EXPECT_FALSE(plain.geometric);

  const DecodedDxfEntity styled = decodeOne(dxfRecord("MTEXT", {{7, "romans"}, {40, "-3"}}));
  EXPECT_EQ(geometryOf<DxfTextGeometry>(styled).style, "ROMANS");
  // Heights go on as read; the recovery report judges them.
  EXPECT_EQ(geometryOf<DxfTextGeometry>(styled).height, -3.0);
  EXPECT_TRUE(geometryOf<DxfTextGeometry>(styled).isMText);
}

// A width factor or oblique angle that is no usable number leaves the text at its font's width
// and upright: the TEXT is kept, not quarantined.
TEST(DecodeDxfText, AWidthFactorOrObliqueAngleOfNoUsableNumberFallsBack) {
  struct Case {
    const char* name;
    DxfRecord record;
    double widthFactor;
    double obliqueAngle;
  };
  const Case cases[] = {
      {"NaN width factor", dxfRecord("TEXT", {{1, "x"}, {41, "nan"}, {51, "15"}}), 1.0,
       15.0 * kPi / 180.0},
      {"NaN oblique angle", dxfRecord("TEXT", {{1, "x"}, {41, "0.5"}, {51, "nan"}}), 0.5, 0.0},
      {"infinite both", dxfRecord("ATTDEF", {{1, "x"}, {41, "inf"}, {51, "-inf"}}), 1.0, 0.0},
      {"hexadecimal width factor", dxfRecord("TEXT", {{1, "x"}, {41, "0x10"}}), 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record);
    ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
    EXPECT_EQ(geometryOf<DxfTextGeometry>(result).slant.widthFactor, c.widthFactor);
    EXPECT_NEAR(geometryOf<DxfTextGeometry>(result).slant.obliqueAngle, c.obliqueAngle, 1e-15);
  }
}

TEST(DecodeDxfText, PlacesMTextByItsDirectionVector) {
  const DecodedDxfEntity up = decodeOne(dxfRecord("MTEXT", {{11, "0"}, {21, "1"}, {50, "30"}}));
  EXPECT_DOUBLE_EQ(geometryOf<DxfTextGeometry>(up).rotation, kPi / 2);
  const DecodedDxfEntity none =
      decodeOne(dxfRecord("MTEXT", {{10, "3"}, {11, "0"}, {21, "0"}, {50, "30"}, {230, "-1"}}));
  EXPECT_DOUBLE_EQ(geometryOf<DxfTextGeometry>(none).rotation, kPi / 6);
  // MTEXT points are world points: the extrusion is not applied.
  EXPECT_EQ(geometryOf<DxfTextGeometry>(none).position, (Vec2{3, 0}));

  // The frame repeated after an embedded object does not place the text.
  const DecodedDxfEntity embedded = decodeOne(dxfRecord("MTEXT", {{10, "3"},
                                                                  {20, "4"},
                                                                  {40, "2"},
                                                                  {1, "x"},
                                                                  {101, "Embedded Object"},
                                                                  {10, "1"},
                                                                  {20, "0"},
                                                                  {11, "3"},
                                                                  {21, "4"},
                                                                  {40, "50"}}));
  EXPECT_EQ(geometryOf<DxfTextGeometry>(embedded).rotation, 0.0);
  EXPECT_EQ(geometryOf<DxfTextGeometry>(embedded).position, (Vec2{3, 4}));
  EXPECT_EQ(geometryOf<DxfTextGeometry>(embedded).width, 0.0);
}

// An MTEXT laid out in columns wraps its lines at the width of one column (group 44 of its
// embedded object, for a column type 71 of 1 or 2), not at that of all its columns (41).
TEST(DecodeDxfText, WrapsMTextColumnsAtTheirColumnWidth) {
  struct Case {
    const char* name;
    const char* columnType;
    const char* columnWidth;
    double width;
  };
  const Case cases[] = {
      {"dynamic columns", "2", "1416", 708.0}, {"static columns", "1", "1416", 708.0},
      {"no columns", "0", "1416", 1417.0},     {"unknown column type", "3", "1416", 1417.0},
      {"no column width", "2", "0", 1417.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DxfRecord record = dxfRecord("MTEXT", {{40, "100"},
                                                 {41, "2834"},
                                                 {1, "x\\N"},
                                                 {101, "Embedded Object"},
                                                 {40, "2834"},
                                                 {71, c.columnType},
                                                 {72, "2"},
                                                 {44, c.columnWidth},
                                                 {45, "1"},
                                                 {46, "0"},
                                                 {46, "0"}});
    // Both widths are lengths of the file's unit.
    EXPECT_EQ(geometryOf<DxfTextGeometry>(decodeOne(record, 0.5)).width, c.width);
  }
}

// An MTEXT is kept by the top-left corner of its block: the decoder hands the corner rule the
// attachment point (group 71), the box width (41), the spacing factor (44), the direction (11, 21)
// and the text with its paragraphs; the rule's own cases are those of its test in core/text.
// The MTEXT's lines stand its spacing factor (44) times 5/3 of its height apart, and its block
// hangs from the top-left corner its attachment point (71) stands for.
TEST(DecodeDxfText, MovesMTextToTheTopLeftCornerOfItsBlock) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::string>> groups;
    Vec2 corner;
    double lineSpacing = 5.0 / 3.0;
    std::uint8_t lineAlignment = kTextLinesLeft;  // the attachment's column
  };
  const std::pair<std::int32_t, std::string> twoLines{1, "a\\Pb"};
  const Case cases[] = {
      {"no attachment", {{41, "40"}, twoLines}, {100, 50}},
      {"middle centre", {{71, "5"}, {41, "40"}, twoLines}, {80, 54}, 5.0 / 3.0, kTextLinesCentred},
      {"bottom left, double spacing", {{71, "7"}, {44, "2"}, twoLines}, {100, 63}, 10.0 / 3.0},
      {"top right without a box, continued",
       {{71, "3"}, {3, "ab"}, {1, "cd"}},
       {100 - kTextCharacterWidth * 3 * 4, 50},
       5.0 / 3.0,
       kTextLinesRight},
      {"turned a quarter left", {{71, "7"}, {11, "0"}, {21, "1"}, twoLines}, {92, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::int32_t, std::string>> groups{{10, "100"}, {20, "50"}, {40, "3"}};
    groups.insert(groups.end(), c.groups.begin(), c.groups.end());
    DxfRecord record = dxfRecord("MTEXT", {});
    for (const auto& [code, value] : groups)
      record.groups.push_back({code, value});
    const DxfTextGeometry text = geometryOf<DxfTextGeometry>(decodeOne(record));
    EXPECT_NEAR(text.position.x, c.corner.x, 1e-9);
    EXPECT_NEAR(text.position.y, c.corner.y, 1e-9);
    EXPECT_NEAR(text.lineSpacing, c.lineSpacing, 1e-12);
    EXPECT_EQ(text.lineAlignment, c.lineAlignment);
  }
}

// A TEXT justified by another point stands by its alignment point (11, 21), whatever the first
// point the writing program worked out in its own font: the decoder hands the baseline rule the
// horizontal (72) and vertical (73, or 74 for attributes) justification, the first point, the
// width factor and the text; the rule's own cases are those of its test in core/text. Height 2,
// four characters.
TEST(DecodeDxfText, PlacesAJustifiedTextByItsAlignmentPoint) {
  constexpr double kWidth = kTextCharacterWidth * 2 * 4;
  struct Case {
    const char* name;
    const char* type;
    std::vector<std::pair<std::int32_t, std::string>> groups;
    Vec2 start;
    double rotation = 0.0;
  };
  const std::pair<std::int32_t, std::string> alignedAt{11, "100"};
  const Case cases[] = {
      {"left: the first point", "TEXT", {alignedAt, {21, "50"}}, {7, 3}},
      {"centred", "TEXT", {{72, "1"}, alignedAt, {21, "50"}}, {100 - kWidth / 2, 50}},
      {"right top", "TEXT", {{72, "2"}, {73, "3"}, alignedAt, {21, "50"}}, {100 - kWidth, 48}},
      {"attribute: vertical from 74",
       "ATTRIB",
       {{73, "3"}, {74, "2"}, alignedAt, {21, "50"}},
       {100, 49}},
      {"fitted: from the first point towards the alignment point",
       "TEXT",
       {{72, "5"}, alignedAt, {21, "50"}},
       {7, 3},
       std::atan2(47.0, 93.0)},
      {"no alignment point: the first point", "TEXT", {{72, "2"}}, {7, 3}},
      {"object coordinates",
       "TEXT",
       {{72, "2"}, alignedAt, {21, "50"}, {230, "-1"}},
       {-100 + kWidth, 50},
       kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DxfRecord record = dxfRecord(c.type, {{1, "abcd"}, {10, "7"}, {20, "3"}, {40, "2"}});
    for (const auto& [code, value] : c.groups)
      record.groups.push_back({code, value});
    const DxfTextGeometry text = geometryOf<DxfTextGeometry>(decodeOne(record));
    EXPECT_NEAR(text.position.x, c.start.x, 1e-9);
    EXPECT_NEAR(text.position.y, c.start.y, 1e-9);
    EXPECT_NEAR(text.rotation, c.rotation, 1e-12);
  }
}

TEST(DecodeDxfText, MapsTextFromObjectCoordinates) {
  const DecodedDxfEntity mirrored =
      decodeOne(dxfRecord("TEXT", {{10, "10"}, {20, "0"}, {40, "2"}, {50, "30"}, {230, "-1"}}));
  const DxfTextGeometry& text = geometryOf<DxfTextGeometry>(mirrored);
  EXPECT_NEAR(text.position.x, -10.0, 1e-12);
  EXPECT_NEAR(text.position.y, 0.0, 1e-12);
  EXPECT_NEAR(text.rotation, 150.0 * kPi / 180.0, 1e-12);
  EXPECT_NEAR(text.height, 2.0, 1e-12);

  // Tilted about the x axis by 60 degrees: the up direction seen from above is halved.
  const DecodedDxfEntity tilted = decodeOne(dxfRecord(
      "ATTRIB", {{40, "2"}, {210, "0"}, {220, std::to_string(-std::sqrt(3.0) / 2)}, {230, "0.5"}}));
  EXPECT_NEAR(geometryOf<DxfTextGeometry>(tilted).height, 1.0, 1e-6);
}

TEST(DecodeDxfDimension, DecodesTheFourSupportedSubtypes) {
  const DecodedDxfEntity aligned = decodeOne(dxfRecord("DIMENSION", {{70, "33"},
                                                                     {13, "0"},
                                                                     {23, "0"},
                                                                     {14, "4"},
                                                                     {24, "0"},
                                                                     {10, "2"},
                                                                     {20, "3"},
                                                                     {50, "90"},
                                                                     {3, ""},
                                                                     {1, "<> mm"}}));
  EXPECT_EQ(aligned.status, DecodedDxfStatus::kGeometry);
  const DxfDimensionGeometry& linear = geometryOf<DxfDimensionGeometry>(aligned);
  EXPECT_EQ(linear.subtype, 1);
  EXPECT_EQ(linear.firstPoint, (Vec2{0, 0}));
  EXPECT_EQ(linear.secondPoint, (Vec2{4, 0}));
  EXPECT_EQ(linear.locationPoint, (Vec2{2, 3}));
  EXPECT_DOUBLE_EQ(linear.rotation, kPi / 2);
  EXPECT_EQ(linear.styleName, "Standard");
  EXPECT_EQ(linear.textOverride, "<> mm");
  EXPECT_EQ(linear.metadata.hasTextRotation, 0);

  const DecodedDxfEntity diameter = decodeOne(dxfRecord("DIMENSION", {{70, "3"},
                                                                      {15, "5"},
                                                                      {25, "0"},
                                                                      {10, "-5"},
                                                                      {20, "0"},
                                                                      {11, "1"},
                                                                      {21, "2"},
                                                                      {3, "ISO"},
                                                                      {53, "90"}}));
  const DxfDimensionGeometry& radial = geometryOf<DxfDimensionGeometry>(diameter);
  EXPECT_EQ(radial.subtype, 3);
  EXPECT_EQ(radial.firstPoint, (Vec2{5, 0}));
  EXPECT_EQ(radial.secondPoint, (Vec2{-5, 0}));
  EXPECT_EQ(radial.locationPoint, (Vec2{1, 2}));
  EXPECT_EQ(radial.styleName, "ISO");
  EXPECT_EQ(radial.metadata.hasTextRotation, 1);
  EXPECT_DOUBLE_EQ(radial.metadata.textRotation, kPi / 2);

  const DecodedDxfEntity halfLocation = decodeOne(
      dxfRecord("DIMENSION", {{70, "4"}, {15, "5"}, {25, "0"}, {10, "0"}, {20, "0"}, {11, "1"}}));
  EXPECT_EQ(geometryOf<DxfDimensionGeometry>(halfLocation).locationPoint, (Vec2{0, 0}));
}

TEST(DecodeDxfDimension, RefusesWhatItCannotRepresent) {
  struct Case {
    const char* name;
    DxfRecord record;
    std::string message;
  };
  const Case cases[] = {
      {"ordinate", dxfRecord("DIMENSION", {{70, "6"}}),
       "DIMENSION subtype 6 not representable by native DXF import (supported: 0 rotated, 1 "
       "aligned, 3 diameter, 4 radial); source DXF preserved"},
      {"no 70 is aligned, lacking points", dxfRecord("DIMENSION", {}),
       "DIMENSION lacks measured extension origins"},
      {"linear without 24", dxfRecord("DIMENSION", {{70, "0"}, {13, "0"}, {23, "0"}, {14, "1"}}),
       "DIMENSION lacks measured extension origins"},
      {"radial without 15", dxfRecord("DIMENSION", {{70, "4"}, {25, "0"}, {10, "0"}, {20, "0"}}),
       "RADIAL/DIAMETRIC DIMENSION lacks DXF 10/15 chord coordinates"},
      {"coincident origins",
       dxfRecord("DIMENSION", {{70, "0"}, {13, "1"}, {23, "1"}, {14, "1"}, {24, "1"}}),
       "DIMENSION has invalid reference points"},
      {"non-finite origin",
       dxfRecord("DIMENSION", {{70, "0"}, {13, "nan"}, {23, "1"}, {14, "1"}, {24, "1"}}),
       "DIMENSION has invalid reference points"},
      {"text rotation no number",
       dxfRecord("DIMENSION", {{70, "0"}, {13, "0"}, {23, "0"}, {14, "1"}, {24, "1"}, {53, "abc"}}),
       "DIMENSION invalid DXF text rotation group 53"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record);
    EXPECT_EQ(result.status, DecodedDxfStatus::kUnsupported);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.geometry.index(), 0u);
  }
}

}  // namespace
}  // namespace kv
