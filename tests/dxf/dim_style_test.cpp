// DIMSTYLE table records: values in millimetres, text styles by handle, scales and fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dxf/dxf_section_parser.h"
#include "dxf/parsed_dxf.h"
#include "tests/dxf/dxf_test_files.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::dxfText;
using test::writeFile;

ParsedDxf parseText(const std::string& text) {
  test::TempDir dir;
  const auto path = writeFile(dir / "styles.dxf", text);
  ParsedDxf parsed;
  std::string error;
  EXPECT_TRUE(parseDxfSections(path, parsed, &error)) << error;
  return parsed;
}

// An inch drawing whose DIMSTYLEs come before the STYLE they name by handle. "Iso" has sizes of
// its own, scaled by DIMSCALE 2; "arch" (a lower-case keyword) takes its text style by handle,
// whose fixed height wins over DIMTXT; "Zero" has DIMSCALE 0 and names no existing style;
// "Upper" names by 2B a style whose handle is written 2b.
// clang-format off
const std::string kInchStyles = dxfText({
    {0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "1"}, {0, "ENDSEC"}, {0, "SECTION"},
    {2, "TABLES"}, {0, "TABLE"}, {2, "DIMSTYLE"}, {0, "DIMSTYLE"}, {105, "27"}, {2, "Iso"},
    {3, "<> mm"}, {40, "2"}, {41, "0.5"}, {42, "0.0625"}, {44, "-1"}, {46, "abc"}, {140, "0.125"},
    {144, "0"}, {147, "0.1"}, {176, "1"}, {178, "x"}, {271, "3"}, {281, "1"}, {76, "5"},
    {77, "1"}, {280, "junk"}, {78, "8"}, {0, "dimstyle"}, {2, "arch"}, {140, "1"}, {340, "2a"},
    {3, "mm"}, {271, "17"}, {0, "DIMSTYLE"}, {2, "Zero"}, {40, "0"}, {41, "0.5"}, {340, "FF"},
    {0, "DIMSTYLE"}, {2, "Upper"}, {340, "2B"},
    {0, "ENDTAB"}, {0, "TABLE"}, {2, "STYLE"}, {0, "STYLE"}, {5, "2A"}, {2, "Arial"},
    {3, "C:\\Fonts\\ARIAL.TTF"}, {40, "0.25"}, {41, "0.8"}, {0, "STYLE"}, {5, "2b"},
    {2, "Plain"}, {3, "txt.shx"}, {0, "ENDTAB"}, {0, "ENDSEC"},
    {0, "EOF"}
});
// clang-format on

TEST(DimStyleTable, ReadsValuesInMillimetresTimesDimScale) {
  const ParsedDxf parsed = parseText(kInchStyles);
  ASSERT_EQ(parsed.dimStyles.count("ISO"), 1u);
  const DimensionMetadata& iso = parsed.dimStyles.at("ISO");
  EXPECT_DOUBLE_EQ(parsed.dimScales.at("ISO"), 2.0);
  EXPECT_DOUBLE_EQ(iso.dimScale, 2.0);
  EXPECT_DOUBLE_EQ(iso.textHeight, 3.175 * 2.0);
  EXPECT_DOUBLE_EQ(iso.arrowSize, 12.7 * 2.0);
  EXPECT_DOUBLE_EQ(iso.textGap, 2.54 * 2.0);
  EXPECT_DOUBLE_EQ(iso.extensionOffset, 1.5875 * 2.0);
  EXPECT_EQ(iso.extensionOverrun, 0.0);  // negative
  EXPECT_EQ(iso.dimLineExtension, 0.0);  // no number
  EXPECT_EQ(iso.linearScale, 1.0);       // 0 is no scale
  EXPECT_EQ(iso.precision, 3);
  EXPECT_EQ(iso.textPrefix, "");
  EXPECT_EQ(iso.textSuffix, " mm");
  EXPECT_EQ(iso.dimLineColor, 1);
  EXPECT_EQ(iso.extLineColor, -1);  // missing
  EXPECT_EQ(iso.textColor, -1);     // no number
  EXPECT_EQ(iso.suppressFlags, 1 | 8);
  EXPECT_EQ(iso.sourceOptions, (std::array<std::int32_t, 9>{1, -1, -1, -1, -1, -1, 8, -1, -1}));
  EXPECT_TRUE(iso.textStyleName.empty());
  EXPECT_TRUE(iso.sourceFont.empty());
  EXPECT_EQ(iso.auxScale, 1.0);
}

