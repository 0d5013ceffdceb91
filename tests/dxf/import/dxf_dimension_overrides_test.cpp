// A DIMENSION's own overrides of its style's variables (its XDATA "DSTYLE" list) reach its
// metadata and shown text, malformed lists change nothing, and the overrides survive a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/geometry/vec2.h"
#include "core/store/entity_records.h"
#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "tests/dxf/dxf_test_files.h"
#include "tests/dxf/import/imported_dxf.h"
#include "tests/render/core/recording_backend.h"

// A namespace of its own keeps these helpers apart from the neighbours they share a unity batch
// with.
namespace kv::dimension_overrides_test {
namespace {

using test::dxfText;
using XdataPairs = std::initializer_list<std::pair<std::int32_t, std::string>>;

// A millimetre drawing whose style "Plan" shows two decimals with 2.5 arrows and texts, and
// whose STYLE "Narrow" (handle 2A) a DIMSTYLE override may name.
// clang-format off
const std::string kTables = dxfText({
    {0, "TABLE"}, {2, "STYLE"}, {0, "STYLE"}, {5, "2A"}, {2, "Narrow"}, {3, "romans.shx"},
    {40, "0"}, {41, "0.8"}, {0, "ENDTAB"},
    {0, "TABLE"}, {2, "DIMSTYLE"}, {0, "DIMSTYLE"}, {105, "27"}, {2, "Plan"}, {40, "1"},
    {41, "2.5"}, {140, "2.5"}, {271, "2"}, {0, "ENDTAB"}});
// clang-format on

// An aligned dimension of the diagonal from (x, 0) to (x + 5, 5), 7.0711 long.
std::string dimensionRecord(int x) {
  // The dimension line runs through (x - 1, 1), off the measured diagonal. The length, the square
  // root of 50, reads differently at each number of decimals tried here: "7.1" at one, "7.07" at
  // two and "7.071" at three, so a changed precision is visible in the text. The record names no
  // block, so there is no picture to fall back on.
  return dxfText({{0, "DIMENSION"},
                  {8, "0"},
                  {3, "Plan"},
                  {70, "1"},
                  {10, std::to_string(x - 1)},
                  {20, "1"},
                  {13, std::to_string(x)},
                  {23, "0"},
                  {14, std::to_string(x + 5)},
                  {24, "5"}});
}

// A plain dimension at x = 0, and at x = 20 one followed by the given XDATA groups.
std::string drawing(const std::string& xdata) {
  // XDATA belongs to the entity whose groups it follows, so xdata must come straight after the
  // second record and before ENDSEC. Both dimensions name the style "Plan", which makes the first
  // one the control: it would change too if an override leaked into the shared style.
  return dxfText({{0, "SECTION"},
                  {2, "HEADER"},
                  {9, "$INSUNITS"},
                  {70, "4"},
                  {9, "$MEASUREMENT"},
                  {70, "1"},
                  {0, "ENDSEC"},
                  {0, "SECTION"},
                  {2, "TABLES"}}) +
         kTables + dxfText({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + dimensionRecord(0) +
         dimensionRecord(20) + xdata + dxfText({{0, "ENDSEC"}, {0, "EOF"}});
}

// Inside the braces a variable is given by two groups: a 1070 holding the DIMSTYLE group code,
// then a group holding the value. An integer value is itself a 1070, so 1070/271 followed by
// 1070/1 means code 271 with value 1, and position alone tells the two apart.
std::string dimStyleList(XdataPairs pairs) {
  return dxfText({{1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}}) + dxfText(pairs) +
         dxfText({{1002, "}"}});
}

// The plain dimension first, then the other.
std::vector<DimensionRecord> dimensions(Document& document) {
  // The tests index the result by position, so it is sorted by the first measured point (x = 0
  // before x = 20) and does not depend on the order in which the store hands out its ids.
  std::vector<DimensionRecord> found;
  for (const std::uint64_t id : document.store.entityIds())
    if (const std::optional<DimensionRecord> dimension = document.store.findDimension(id))
      found.push_back(*dimension);
  std::sort(found.begin(), found.end(),
            [](const DimensionRecord& a, const DimensionRecord& b) { return a.p1.x < b.p1.x; });
  return found;
}

// Goes through the renderer instead of the metadata, so a value that is stored but ignored when
// drawing still shows up as a failure. The order is the one in which the texts were recorded, and
// callers compare it as it is.
std::vector<std::string> shownTexts(const Document& document) {
  std::vector<std::string> texts;
  for (const render::testing::RecordedText& text : render::testing::renderedTexts(document))
    texts.push_back(text.string);
  return texts;
}

// The style's values as a dimension without overrides gets them.
DimensionMetadata plainMetadata() {
  // Imports the drawing without XDATA, where the two dimensions differ in position alone and so
  // must agree in all their metadata. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value; at() then throws on a missing dimension instead of reading past
  // the end.
  Document document = test::importedDxf(drawing(""));
  const std::vector<DimensionRecord> found = dimensions(document);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(found.at(0).metadata, found.at(1).metadata);
  // The 2 comes from group 271 of "Plan", which shows that the style was found and the baseline is
  // not a set of defaults.
  EXPECT_EQ(found.at(0).metadata.precision, 2);
  return found.at(0).metadata;
}

TEST(DxfDimensionOverrides, EachOverrideChangesItsDimensionAlone) {
  struct Case {
    const char* name;
    std::string xdata;
    // Edits a copy of the plain metadata into what the overridden dimension should have. The whole
    // record is compared afterwards, so an override that also touches a field not named here fails
    // its case.
    void (*change)(DimensionMetadata&);
    std::vector<std::string> texts;  // sorted
  };
  // The last case has five groups, so it cannot be read strictly in twos. The stray 1040 has to be
  // skipped by itself, 41 is dropped with its unusable value "big", and 271 still gets its 3.
  // Pairing blindly from the start would take 271 for the value of "big".
  const Case cases[] = {
      {"DIMDEC",
       dimStyleList({{1070, "271"}, {1070, "1"}}),
       [](DimensionMetadata& m) { m.precision = 1; },
       {"7.07", "7.1"}},
      {"DIMASZ",
       dimStyleList({{1070, "41"}, {1040, "1.25"}}),
       [](DimensionMetadata& m) { m.arrowSize = 1.25; },
       {"7.07", "7.07"}},
      {"DIMTXT",
       dimStyleList({{1070, "140"}, {1040, "0.4"}}),
       [](DimensionMetadata& m) { m.textHeight = 0.4; },
       {"7.07", "7.07"}},
      {"DIMSCALE scales the style's lengths",
       dimStyleList({{1070, "40"}, {1040, "2"}}),
       [](DimensionMetadata& m) {
         // Metadata lengths are held with the scale already applied, beside the scale itself.
         // "Plan" has scale 1 and arrows and texts of 2.5, so a scale of 2 makes both 5, and the
         // gap and extension lengths double with them.
         m.dimScale = 2.0;
         m.arrowSize *= 2.0;
         m.textHeight *= 2.0;
         m.textGap *= 2.0;
         m.extensionOffset *= 2.0;
         m.extensionOverrun *= 2.0;
       },
       {"7.07", "7.07"}},
      {"DIMSCALE scales the overridden lengths",
       dimStyleList({{1070, "40"}, {1040, "1.2"}, {1070, "41"}, {1040, "1.25"}}),
       [](DimensionMetadata& m) {
         // The overridden arrow size is scaled too: 1.25 * 1.2 = 1.5, replacing the style's 2.5.
         // The text height is not overridden, so it is the style's own value scaled, 2.5 * 1.2 =
         // 3.
         m.dimScale = 1.2;
         m.arrowSize = 1.25 * 1.2;
         m.textHeight *= 1.2;
         m.textGap *= 1.2;
         m.extensionOffset *= 1.2;
         m.extensionOverrun *= 1.2;
       },
       {"7.07", "7.07"}},
      {"DIMPOST",
       dimStyleList({{1070, "3"}, {1000, "~<> mm"}}),
       [](DimensionMetadata& m) {
         // The <> in DIMPOST stands for the measured value; what precedes it becomes the prefix
         // and what follows it the suffix, including the space before "mm".
         m.textPrefix = "~";
         m.textSuffix = " mm";
       },
       {"7.07", "~7.07 mm"}},
      {"DIMCLRD and DIMCLRT",
       dimStyleList({{1070, "176"}, {1070, "1"}, {1070, "178"}, {1070, "3"}}),
       [](DimensionMetadata& m) {
         m.dimLineColor = 1;
         m.textColor = 3;
       },
       {"7.07", "7.07"}},
      {"DIMTXSTY by handle",
       dimStyleList({{1070, "340"}, {1005, "2a"}}),
       [](DimensionMetadata& m) {
         // The list says "2a" while the STYLE record has handle "2A", so handles must match
         // regardless of letter case. Name, font file and the width factor 0.8 (group 41) are all
         // taken from that one STYLE.
         m.textStyleName = "Narrow";
         m.sourceFont = "romans.shx";
         m.auxScale = 0.8;
       },
       {"7.07", "7.07"}},
      {"a code the style does not read",
       dimStyleList({{1070, "170"}, {1070, "1"}}),
       [](DimensionMetadata&) {},
       {"7.07", "7.07"}},
      {"a bad pair spoils no other",
       dimStyleList({{1040, "3"}, {1070, "41"}, {1000, "big"}, {1070, "271"}, {1070, "3"}}),
       [](DimensionMetadata& m) { m.precision = 3; },
       {"7.07", "7.071"}},
  };
  const DimensionMetadata plain = plainMetadata();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = test::importedDxf(drawing(c.xdata));
    const std::vector<DimensionRecord> found = dimensions(document);
    ASSERT_EQ(found.size(), 2u);
    // The plain dimension must be untouched by its neighbour's list, although both use the same
    // DIMSTYLE.
    EXPECT_EQ(found[0].metadata, plain);
    DimensionMetadata expected = plain;
    c.change(expected);
    EXPECT_EQ(found[1].metadata, expected);
    EXPECT_EQ(shownTexts(document), c.texts);
  }
}

TEST(DxfDimensionOverrides, MalformedListsChangeNothing) {
  struct Case {
    const char* name;
    std::string xdata;
  };
  // Where a case carries the pair 271 and 1, applying it would turn the second text into "7.1", so
  // an unchanged "7.07" shows the list was dropped. In the nested case dimStyleList adds a single
  // closing brace, which leaves the outer list open. The "nan" case covers text that a number
  // parser may accept but that is no usable height.
  const Case cases[] = {
      {"no closing brace",
       dxfText({{1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "271"}, {1070, "1"}})},
      {"another application before the brace", dxfText({{1001, "ACAD"},
                                                        {1000, "DSTYLE"},
                                                        {1002, "{"},
                                                        {1070, "271"},
                                                        {1070, "1"},
                                                        {1001, "OTHER"},
                                                        {1002, "}"}})},
      {"a nested list", dimStyleList({{1002, "{"}, {1070, "271"}, {1070, "1"}})},
      {"a code without value", dimStyleList({{1070, "271"}})},
      {"a string where a number belongs",
       dimStyleList({{1070, "41"}, {1000, "big"}, {1070, "140"}, {1040, "nan"}})},
      {"no opening brace",
       dxfText({{1001, "ACAD"}, {1000, "DSTYLE"}, {1070, "271"}, {1070, "1"}, {1002, "}"}})},
      {"the list of another application", dxfText({{1001, "OTHER"},
                                                   {1000, "DSTYLE"},
                                                   {1002, "{"},
                                                   {1070, "271"},
                                                   {1070, "1"},
                                                   {1002, "}"}})},
  };
  const DimensionMetadata plain = plainMetadata();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = test::importedDxf(drawing(c.xdata));
    const std::vector<DimensionRecord> found = dimensions(document);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].metadata, plain);
    EXPECT_EQ(shownTexts(document), (std::vector<std::string>{"7.07", "7.07"}));
  }
}

