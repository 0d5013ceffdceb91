// The TABLES section: layer flags, linetypes in use, STYLE records per font file, and DIMSTYLE
// records kept from an import or derived from the dimensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "dxf/writer/dxf_style_fonts.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"

namespace kv::test {
namespace {

// Exports a document as DXF text, parses that text back into records and checks the LAYER, LTYPE,
// STYLE and DIMSTYLE tables group by group. Each test fills a Document, and tableRecords exports
// it afresh, cuts out the TABLES section and keeps the records of one type. Two calls on the same
// document are two exports, so the tests that compare a DIMSTYLE font handle with a STYLE handle
// also rely on handles coming out the same both times. Some records are taken by position, which
// fixes the table order, and others are looked up by name through named.
std::vector<WrittenRecord> tableRecords(const Document& document, std::string_view type) {
  std::string error;
  const std::string text = exportedText(document, &error);
  EXPECT_FALSE(text.empty()) << error;
  return recordsOfType(sectionRecords(dxfRecords(text), "TABLES"), type);
}

// The result points into the caller's vector, so that vector must outlive it; passing a temporary
// would leave it dangling. The name in group 2 is compared exactly, case included, and the first
// match wins. A miss records a test failure and returns null, so callers still assert on the
// pointer before they read through it.
const WrittenRecord* named(const std::vector<WrittenRecord>& records, std::string_view name) {
  for (const WrittenRecord& record : records) {
    if (record.value(2) == name) return &record;
  }
  ADD_FAILURE() << "no record " << name;
  return nullptr;
}

TEST(DxfTables, LayersAndTheLinetypesInUse) {
  Document document;
  const std::uint32_t hidden = *document.layers.ensureLayer("Hidden");
  document.layers.setLayerOn(hidden, false);
  document.layers.setLayerFrozen(hidden, true);
  document.layers.setLayerLocked(hidden, true);
  document.layers.setLayerLinetype(hidden, "dashed");
  const std::uint32_t odd = *document.layers.ensureLayer("Odd");
  // No pattern is known under this name; the layer must still be written with a linetype record
  // behind it, checked at the end of the test.
  document.layers.setLayerLinetype(odd, "NoSuchLinetype");
  EntityStyle byCode;
  byCode.flags = kStyleColorByLayer;
  byCode.linetypeCode = 0;
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  document.store.addLine(a, b, byCode);

  const std::vector<WrittenRecord> layers = tableRecords(document, "LAYER");
  // A new document already has one layer, so Hidden comes out at index 1 and Odd at index 2. The
  // assertion stops the test before a short table is indexed.
  ASSERT_EQ(layers.size(), 3u);
  // The flags add up: 1 for frozen plus 4 for locked gives 5.
  EXPECT_EQ(layers[1].value(70), "5");
  // DXF has no flag for a layer that is off; the colour number is written negative instead, so
  // colour 7 becomes -7.
  EXPECT_EQ(layers[1].value(62), "-7");
  // The layer keeps the spelling it was given, while the linetype table below lists the name in
  // capitals. DXF names are matched without regard to case, so the two still meet.
  EXPECT_EQ(layers[1].value(6), "dashed");

  const std::vector<WrittenRecord> linetypes = tableRecords(document, "LTYPE");
  std::vector<std::string> names;
  for (const WrittenRecord& linetype : linetypes)
    names.push_back(linetype.value(2));
  // The three standard linetypes come first, then one record per further name in use. The line
  // with its own linetype code adds no sixth name.
  EXPECT_EQ(names, (std::vector<std::string>{"BYBLOCK", "BYLAYER", "CONTINUOUS", "DASHED",
                                             "NOSUCHLINETYPE"}));
  const WrittenRecord& dashed = linetypes[3];
  EXPECT_EQ(dashed.value(73), "2");
  // Group 40 is the pattern length, here the floating-point sum of 12.7 and 6.35 printed with 17
  // significant digits. The double nearest 19.05 would print as 19.050000000000001, so replacing
  // the sum with a constant changes this text.
  EXPECT_EQ(dashed.value(40), "19.049999999999997");
  // Group 49 repeats once per element: a positive length is a dash, a negative one a gap. The
  // count in group 73 has to agree with it.
  EXPECT_EQ(dashed.values(49),
            (std::vector<std::string>{"12.699999999999999", "-6.3499999999999996"}));
  // The unknown name becomes a pattern with no elements, so the reference from layer Odd resolves.
  EXPECT_EQ(linetypes[4].value(73), "0");
}

TEST(DxfTables, OneStyleRecordPerFontFile) {
  Document document;
  Vec2 at{0, 0};
  // The first two entries name the same file, once with a folder and once without, and the third
  // joins a font and a big font with a comma.
  for (const char* font : {"C:\\Fonts\\romans.shx", "romans.shx", "isocp.shx,bigfont.shx"})
    document.store.addText(at, "x", 1.0, 0.0, EntityStyle{}, font, 0, 0.0, 1.2);
  const std::vector<WrittenRecord> styles = tableRecords(document, "STYLE");
  // Standard is there without being asked for; the two spellings of romans.shx share one record
  // and the comma pair takes the third.
  ASSERT_EQ(styles.size(), 3u);
  EXPECT_EQ(styles[0].value(2), "Standard");
  const WrittenRecord* romans = named(styles, dxfStyleNameForFont("romans.shx"));
  ASSERT_NE(romans, nullptr);
  EXPECT_EQ(romans->value(3), "romans.shx");
  const WrittenRecord* big = named(styles, dxfStyleNameForFont("isocp.shx,bigfont.shx"));
  ASSERT_NE(big, nullptr);
  // The comma pair is split: the part before it goes to group 3, the part after it to group 4, the
  // big font file.
  EXPECT_EQ(big->value(3), "isocp.shx");
  EXPECT_EQ(big->value(4), "bigfont.shx");
}

TEST(DxfTables, ImportedDimStylesKeepTheirProperties) {
  Document document;
  // The properties cover the ways a stored string can turn out: a number to reformat, a whole
  // number, a boolean word, an empty value, and a value with a line break. The second style has no
  // properties at all.
  document.dimStyleTable = {
      {"Standard",
       "1F",
       "Notes",
       "C:\\Fonts\\romans.shx",
       {{"TextHeight", "2.50"},
        {"DecimalPlaces", "3"},
        {"ToleranceEnabled", "True"},
        {"ArrowSize", ""},
        {"Postfix", "bad\nvalue"},
        {"DimensionPostfix", "mm"}}},
      {"Plain", "", "", "", {}},
  };
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  Vec2 c{5, 2};
  // The dimension names the style "plain" in lower case; it must match the imported "Plain" and
  // not add a third DIMSTYLE record.
  document.store.addDimension(a, b, c, EntityStyle{}, 0, 0.0, "plain", "", {});

  const std::vector<WrittenRecord> styles = tableRecords(document, "STYLE");
  const WrittenRecord* notes = named(styles, "Notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->value(3), "romans.shx");
  // The font also has a record under its generated name, next to the one called Notes. The lookup
  // reports a failure itself if that record is absent.
  ASSERT_NE(named(styles, dxfStyleNameForFont("romans.shx")), nullptr);

  const std::vector<WrittenRecord> dimStyles = tableRecords(document, "DIMSTYLE");
  ASSERT_EQ(dimStyles.size(), 2u);
  const WrittenRecord& standard = dimStyles[0];
  EXPECT_EQ(standard.value(2), "Standard");
  // The text "2.50" is read as a number and printed again, which drops the trailing zero.
  EXPECT_EQ(standard.value(140), "2.5");
  EXPECT_EQ(standard.value(271), "3");
  EXPECT_EQ(standard.value(71), "1");
  // The empty ArrowSize leaves group 41 out, rather than writing it as zero.
  EXPECT_FALSE(standard.has(41));
  // Postfix and DimensionPostfix could both supply group 3. The one with a line break is dropped,
  // because DXF puts each code and value on a line of its own and a break inside a value would
  // shift the pairs after it.
  EXPECT_EQ(standard.values(3), std::vector<std::string>{"mm"});
  // Group 340 holds the handle of the text style, which the STYLE record carries in group 5.
  EXPECT_EQ(standard.value(340), notes->value(5));
  // With no properties to write, the record ends at its flags.
  EXPECT_EQ(dimStyles[1].groups.back(), (DxfPair{70, "0"}));
}

TEST(DxfTables, DerivedDimStylesScaleTheirLengths) {
  Document document;
  DimensionMetadata metadata;
  metadata.textHeight = 5.0;
  metadata.arrowSize = 3.0;
  metadata.dimScale = 2.0;
  metadata.textPrefix = "~";
  // 5 is binary 101, so the first and third suppression bits are set and the second is clear.
  metadata.suppressFlags = 5;
  metadata.sourceOptions[0] = 1;
  metadata.sourceFont = "isocp.shx";
  metadata.hasTextRotation = 1;
  metadata.textRotation = 0.5;
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  Vec2 c{5, 2};
  document.store.addDimension(a, b, c, EntityStyle{}, 0, 0.0, "Iso", "", metadata);
  // The same style without its own text rotation is the same snapshot.
  metadata.hasTextRotation = 0;
  metadata.textRotation = 0;
  document.store.addDimension(a, b, c, EntityStyle{}, 0, 0.0, "Iso", "", metadata);
  DimensionMetadata unscaled;
  // A zero scale cannot be divided by, so this style checks the lengths that come out without a
  // division.
  unscaled.dimScale = 0.0;
  unscaled.textHeight = 4.0;
  document.store.addDimension(a, b, c, EntityStyle{}, 0, 0.0, "Zero", "", unscaled);

  const std::vector<WrittenRecord> dimStyles = tableRecords(document, "DIMSTYLE");
  // Both Iso dimensions share one record; if the text rotation counted as part of the style, there
  // would be a fourth.
  ASSERT_EQ(dimStyles.size(), 3u);
  const WrittenRecord* iso = named(dimStyles, "Iso");
  ASSERT_NE(iso, nullptr);
  EXPECT_EQ(iso->value(40), "2");
  EXPECT_EQ(iso->value(77), "1");
  // The dimension stores its lengths with the scale already applied, and the style stores them
  // without it: 5.0 / 2.0 is 2.5, and the arrow's 3.0 / 2.0 is 1.5.
  EXPECT_EQ(iso->value(140), "2.5");
  EXPECT_EQ(iso->value(41), "1.5");
  // In a DXF dimension text pattern <> stands for the measured value, so the prefix is written in
  // front of it.
  EXPECT_EQ(iso->value(3), "~<>");
  EXPECT_EQ(iso->value(281), "1");
  EXPECT_EQ(iso->value(75), "1");
  EXPECT_FALSE(iso->has(282));
  const std::vector<WrittenRecord> styles = tableRecords(document, "STYLE");
  const WrittenRecord* font = named(styles, dxfStyleNameForFont("isocp.shx"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(iso->value(340), font->value(5));
  const WrittenRecord* zero = named(dimStyles, "Zero");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->value(40), "0");
  // With scale 0 the text height passes through undivided, and the 0 itself is still written in
  // group 40.
  EXPECT_EQ(zero->value(140), "4");
}

}  // namespace
}  // namespace kv::test