TEST(DimStyleTable, TakesTheTextStyleNamedByHandle) {
  const ParsedDxf parsed = parseText(kInchStyles);
  ASSERT_EQ(parsed.dimStyles.count("ARCH"), 1u);
  const DimensionMetadata& arch = parsed.dimStyles.at("ARCH");
  EXPECT_EQ(arch.textStyleName, "Arial");
  EXPECT_EQ(arch.sourceFont, "ttf:ARIAL.TTF");
  EXPECT_DOUBLE_EQ(arch.textHeight, 6.35);  // the style's fixed height, not DIMTXT
  EXPECT_DOUBLE_EQ(arch.auxScale, 0.8);     // the style's width factor
  EXPECT_EQ(arch.precision, 4);             // 17 places is out of range: the default DIMDEC
  EXPECT_TRUE(arch.textPrefix.empty());     // DIMPOST without the mark
  EXPECT_TRUE(arch.textSuffix.empty());
  EXPECT_EQ(parsed.dimScales.at("ARCH"), 1.0);

  const DimensionMetadata& upper = parsed.dimStyles.at("UPPER");
  EXPECT_EQ(upper.textStyleName, "Plain");
  EXPECT_EQ(upper.sourceFont, "txt.shx");
  // Neither the style nor the record gives a height: DIMTXT's default, 0.18 inches.
  EXPECT_DOUBLE_EQ(upper.textHeight, 0.18 * 25.4);
}

TEST(DimStyleTable, KeepsDimScaleZeroButScalesByOne) {
  const ParsedDxf parsed = parseText(kInchStyles);
  const DimensionMetadata& zero = parsed.dimStyles.at("ZERO");
  EXPECT_EQ(zero.dimScale, 0.0);
  EXPECT_EQ(parsed.dimScales.at("ZERO"), 1.0);
  EXPECT_DOUBLE_EQ(zero.arrowSize, 12.7);
  EXPECT_TRUE(zero.textStyleName.empty());  // handle FF names no style
}

TEST(DimStyleTable, UnnamedStylesAreStandardAndLaterStylesReplaceEarlierOnes) {
  // clang-format off
  const ParsedDxf parsed = parseText(dxfText({
      {0, "SECTION"}, {2, "TABLES"}, {0, "DIMSTYLE"}, {271, "2"}, {0, "DIMSTYLE"},
      {2, "standard"}, {271, "4"}, {40, "nan"}, {0, "DIMSTYLE"}, {2, "Other"}, {40, "-3"},
      {0, "ENDSEC"}
  }));
  // clang-format on
  ASSERT_EQ(parsed.dimStyles.size(), 2u);
  EXPECT_EQ(parsed.dimStyles.at("STANDARD").precision, 4);
  EXPECT_EQ(parsed.dimStyles.at("STANDARD").dimScale, 1.0);  // not a number
  EXPECT_EQ(parsed.dimStyles.at("OTHER").dimScale, 1.0);     // negative
  EXPECT_EQ(parsed.dimScales.at("OTHER"), 1.0);
}

// Units are those read so far: a HEADER after TABLES does not rescale the styles.
TEST(DimStyleTable, UsesTheUnitsReadBeforeTheTable) {
  // clang-format off
  const ParsedDxf parsed = parseText(dxfText({
      {0, "SECTION"}, {2, "TABLES"}, {0, "DIMSTYLE"}, {2, "A"}, {140, "2.5"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "1"}, {0, "ENDSEC"}
  }));
  // clang-format on
  EXPECT_EQ(parsed.insunits, 1);
  EXPECT_EQ(parsed.dimStyles.at("A").textHeight, 2.5);
}

// A size that is infinite as written, or becomes so when scaled, leaves the size unset rather
// than giving dimensions that could never be stored.
TEST(DimStyleTable, InfiniteSizesAreLeftUnset) {
  // clang-format off
  const ParsedDxf parsed = parseText(dxfText({
      {0, "SECTION"}, {2, "TABLES"}, {0, "DIMSTYLE"}, {2, "A"}, {147, "inf"}, {42, "1e400"},
      {40, "1e300"}, {41, "1e300"}, {140, "2"}, {0, "ENDSEC"}
  }));
  // clang-format on
  const DimensionMetadata& a = parsed.dimStyles.at("A");
  EXPECT_EQ(a.textGap, 0.0);
  EXPECT_EQ(a.extensionOffset, 0.0);
  EXPECT_EQ(a.arrowSize, 0.0);
  EXPECT_DOUBLE_EQ(a.textHeight, 2e300);
}

