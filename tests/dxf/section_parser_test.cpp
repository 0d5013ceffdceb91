// The section walk: header variables, layer and style tables, blocks and entity runs.
#include "dxf/dxf_section_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"
#include "tests/dxf/dxf_test_files.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::dxfText;
using test::fixturePath;
using test::writeFile;

// EXPECT_TRUE stands here because the ASSERT macros only work in functions returning void. After a
// failed parse the caller therefore still gets the model and goes on, so its later checks may fail
// as well; the first failure holds the parser's own message.
ParsedDxf parseOrFail(const std::filesystem::path& path) {
  ParsedDxf parsed;
  std::string error;
  EXPECT_TRUE(parseDxfSections(path, parsed, &error)) << error;
  return parsed;
}

TEST(ParseDxfSections, ReadsHeaderUnitsIntoBlockBasesAndStyles) {
  // Unit code 1 is inches, and lengths reach the model in millimetres: the expected block base
  // 25.4, 50.8, 12.7 is 1, 2 and 0.5 inches. Products of the conversion are compared with
  // EXPECT_DOUBLE_EQ, values taken over unscaled with EXPECT_EQ.
  const ParsedDxf parsed = parseOrFail(fixturePath("inch_drawing.dxf"));
  EXPECT_EQ(parsed.insunits, 1);
  EXPECT_EQ(parsed.ltscale, 2.0);    // the sign of -2 is dropped
  EXPECT_EQ(parsed.celtscale, 1.0);  // no number

  // Checked first, since at() throws on a missing key and would end the test without a readable
  // message.
  ASSERT_EQ(parsed.blocks.count("DOOR"), 1u);
  const ParsedDxfBlock& door = parsed.blocks.at("DOOR");
  EXPECT_DOUBLE_EQ(door.baseX, 25.4);
  EXPECT_DOUBLE_EQ(door.baseY, 50.8);
  EXPECT_DOUBLE_EQ(door.baseZ, 12.7);
  EXPECT_EQ(door.handle, "1F");
  EXPECT_FALSE(door.isXref);
  ASSERT_EQ(door.records.size(), 1u);
  EXPECT_EQ(door.records[0].type, "LINE");
  EXPECT_EQ(door.propertyDb.classes.size(), 1u);

  // An external reference keeps its flags and path but has no records of its own. The path stays
  // as written, with its single backslashes, which the literal has to double.
  const ParsedDxfBlock& site = parsed.blocks.at("SITE");
  EXPECT_TRUE(site.isXref);
  EXPECT_TRUE(site.isOverlay);
  EXPECT_EQ(site.xrefPath, "..\\xref\\site.dxf");
  EXPECT_TRUE(site.records.empty());

  // Fonts are looked up by the upper-case style name, while the style found by its handle below
  // keeps the spelling "Arial". A TrueType font carries the prefix "ttf:"; the other entry joins
  // two shape font names with a comma.
  EXPECT_EQ(parsed.styleFonts.at("ARIAL"), "ttf:ARIAL.TTF");
  EXPECT_EQ(parsed.styleFonts.at("LEGACY"), "txt.shx,bigfont.shx");
  const DxfTextStyle& arial = parsed.stylesByHandle.at("2A");
  EXPECT_EQ(arial.name, "Arial");
  // 0.125 inch times 25.4. The width factor is a ratio and must not be scaled, and a height of 0,
  // as in style 2B, stays 0.
  EXPECT_DOUBLE_EQ(arial.height, 3.175);
  EXPECT_EQ(arial.widthFactor, 1.0);
  EXPECT_EQ(parsed.stylesByHandle.at("2B").height, 0.0);
}

