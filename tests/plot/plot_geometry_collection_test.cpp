// The plot store of a drawing, its extents, the operands of a plotted colour, and the splitting
// of plot text into runs of the two embedded fonts.
#include "plot/pdf_export/plot_geometry_collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "document/document.h"
#include "plot/pdf/pdf_embedded_font.h"
#include "plot/pdf_export/pdf_color_operands.h"
#include "plot/pdf_export/pdf_font_runs.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/plot/pdf_export_fixture.h"

namespace kv {
namespace {

using test::PdfExportTest;

// The default flags take both colour and linetype from the layer. The style's own green then
// serves as a marker: if it shows up in a plotted entity, the layer's colour was not applied.
EntityStyle styleOn(std::uint32_t layer, std::uint16_t flags = 0x3,
                    std::uint32_t color = 0x00FF00) {
  EntityStyle style;
  style.layerId = static_cast<std::int32_t>(layer);
  style.flags = flags;
  style.color = color;
  return style;
}

TEST(PlotGeometryCollection, LayersThatDoNotPlotLeaveTheStoreEmpty) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // layer table and the id are handed in.
    void (*prepare)(LayerTable&, std::uint32_t);
    std::int32_t layerOffset;  // added to the layer's id: a layer that does not exist
  };
  const Case cases[] = {
      {"off", [](LayerTable& t, std::uint32_t id) { t.setLayerOn(id, false); }, 0},
      {"frozen", [](LayerTable& t, std::uint32_t id) { t.setLayerFrozen(id, true); }, 0},
      {"not plotted", [](LayerTable& t, std::uint32_t id) { t.setLayerPlottable(id, false); }, 0},
      {"missing", [](LayerTable&, std::uint32_t) {}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    const std::uint32_t layer = *document.layers.ensureLayer("A-WALL");
    c.prepare(document.layers, layer);
    Vec2 a{0, 0}, b{10, 10};
    document.store.addLine(a, b, styleOn(layer + c.layerOffset));
    GeometryStore plot;
    collectPlotGeometry(plot, document);
    EXPECT_TRUE(plot.entityIds().empty());
    // A store without entities has no box at all, so its extents are invalid and not a zero-sized
    // box at the origin.
    EXPECT_FALSE(plotDrawingExtents(plot).isValid());
  }
}

TEST(PlotGeometryCollection, ResolvesLayerColourAndStandardLinetypesOnly) {
  Document document;
  const std::uint32_t dashed = *document.layers.ensureLayer("DASHED-LAYER");
  const std::uint32_t custom = *document.layers.ensureLayer("CUSTOM-LAYER");
  // The lower-case name is recognised as the standard linetype with code 1. MY_FENCE is not a
  // standard name, so its entity keeps the by-layer flag and code 0, leaving the linetype to be
  // found through the layer later.
  document.layers.setLayerLinetype(dashed, "dashed");
  document.layers.setLayerLinetype(custom, "MY_FENCE");
  document.layers.setLayerColor(dashed, 0x123456);
  Vec2 a{0, 0}, b{1, 1}, c{2, 2}, d{3, 3};
  document.store.addLine(a, b, styleOn(dashed));
  // With 0x2 just the linetype comes by layer, so this line has to keep its own green whatever
  // colour the layer has.
  document.store.addLine(c, d, styleOn(custom, 0x2));

  GeometryStore plot;
  collectPlotGeometry(plot, document);
  ASSERT_EQ(plot.entityIds().size(), 2u);
  const EntityStyle first = *plot.entityStyle(plot.entityIds()[0]);
  EXPECT_EQ(first.color, 0x123456u);
  EXPECT_EQ(first.linetypeCode, 1);
  EXPECT_EQ(first.flags, kStyleColorByLayer);  // colour stays by layer, linetype resolved
  const EntityStyle second = *plot.entityStyle(plot.entityIds()[1]);
  EXPECT_EQ(second.color, 0x00FF00u);
  EXPECT_EQ(second.flags, kStyleLinetypeByLayer);
  EXPECT_EQ(second.linetypeCode, 0);
}

TEST(PlotGeometryCollection, LegacyHatchNeverReachesThePlotStore) {
  Document document;
  Vec2 a{0, 0}, b{1, 1};
  document.store.addLine(a, b, styleOn(0));
  // Files of older versions can still hold the retired hatch kind.
  document.store.entityIndex[77] = {EntityKind::kLegacyHatch, 0};
  // The index was written directly, without an add call, so the list of ids has to be marked stale
  // for entity 77 to be visited at all.
  document.store.idsDirty = 1;
  GeometryStore plot;
  collectPlotGeometry(plot, document);
  ASSERT_EQ(plot.entityIds().size(), 1u);
  // The kind is checked besides the count, since one entity left could otherwise be the hatch.
  EXPECT_EQ(plot.entityKind(plot.entityIds()[0]), static_cast<std::uint8_t>(EntityKind::kLine));
}

TEST(PlotGeometryCollection, RayAddsOnlyItsBasePointAndKeepsItsSource) {
  Document document;
  // A ray is stored as a line whose second point is a direction, not a place. The attached source
  // is what tells the two apart.
  Vec2 base{0, 0}, direction{1, 0}, a{5, 5}, b{10, 10};
  const std::uint64_t ray = document.store.addLine(base, direction, styleOn(0));
  document.store.setCadSource(ray, test::rayPayload(0, 0, 1, 0).source(CadSourceKind::kRay));
  document.store.addLine(a, b, styleOn(0));

  GeometryStore plot;
  collectPlotGeometry(plot, document);
  ASSERT_EQ(plot.entityIds().size(), 2u);
  EXPECT_TRUE(plot.findLine(plot.entityIds()[0])->isRay);
  EXPECT_EQ(plot.entityHandle(plot.entityIds()[0]), 1u);  // draw order of the flattening
  // The box begins at 0,0 because of the ray's base point; the other line alone would give 5,5 to
  // 10,10.
  EXPECT_EQ(plotDrawingExtents(plot), (Aabb2{0, 0, 10, 10}));
}

// An INSERT that leaves an attribute empty plots nothing for it; another fills it in.
TEST(PlotGeometryCollection, AnAttributeLeftEmptyPlotsNothing) {
  Document document;
  const std::uint32_t tag = document.blocks.addDefinition("TAG", "", {0, 0});
  Vec2 at{0, 0};
  // The text belongs to the block definition. The flag keeps it from being plotted by itself, and
  // the tag set on its component lets an instance replace the "?" with its own value.
  const std::uint64_t text = document.store.addText(
      at, "?", 2.0, 0.0, styleOn(0, 0x3 | kStyleNotShownAlone), "", 0, 0.0, 1.0);
  const std::uint64_t component = document.blocks.addComponent(tag, text, "DWG", "");
  document.blocks.findComponent(component)->attributeTag = "NO";
  for (const char* value : {"", "7"}) {
    AffineFunction2D placement;
    // The filled instance is moved 10 units aside, so the two placements do not coincide.
    placement.tx = value[0] == '\0' ? 0.0 : 10.0;
    const std::uint64_t instance = document.blocks.addInstance(tag, placement, 0, 0, "");
    document.blocks.findInstance(instance)->attributeValues = {{"NO", value, 0, {}}};
  }
  // Tag and values were written through pointers into the block table, so its revision is raised
  // by hand before the collection reads it.
  document.blocks.bumpRevision();
  GeometryStore plot;
  collectPlotGeometry(plot, document);
  // One text is left of two instances: the empty value yields neither an empty text nor the
  // default "?".
  ASSERT_EQ(plot.entityIds().size(), 1u);
  EXPECT_EQ(plot.findText(plot.entityIds()[0])->text, "7");
}

TEST(PlotColor, OperandsHaveFourDecimals) {
  // A byte is divided by 255, so 0x80 gives 0.50196, rounded to 0.5020. The first two colours swap
  // red and green, which would expose a wrong byte order. The operands come without an operator or
  // a trailing space, so the caller adds those.
  for (const auto& [rgb, text] :
       std::vector<std::pair<std::uint32_t, std::string>>{{0xFF8000, "1.0000 0.5020 0.0000"},
                                                          {0x80FF00, "0.5020 1.0000 0.0000"},
                                                          {0x000000, "0.0000 0.0000 0.0000"}}) {
    std::string out;
    writePdfColorOperands(out, rgb);
    EXPECT_EQ(out, text);
  }
}

// The main font is loaded up front, while the symbol font starts unloaded. The splitter loads it
// on first need and reports that through symbolLoaded_, which carries over between calls in one
// test.
class PdfFontRuns : public PdfExportTest {
 protected:
  PdfFontRuns() { EXPECT_TRUE(unicode_.loadUnicodeFallback()); }