// Saved as DXF the overrides go into the DIMENSION's own list, since its DIMSTYLE record is
// shared with the plain dimension; the native file keeps the metadata as it is.
TEST(DxfDimensionOverrides, OverridesSurviveASaveAndReload) {
  // After import the second dimension holds an arrow size of 1.25 * 1.2 = 1.5 and a text height of
  // 0.4 * 1.2 = 0.48. The reader multiplies by the scale, so the save has to write the lengths
  // unscaled; otherwise they would grow by 1.2 on each round trip.
  Document document = test::importedDxf(drawing(dimStyleList({{1070, "40"},
                                                              {1040, "1.2"},
                                                              {1070, "271"},
                                                              {1070, "1"},
                                                              {1070, "41"},
                                                              {1040, "1.25"},
                                                              {1070, "140"},
                                                              {1040, "0.4"},
                                                              {1070, "3"},
                                                              {1000, "<> mm"},
                                                              {1070, "176"},
                                                              {1070, "1"}})));
  const std::vector<DimensionRecord> read = dimensions(document);
  ASSERT_EQ(read.size(), 2u);
  // Without a difference here the round trip below would prove nothing about overrides.
  ASSERT_NE(read[0].metadata, read[1].metadata);
  EXPECT_EQ(shownTexts(document), (std::vector<std::string>{"7.07", "7.1 mm"}));

  Document reloaded = test::savedAsDxfAndImported(document);
  const std::vector<DimensionRecord> again = dimensions(reloaded);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(shownTexts(reloaded), shownTexts(document));
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Lengths are compared with a tolerance because taking out the scale of 1.2 and applying it
    // again may change the last bits; integers and strings must match exactly.
    const DimensionMetadata& before = read[i].metadata;
    const DimensionMetadata& after = again[i].metadata;
    EXPECT_EQ(after.precision, before.precision);
    EXPECT_NEAR(after.dimScale, before.dimScale, 1e-12);
    EXPECT_NEAR(after.arrowSize, before.arrowSize, 1e-12);
    EXPECT_NEAR(after.textHeight, before.textHeight, 1e-12);
    EXPECT_NEAR(after.textGap, before.textGap, 1e-12);
    EXPECT_EQ(after.textSuffix, before.textSuffix);
    EXPECT_EQ(after.dimLineColor, before.dimLineColor);
  }

  // Written from the original document, not the reloaded one, so the DXF round trip cannot hide a
  // loss here. No scaling is undone on this path, hence the comparison of whole metadata.
  std::stringstream native;
  writeKvbin(document, native);
  Document loaded;
  ASSERT_TRUE(readKvbin(loaded, native));
  const std::vector<DimensionRecord> kept = dimensions(loaded);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].metadata, read[0].metadata);
  EXPECT_EQ(kept[1].metadata, read[1].metadata);
  EXPECT_EQ(shownTexts(loaded), shownTexts(document));
}