TEST(ParseDxfSections, ReadsLayerRecords) {
  const ParsedDxf parsed = parseOrFail(fixturePath("inch_drawing.dxf"));
  // The layers are read by index below, so their count must hold before that and their order is
  // part of what is tested.
  ASSERT_EQ(parsed.layers.size(), 2u);
  const DxfLayerRecord& walls = parsed.layers[0];
  EXPECT_EQ(walls.name, "Walls");
  EXPECT_EQ(walls.flags, 4);
  // The sign has to survive: in DXF a negative colour marks a layer that is switched off, so -3 is
  // colour 3 on a hidden layer.
  EXPECT_EQ(walls.colorIndex, -3);
  EXPECT_EQ(walls.linetype, "DASHED");
  EXPECT_TRUE(walls.hasTrueColor);
  EXPECT_EQ(walls.trueColor, 0xFF0000u);
  EXPECT_EQ(walls.transparency, 127);
  EXPECT_FALSE(walls.plottable);
  // DXF gives lineweights in hundredths of a millimetre, so this is 0.25 mm. Negative numbers are
  // special values; the -3 of the second layer stands for the default weight.
  EXPECT_EQ(walls.lineweight, 25);
  EXPECT_EQ(walls.plotStyle, "F");
  const DxfLayerRecord& doors = parsed.layers[1];
  EXPECT_EQ(doors.colorIndex, 7);
  EXPECT_EQ(doors.linetype, "Continuous");
  EXPECT_FALSE(doors.hasTrueColor);  // 420 is no number
  EXPECT_EQ(doors.transparency, 0);  // 440 without the alpha marker
  EXPECT_TRUE(doors.plottable);
  EXPECT_EQ(doors.lineweight, -3);
}