  std::vector<PdfFontRun> split(const std::string& text, std::string* error = nullptr) {
    return splitPdfFontRuns(text, unicode_, symbol_, symbolLoaded_, error);
  }

  PdfEmbeddedFont unicode_;
  PdfEmbeddedFont symbol_;
  bool symbolLoaded_ = false;
};

TEST_F(PdfFontRuns, MalformedTextFailsWithItsReason) {
  // The first three fail while decoding: a two-byte sequence cut off, a second byte 0x41 that is
  // no continuation, and a byte that cannot start a character. U+E000 decodes well but has no
  // glyph in either font, so it fails at the search for a font.
  const std::pair<std::string, std::string> cases[] = {
      {"A\xC3", "Truncated UTF-8 plot text"},
      {"\xC3\x41", "Invalid UTF-8 continuation"},
      {"\xFF", "Invalid UTF-8 in plot text"},
      {"\xEE\x80\x80", "PDF font coverage missing U+E000 in main and symbol fonts"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    // A run before the bad character, such as the A of the first case, is not returned either: a
    // failure gives an empty list.
    EXPECT_TRUE(split(text, &error).empty());
    EXPECT_EQ(error, message);
    EXPECT_TRUE(split(text).empty());  // no error string: still a failure
  }
}

TEST_F(PdfFontRuns, TabsStayInTheUnicodeRunAndSymbolsAlternate) {
  const std::vector<PdfFontRun> tab = split("a\tb");
  ASSERT_EQ(tab.size(), 1u);
  EXPECT_EQ(tab[0].text, "a\tb");
  EXPECT_FALSE(symbolLoaded_);  // nothing needed the symbol font yet

  const std::string diameter = "\xE2\x8C\x80";  // U+2300, which only the symbol font has
  const std::vector<PdfFontRun> runs = split("A" + diameter + diameter + "5" + diameter);
  // Neighbouring characters of one font share a run, so five characters make four runs. The 5 goes
  // back to the main font and thereby splits the symbols.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_TRUE(symbolLoaded_);
  const std::vector<std::pair<std::string, std::uint8_t>> expected = {
      {"A", kPdfUnicodeFontSlot},
      {diameter + diameter, kPdfSymbolFontSlot},
      {"5", kPdfUnicodeFontSlot},
      {diameter, kPdfSymbolFontSlot}};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].text, expected[i].first);
    EXPECT_EQ(runs[i].fontSlot, expected[i].second);
  }
}

}  // namespace
}  // namespace kv
