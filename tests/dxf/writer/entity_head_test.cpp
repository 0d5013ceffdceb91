// Handles, entity heads with their style groups, STYLE font names and the shared curve records.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/curve/nurbs_curve.h"
#include "core/layers/layer_table.h"
#include "dxf/writer/dxf_curve_records.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_style_fonts.h"
#include "dxf/aci_color.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"

namespace kv::test {
namespace {

// Model and paper space take 100 and 101, so nine definitions with ids 40 to 48 get 102 to 10A,
// the last one needing a hexadecimal letter. An id outside the list gives an empty string, and the
// next free handle follows the last definition.
TEST(DxfHandleContext, DrawsLayoutsThenDefinitionsInUpperCaseHexadecimal) {
  std::vector<BlockDefinition> definitions(9);
  for (std::uint32_t i = 0; i < definitions.size(); ++i)
    definitions[i].id = 40 + i;
  DxfHandleContext context(definitions);
  EXPECT_EQ(context.modelSpaceHandle(), "100");
  EXPECT_EQ(context.paperSpaceHandle(), "101");
  EXPECT_EQ(context.definitionHandle(40), "102");
  EXPECT_EQ(context.definitionHandle(48), "10A");
  EXPECT_EQ(context.definitionHandle(7), "");
  EXPECT_EQ(context.nextHandle(), "10B");
}

// Clearing the flags takes off the by-layer defaults, so the style's own colour and a CONTINUOUS
// linetype are written instead of 256 and BYLAYER.
EntityStyle explicitStyle(std::uint32_t color) {
  EntityStyle style;
  style.flags = 0;
  style.color = color;
  return style;
}

TEST(DxfStyleGroups, RenderLayerColourLinetypeScaleAndLineweight) {
  LayerTable layers;
  // Builds a default style with one change, so a difference from the "by layer" output comes from
  // that change.
  const auto styleWith = [](auto change) {
    EntityStyle style;
    change(style);
    return style;
  };
  struct Case {
    const char* name;
    EntityStyle style;
    std::string groups;
  };
  // Index 1 and pure red agree, so group 62 alone is enough.
  EntityStyle indexed = explicitStyle(0xFF0000);
  indexed.plotColorIndex = 1;
  EntityStyle retinted = indexed;
  // One step off in red: index 1 no longer gives the colour exactly, so the true colour 0xFE0000 =
  // 16646144 must follow in group 420.
  retinted.color = 0xFE0000;
  EntityStyle unindexed = explicitStyle(0x00FF00);
  EntityStyle byBlock;
  // The by-block bits are added to the default flags, not put in their place, so the expected 0
  // and BYBLOCK also show that by block wins over by layer.
  byBlock.flags |= kStyleColorByBlock | kStyleLinetypeByBlock;
  const Case cases[] = {
      {"by layer", EntityStyle{}, "8\n0\n62\n256\n6\nBYLAYER\n"},
      // A colour given by its index reads back as that index, which plot styles key on.
      {"stored index of that colour", indexed, "8\n0\n62\n1\n6\nCONTINUOUS\n"},
      {"stored index of another colour", retinted, "8\n0\n62\n1\n420\n16646144\n6\nCONTINUOUS\n"},
      {"true colour beside its nearest index", unindexed,
       "8\n0\n62\n" + std::to_string(nearestAci(0x00FF00)) + "\n420\n65280\n6\nCONTINUOUS\n"},
      {"colour and linetype by block", byBlock, "8\n0\n62\n0\n6\nBYBLOCK\n"},
      {"lineweight 0.35 mm", styleWith([](EntityStyle& s) { s.lineweight = lineweightCode(35); }),
       "8\n0\n62\n256\n6\nBYLAYER\n370\n35\n"},
      {"lineweight by block",
       styleWith([](EntityStyle& s) { s.lineweight = lineweightCode(kLineweightByBlock); }),
       "8\n0\n62\n256\n6\nBYLAYER\n370\n-2\n"},
      {"default lineweight",
       styleWith([](EntityStyle& s) { s.lineweight = lineweightCode(kLineweightDefault); }),
       "8\n0\n62\n256\n6\nBYLAYER\n370\n-3\n"},
      {"unknown layer", styleWith([](EntityStyle& s) { s.layerId = 17; }),
       "8\nLayer_17\n62\n256\n6\nBYLAYER\n"},
      {"scale within 1e-6 of one", styleWith([](EntityStyle& s) { s.linetypeScale = 1.0000005f; }),
       "8\n0\n62\n256\n6\nBYLAYER\n"},
      {"scale 2.5", styleWith([](EntityStyle& s) { s.linetypeScale = 2.5f; }),
       "8\n0\n62\n256\n6\nBYLAYER\n48\n2.5\n"},
      {"float scale 0.1 keeps six digits",
       styleWith([](EntityStyle& s) { s.linetypeScale = 0.1f; }),
       "8\n0\n62\n256\n6\nBYLAYER\n48\n0.1\n"},
      {"explicit linetype code", styleWith([](EntityStyle& s) {
         // The linetype bit is left out while the colour stays by layer, so group 62 is still 256
         // but the linetype comes from its code.
         s.flags = kStyleColorByLayer;
         s.linetypeCode = 0;
       }),
       "8\n0\n62\n256\n6\nCONTINUOUS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    // The whole output is compared, which fixes the order of the groups and also proves that 48,
    // 370 and 420 are absent where a case doesn't list them.
    writeDxfStyleGroups(out, c.style, &layers);
    EXPECT_EQ(out.str(), c.groups);
  }
}

// The head cache finds styles by hash, and the hash leaves out the plot colour index. Two styles
// that differ in that index alone must still get their own group 62, including when the first
// comes back after the second.
TEST(DxfEntityHead, StylesSharingASlotStillWriteTheirOwnColourIndex) {
  LayerTable layers;
  DxfHandleContext context(std::span<const BlockDefinition>{});
  DxfEntityHeadCache cache(&context, &layers);
  cache.ownerHandle = "1F";
  EntityStyle first = explicitStyle(0xFF0000);
  first.plotColorIndex = 1;
  EntityStyle second = first;
  // Index 200 doesn't stand for pure red, so this style needs group 420 as well: 0xFF0000 =
  // 16711680.
  second.plotColorIndex = 200;
  // The premise of the test: with different hashes the two styles might not meet in one slot and
  // the case would prove nothing.
  ASSERT_EQ(dxfStyleHash(first), dxfStyleHash(second));
  std::ostringstream out;
  writeDxfEntityHead(cache, out, first);
  writeDxfEntityHead(cache, out, second);
  // With the last argument true the head has no group 5 and draws no handle; it starts at the
  // owner, 330. The two calls before it took 102 and 103, the first handles free when there are no
  // definitions.
  writeDxfEntityHead(cache, out, first, true);
  const std::string common = "6\nCONTINUOUS\n";
  const std::string trueRed = "420\n16711680\n";
  EXPECT_EQ(out.str(), "5\n102\n330\n1F\n100\nAcDbEntity\n8\n0\n62\n1\n" + common +
                           "5\n103\n330\n1F\n100\nAcDbEntity\n8\n0\n62\n200\n" + trueRed + common +
                           "330\n1F\n100\nAcDbEntity\n8\n0\n62\n1\n" + common);
}

// A reference may be an SHX name, a pair of SHX names joined by a comma, or "ttf:" with a file and
// an optional family after "|". Folders are dropped with either slash, from both names of a pair.
TEST(DxfStyleFonts, FontFilesAndTheirStyleNames) {
  struct Case {
    const char* reference;
    const char* fontFile;
  };
  const Case cases[] = {
      {"C:\\fonts\\txt.shx,C:\\fonts\\bigfont.shx", "txt.shx,bigfont.shx"},
      {"C:\\Fonts\\romans.shx", "romans.shx"},
      {"romans.shx", "romans.shx"},
      {"ttf:arial.ttf", "arial.ttf"},
      {"ttf:C:/Fonts/arial.ttf|Arial", "arial.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(dxfStyleFontFile(c.reference), c.fontFile);
  }
  // The name is made of the file name's bytes in hexadecimal: "t" is 74, "x" is 78 and "." is 2E.
  // No font gives the Standard style.
  EXPECT_EQ(dxfStyleNameForFont("txt.shx"), "KV_FONT_7478742E736878");
  EXPECT_EQ(dxfStyleNameForFont(""), "Standard");
  // Replacing odd characters with "_" would give these two fonts one style name; the hexadecimal
  // form keeps them apart.
  EXPECT_NE(dxfStyleNameForFont("a,b"), dxfStyleNameForFont("a_b"));

  // A family without a file can't be named in the STYLE, and a line break in a file name would end
  // its group early, so these throw instead of being written in some altered form.
  const std::pair<const char*, const char*> refusals[] = {
      {"ttf:|Arial",
       "TrueType DWG STYLE has family but no authoritative font filename; refusing lossy DXF "
       "export"},
      {"txt\n.shx", "invalid CAD font filename"},
      {"txt.shx\r", "invalid CAD font filename"},
  };
  for (const auto& [reference, message] : refusals) {
    SCOPED_TRACE(reference);
    try {
      dxfStyleFontFile(reference);
      // Reached if the call above returns instead of throwing.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

TEST(DxfCurveRecords, PolylineWithAndWithoutVertexData) {
  LayerTable layers;
  // Without a handle context the curve records can still be written by themselves.
  DxfEntityHeadCache cache(nullptr, &layers);
  const std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::ostringstream closed;
  writeDxfLwpolyline(closed, square, 1, EntityStyle{}, cache);
  const WrittenRecord record = dxfRecords(closed.str()).at(0);
  EXPECT_EQ(record.value(90), "4");
  EXPECT_EQ(record.value(70), "1");
  // One group 10 per vertex, in the order given. The closing point isn't repeated, since group 70
  // already says the outline is closed.
  EXPECT_EQ(record.values(10), (std::vector<std::string>{"0", "1", "1", "0"}));
  EXPECT_FALSE(record.has(42));

  // Vertex data holds a point, a bulge and the start and end widths, written as 42, 40 and 41. It
  // takes the place of the points: the square has four, yet group 90 must say 2.
  const std::vector<PolylineVertex> vertices{{{0, 0}, 0.5, 0.1, 0.2}, {{2, 0}, 0, 0, 0}};
  std::ostringstream bulged;
  writeDxfLwpolyline(bulged, square, 0, EntityStyle{}, cache, vertices);
  // Compares from the vertex count on, leaving the head out. Doubles go out with 17 significant
  // digits, so 0.1 appears as 0.10000000000000001 and reads back as the same value.
  EXPECT_EQ(bulged.str().substr(bulged.str().find("90\n")),
            "90\n2\n70\n0\n10\n0\n20\n0\n42\n0.5\n40\n0.10000000000000001\n41\n"
            "0.20000000000000001\n10\n2\n20\n0\n42\n0\n40\n0\n41\n0\n");

  std::ostringstream none;
  // Without points nothing is written, not even the head.
  writeDxfLwpolyline(none, {}, 0, EntityStyle{}, cache);
  EXPECT_EQ(none.str(), "");
}

TEST(DxfCurveRecords, SplineWritesKnotsWeightsAndRefusesABrokenNet) {
  LayerTable layers;
  DxfEntityHeadCache cache(nullptr, &layers);
  NurbsCurveData spline;
  spline.degree = 2;
  spline.flags = 12;
  spline.controlPoints = {{0, 0}, {1, 1}, {2, 0}};
  // A spline needs control points + degree + 1 knots, here 3 + 2 + 1 = 6, the count expected in
  // group 72.
  spline.knots = {0, 0, 0, 1, 1, 1};
  spline.weights = {1, 0.5, 1};
  std::ostringstream out;
  writeDxfSpline(out, spline, EntityStyle{}, cache);
  const WrittenRecord record = dxfRecords(out.str()).at(0);
  EXPECT_EQ(record.type, "SPLINE");
  EXPECT_EQ(record.value(70), "12");
  EXPECT_EQ(record.value(71), "2");
  EXPECT_EQ(record.value(72), "6");
  EXPECT_EQ(record.value(73), "3");
  EXPECT_EQ(record.value(74), "0");
  EXPECT_EQ(record.values(41), (std::vector<std::string>{"1", "0.5", "1"}));
  // The control points are 2D, but a z value is still written for each of the three.
  EXPECT_EQ(record.values(30).size(), 3u);

  // Five knots no longer fit three control points of degree 2, so the writer must throw.
  spline.knots.pop_back();
  std::ostringstream refused;
  try {
    writeDxfSpline(refused, spline, EntityStyle{}, cache);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "invalid SPLINE export control net");
  }
}

}  // namespace
}  // namespace kv::test