TEST(ParseDxfSections, CutsEntitiesIntoRunsWithInternedLayers) {
  const ParsedDxf parsed = parseOrFail(fixturePath("inch_drawing.dxf"));
  ASSERT_EQ(parsed.records.size(), 6u);
  // Runs are half-open ranges over the records: the polyline run takes records 0 to 3, and its
  // end, 4, is where the line run starts.
  ASSERT_EQ(parsed.geometryBuffers.runs.size(), 3u);
  const DxfRun& polyline = parsed.geometryBuffers.runs[0];
  EXPECT_EQ(polyline.entityClass, DxfEntityClass::kPolylines);
  EXPECT_EQ(polyline.first, 0u);
  EXPECT_EQ(polyline.end, 4u);
  const DxfRun& line = parsed.geometryBuffers.runs[1];
  EXPECT_EQ(line.entityClass, DxfEntityClass::kLines);
  EXPECT_EQ(line.first, 4u);
  EXPECT_EQ(line.end, 5u);
  // There are three ids for three runs, not one for each of the six records. Equal layers share an
  // id, and id 2 would lie past the end of the two names if ids were plain indexes into
  // layerNames, so they cannot be used as such.
  EXPECT_EQ(parsed.propertyDb.layerIds, (std::vector<std::uint32_t>{1, 1, 2}));
  EXPECT_EQ(parsed.propertyDb.layerNames, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(parsed.propertyDb.blockNames, (std::vector<std::string>{"DOOR"}));
}

TEST(ParseDxfSections, LetsAnUnterminatedBlockRunToTheEnd) {
  const ParsedDxf parsed = parseOrFail(fixturePath("unterminated_block.dxf"));
  const ParsedDxfBlock& block = parsed.blocks.at("OPEN");
  // With no ENDBLK to stop it, the block also takes in the ENDSEC, which becomes an ordinary
  // record. The second run must then be of the deferred class.
  ASSERT_EQ(block.records.size(), 3u);
  EXPECT_EQ(block.records[1].type, "ENDSEC");
  EXPECT_EQ(block.geometryBuffers.runs[1].entityClass, DxfEntityClass::kDeferred);
}

// A later block of the same name replaces the earlier one; the content of a drawing written in
// several ENTITIES sections is kept, in file order.
TEST(ParseDxfSections, LaterBlocksReplaceEarlierOnesAndEntitySectionsJoin) {
  test::TempDir dir;
  // "Same" and "SAME" meet under one upper-case key, so the second base, 2, wins. EOF closes the
  // second ENTITIES section without an ENDSEC, and the TEXT after it must not be read, which
  // leaves three records.
  const auto path = writeFile(
      dir / "a.dxf",
      dxfText({{0, "SECTION"}, {2, "BLOCKS"},   {0, "BLOCK"},    {2, "Same"},   {10, "1"},
               {0, "ENDBLK"},  {0, "BLOCK"},    {2, "SAME"},     {10, "2"},     {0, "ENDBLK"},
               {0, "ENDSEC"},  {0, "SECTION"},  {2, "ENTITIES"}, {0, "LINE"},   {0, "ENDSEC"},
               {0, "SECTION"}, {2, "ENTITIES"}, {0, "POINT"},    {0, "CIRCLE"}, {0, "EOF"},
               {0, "TEXT"}}));
  const ParsedDxf parsed = parseOrFail(path);
  ASSERT_EQ(parsed.blocks.size(), 1u);
  EXPECT_EQ(parsed.blocks.at("SAME").baseX, 2.0);
  ASSERT_EQ(parsed.records.size(), 3u);
  EXPECT_EQ(parsed.records[0].type, "LINE");
  EXPECT_EQ(parsed.records[1].type, "POINT");
  EXPECT_EQ(parsed.records[2].type, "CIRCLE");
  // Without a header the unit is 4, millimetres, which is why the base above is 2.0 and not a
  // scaled number.
  EXPECT_EQ(parsed.insunits, 4);
}

TEST(ParseDxfSections, ValuesBorrowTheModelsBytesAndSurviveItsMoves) {
  // AC1015 is older than the versions written in UTF-8, so the text goes through ANSI_1252. That
  // gives one value that can be borrowed as it stands and one, with the byte E9, that has to be
  // converted.
  test::TempDir dir;
  const auto path = writeFile(dir / "a.dxf", dxfText({{0, "SECTION"},
                                                      {2, "HEADER"},
                                                      {9, "$ACADVER"},
                                                      {1, "AC1015"},
                                                      {9, "$DWGCODEPAGE"},
                                                      {3, "ANSI_1252"},
                                                      {0, "ENDSEC"},
                                                      {0, "SECTION"},
                                                      {2, "ENTITIES"},
                                                      {0, "TEXT"},
                                                      {8, "Walls"},
                                                      {1, "caf\xE9"},
                                                      {0, "ENDSEC"}}));
  // The optional lets the test destroy the source model at a chosen moment, before the end of the
  // scope. A value that still pointed into that model would be left dangling by the reset below.
  std::optional<ParsedDxf> first(parseOrFail(path));
  const ParsedDxf kept = std::move(*first);
  first.reset();  // the model the values were parsed into is gone
  ASSERT_EQ(kept.records.size(), 1u);
  const std::vector<DxfGroup>& groups = kept.records[0].groups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].value, "Walls");
  EXPECT_EQ(groups[1].value, "caf\xC3\xA9");  // made UTF-8, so a copy of its own
  ASSERT_NE(kept.text, nullptr);
  const std::string_view layer = groups[0].value;
  // The view must start no earlier than the held bytes and end no later than they do, which a copy
  // elsewhere in memory would not. Only the layer name is tested so, as the converted text has
  // storage of its own.
  EXPECT_GE(layer.data(), kept.text->view().data());
  EXPECT_LE(layer.data() + layer.size(), kept.text->view().data() + kept.text->size());
}

// A file that stops inside a section or lacks its EOF still parses, with a warning of it; an
// EOF that closes a section without its ENDSEC ends the file properly.
TEST(ParseDxfSections, WarnsOfAFileCutShort) {
  const std::string inside = "DXF file ends inside section ";
  const std::string truncated = "; the file may be truncated";
  const struct {
    const char* name;
    std::string bytes;
    std::string warning;
  } cases[] = {
      {"whole", dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {0, "ENDSEC"}, {0, "EOF"}}),
       ""},
      {"section closed by EOF", dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {0, "EOF"}}),
       ""},
      {"no sections", dxfText({{0, "EOF"}}), ""},
      {"in HEADER", dxfText({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "4"}}),
       inside + "HEADER" + truncated},
      {"in a table", dxfText({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}}),
       inside + "TABLES" + truncated},
      {"in a block", dxfText({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}}),
       inside + "BLOCKS" + truncated},
      {"in entities, named in lower case",
       dxfText({{0, "SECTION"}, {2, "entities"}, {0, "LINE"}, {8, "0"}}),
       inside + "ENTITIES" + truncated},
      {"no EOF", dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {0, "ENDSEC"}}),
       "DXF file ends without EOF after its last section" + truncated},
  };
  // The cases share one directory and write the same file anew. The model of each case is a
  // temporary that is gone before the next write.
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseOrFail(writeFile(dir / "a.dxf", c.bytes)).truncationWarning, c.warning);
  }
}