// A size or text placement the record leaves out takes the value DXF gives it, in the drawing's
// units: the imperial one unless $MEASUREMENT is 1. Values the record gives, even unusable ones,
// stay its own.
TEST(DimStyleTable, OmittedSizesAndTextPlacementTakeTheDefaultsOfTheMeasurementSystem) {
  struct Case {
    const char* name;
    const char* insunits;
    const char* measurement;  // null: no $MEASUREMENT
    double unit;              // millimetres per drawing unit
    double textHeight, arrowSize, textGap, extensionOffset, extensionOverrun;
  };
  const Case cases[] = {
      {"unitless imperial", "0", nullptr, 1.0, 0.18, 0.18, 0.09, 0.0625, 0.18},
      {"inches", "1", "0", 25.4, 0.18, 0.18, 0.09, 0.0625, 0.18},
      {"metric millimetres", "4", "1", 1.0, 2.5, 2.5, 0.625, 0.625, 1.25},
      {"metric metres", "6", "1", 1000.0, 2.5, 2.5, 0.625, 0.625, 1.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string header =
        std::string("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n") + c.insunits + "\n";
    if (c.measurement) header += std::string("9\n$MEASUREMENT\n70\n") + c.measurement + "\n";
    // "Bare" gives no size; "Own" gives DIMTXT and a DIMASZ that is no number, with DIMSCALE 2.
    const ParsedDxf parsed =
        parseText(header +
                  "0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nDIMSTYLE\n2\nBare\n0\nDIMSTYLE\n2\nOwn\n"
                  "40\n2\n140\n0.5\n41\nabc\n77\n4\n0\nENDSEC\n0\nEOF\n");
    const DimensionMetadata& bare = parsed.dimStyles.at("BARE");
    EXPECT_DOUBLE_EQ(bare.textHeight, c.textHeight * c.unit);
    EXPECT_DOUBLE_EQ(bare.arrowSize, c.arrowSize * c.unit);
    EXPECT_DOUBLE_EQ(bare.textGap, c.textGap * c.unit);
    EXPECT_DOUBLE_EQ(bare.extensionOffset, c.extensionOffset * c.unit);
    EXPECT_DOUBLE_EQ(bare.extensionOverrun, c.extensionOverrun * c.unit);
    EXPECT_EQ(bare.dimLineExtension, 0.0);  // DIMDLE's default is 0
    // DIMTAD: centred on the line in imperial drawings, above it in metric ones.
    const bool metric = c.measurement != nullptr && std::string_view(c.measurement) == "1";
    EXPECT_EQ(bare.sourceOptions[0], metric ? 1 : 0);

    const DimensionMetadata& own = parsed.dimStyles.at("OWN");
    EXPECT_DOUBLE_EQ(own.textHeight, 0.5 * c.unit * 2.0);
    EXPECT_EQ(own.arrowSize, 0.0);
    EXPECT_DOUBLE_EQ(own.textGap, c.textGap * c.unit * 2.0);  // the default scales with DIMSCALE
    EXPECT_EQ(own.sourceOptions[0], 4);
  }
}

TEST(DimStyleLengthMm, ReadsTheFirstGroupInMillimetres) {
  DxfRecord record;
  record.type = "DIMSTYLE";
  record.groups = {{42, "0.5"}, {42, "9"}, {44, "abc"}};
  ParsedDxf parsed;
  parsed.insunits = 1;
  EXPECT_DOUBLE_EQ(dimStyleLengthMm(record, parsed, 42), 12.7);
  EXPECT_EQ(dimStyleLengthMm(record, parsed, 44), 0.0);
  EXPECT_EQ(dimStyleLengthMm(record, parsed, 46), 0.0);
  parsed.insunits = 4;
  EXPECT_EQ(dimStyleLengthMm(record, parsed, 42), 0.5);
}

}  // namespace
}  // namespace kv