// Dimensions made in the program share a style name but not its values: the DIMSTYLE record
// takes the first dimension's, and the other carries what differs as its overrides, an unset
// value as the value the reader takes for unset.
TEST(DxfDimensionOverrides, DimensionsOfOneStyleKeepTheirOwnValuesThroughADxfSave) {
  // textHeight is passed with the scale already applied, and the arrow size is derived as 2 *
  // dimScale, so the unscaled arrow is 2 in all cases.
  const auto metadata = [](std::int32_t precision, double textHeight, double dimScale,
                           const char* prefix, std::int32_t color) {
    DimensionMetadata m;
    m.precision = precision;
    m.textHeight = textHeight;
    m.arrowSize = 2.0 * dimScale;
    m.dimScale = dimScale;
    m.textPrefix = prefix;
    m.dimLineColor = color;
    return m;
  };
  struct Case {
    const char* name;
    DimensionMetadata first;
    DimensionMetadata second;
  };
  // Here -1 stands for unset. Order matters because the first dimension fills the DIMSTYLE record:
  // after a precision of 2 or a prefix "~", a second dimension without one would inherit it unless
  // its own list says otherwise. In the DIMSCALEs case the unscaled heights agree (2.5 / 1 and 5.0
  // / 2), so the scale is what has to be overridden.
  const Case cases[] = {
      {"a precision, then none", metadata(2, 2.5, 1, "", -1), metadata(-1, 2.5, 1, "", -1)},
      {"no precision, then one", metadata(-1, 2.5, 1, "", -1), metadata(3, 2.5, 1, "", -1)},
      {"text heights", metadata(2, 2.5, 1, "", -1), metadata(2, 3.5, 1, "", -1)},
      {"DIMSCALEs", metadata(2, 2.5, 1, "", -1), metadata(2, 5.0, 2, "", -1)},
      {"a prefix, then none", metadata(2, 2.5, 1, "~", -1), metadata(2, 2.5, 1, "", -1)},
      {"no colour, then one", metadata(2, 2.5, 1, "", -1), metadata(2, 2.5, 1, "", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    // The dimension with c.first is added first and also lies further left, so after sorting by x
    // the indices 0 and 1 still mean first and second.
    for (const auto& [x, m] : {std::pair{0.0, c.first}, std::pair{20.0, c.second}}) {
      Vec2 a{x, 0};
      Vec2 b{x + 10, 0};
      Vec2 p{x + 5, 3};
      document.store.addDimension(a, b, p, EntityStyle{}, 0, 0.0, "Plan", "", m);
    }
    Document reloaded = test::savedAsDxfAndImported(document);
    const std::vector<DimensionRecord> again = dimensions(reloaded);
    ASSERT_EQ(again.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const DimensionMetadata& before = i == 0 ? c.first : c.second;
      const DimensionMetadata& after = again[i].metadata;
      // One without decimal places of its own reads back with the drawing's, which it showed.
      EXPECT_EQ(after.precision, before.precision >= 0
                                     ? before.precision
                                     : static_cast<std::int32_t>(document.dimStyle.precision));
      EXPECT_NEAR(after.textHeight, before.textHeight, 1e-12);
      EXPECT_NEAR(after.arrowSize, before.arrowSize, 1e-12);
      EXPECT_EQ(after.dimScale, before.dimScale);
      EXPECT_EQ(after.textPrefix, before.textPrefix);
      EXPECT_EQ(after.dimLineColor, before.dimLineColor);
    }
    // An unset precision comes back as an explicit number, so the metadata may differ while the
    // drawn text must not.
    EXPECT_EQ(shownTexts(reloaded), shownTexts(document));
  }
}

}  // namespace
}  // namespace kv::dimension_overrides_test