TEST(ParseDxfSections, FailsWithTheReasonAndLeavesTheOutputAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // The number 1e400 is beyond a double, whose largest value is about 1.8e308. The last case fits
  // until it is scaled: unit 20 is the parsec, about 3.09e19 mm, so 1e300 becomes about 3e319 and
  // overflows.
  const Case cases[] = {
      {"truncated", "0\nSECTION\n2\n", "truncated DXF value line"},
      {"non-finite block base",
       dxfText(
           {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}, {10, "1e400"}, {0, "ENDBLK"}}),
       "non-finite number in DXF group 10"},
      {"nan block base z",
       dxfText({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}, {30, "nan"}, {0, "ENDBLK"}}),
       "non-finite number in DXF group 30"},
      {"block base beyond range once in millimetres",
       dxfText({{0, "SECTION"},
                {2, "HEADER"},
                {9, "$INSUNITS"},
                {70, "20"},
                {0, "ENDSEC"},
                {0, "SECTION"},
                {2, "BLOCKS"},
                {0, "BLOCK"},
                {2, "B"},
                {20, "1e300"},
                {0, "ENDBLK"}}),
       "non-finite number in DXF group 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    ParsedDxf parsed;
    // A mark that differs from the default unit, 4. The last case reads unit 20 from its header
    // before the block fails, so a 6 left afterwards shows that a failed parse hands over nothing
    // it had read so far.
    parsed.insunits = 6;
    std::string error;
    EXPECT_FALSE(parseDxfSections(writeFile(dir / "a.dxf", c.bytes), parsed, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(parsed.insunits, 6);
  }
}

// The end of a section is the first code-0 ENDSEC or EOF, in any case, wherever the search's
// chunks fall; an ENDSEC value of another code does not end it.
TEST(FindSectionEnd, FindsTheFirstEndOnEveryThreadCount) {
  constexpr std::size_t kGroups = 300000;
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::pair<std::int32_t, const char*>>> marks;
    std::size_t from;
    std::size_t expected;
  };
  // The search starts at from itself, so an end at that index counts, while one just before it
  // does not. With no end found, or with from past the groups, the result is the number of groups.
  // The early case has a second end far behind the first, which must not win when another thread
  // finds it sooner.
  const Case cases[] = {
      {"none", {{5, {1, "ENDSEC"}}}, 0, kGroups},
      {"early", {{10, {0, "ENDSEC"}}, {200000, {0, "EOF"}}}, 0, 10},
      {"late, lower case", {{250000, {0, "endsec"}}, {299999, {0, "EOF"}}}, 0, 250000},
      {"eof before endsec", {{150001, {0, "EOF"}}, {150002, {0, "ENDSEC"}}}, 3, 150001},
      {"not of code 0", {{70000, {2, "ENDSEC"}}, {230000, {0, "ENDSEC"}}}, 0, 230000},
      {"from past an end", {{10, {0, "ENDSEC"}}, {100000, {0, "ENDSEC"}}}, 11, 100000},
      {"from at an end", {{100000, {0, "ENDSEC"}}}, 100000, 100000},
      {"from past the groups", {}, kGroups + 5, kGroups},
  };
  for (const Case& c : cases) {
    // Built anew for each case so that no marks carry over. The filler has code 10, so it can
    // never pass for an end.
    std::vector<DxfGroup> groups(kGroups, DxfGroup{10, DxfValue("1.5")});
    for (const auto& [at, group] : c.marks)
      groups[at] = {group.first, DxfValue(group.second)};
    for (const std::uint32_t workers : {1u, 3u, 8u}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " threads");
      EXPECT_EQ(dxf_internal::findSectionEnd(groups, c.from, workers), c.expected);
    }
  }
}

}  // namespace
}  // namespace kv
