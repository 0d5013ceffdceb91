// Tests of entity style resolution against layers and plot styles, and of pen widths.
#include "text/linetypes/entity_style_resolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/layers/layer_table.h"
#include "dxf/aci_color.h"
#include "plot/plot_styles/plot_color.h"
#include "plot/plot_styles/plot_style_table.h"
#include "text/linetypes/linetype_registry.h"

namespace kv::render {
namespace {

// Checks how an entity's stored style becomes what is drawn: colour, linetype, scale and pen
// width. The fixture supplies a layer table and a full set of plot-style entries, and each test
// changes a few of them before calling resolveEntityStyle. The entity's flags first decide between
// its own values and its layer's; then, if plot styles are on and the entity is not exempt, the
// entry for its colour index may override them. The medium finally decides whether the foreground
// colour is white or black. The last test covers the separate step from millimetres to pixels.
struct Fixture {
  LayerTable layers;
  std::uint32_t redDashed = 0;
  std::uint32_t unknownLinetype = 0;
  // Indexed by colour index, either the one stored in the style or the nearest to its colour.
  PlotStyleEntries entries{};

  Fixture() {
    redDashed = *layers.ensureLayer("Walls");
    layers.setLayerColor(redDashed, 0xFF0000);
    // Lower case on purpose: the name is only matched to DASHED when the style is resolved,
    // without regard to case.
    layers.setLayerLinetype(redDashed, "dashed");
    unknownLinetype = *layers.ensureLayer("Odd");
    layers.setLayerLinetype(unknownLinetype, "NO_SUCH_LINETYPE");
    // After the reset an entry keeps the object's colour at a screening of 100, which the tests
    // that change only some fields rely on.
    resetPlotStyleEntries(entries);
  }
};

// The flags replace the defaults, so passing 0 means nothing is by layer. The own colour is green,
// to stand apart from the red of the Walls layer.
EntityStyle styleOn(std::uint32_t layer, std::uint16_t flags) {
  EntityStyle style;
  style.layerId = static_cast<std::int32_t>(layer);
  style.flags = flags;
  style.color = 0x00FF00;
  return style;
}

TEST(ResolveEntityStyle, ColourAndLinetypeByLayer) {
  const Fixture f;
  const ResolvedEntityStyle byLayer =
      resolveEntityStyle(styleOn(f.redDashed, kStyleColorByLayer | kStyleLinetypeByLayer), f.layers,
                         f.entries.data(), false, 1.0);
  EXPECT_EQ(byLayer.rgb, 0xFF0000u);
  // The resolved colour is also written into the returned copy of the style, so later steps that
  // read the style see the layer's red.
  EXPECT_EQ(byLayer.style.color, 0xFF0000u);
  EXPECT_EQ(byLayer.linetype, findStandardLinetype("DASHED"));
  EXPECT_FALSE(byLayer.plotStyleApplied);

  EntityStyle own = styleOn(f.redDashed, 0);
  // Code 4 counts only because the linetype-by-layer bit is clear; otherwise the layer's DASHED
  // would win.
  own.linetypeCode = 4;
  const ResolvedEntityStyle byEntity =
      resolveEntityStyle(own, f.layers, f.entries.data(), false, 1.0);
  EXPECT_EQ(byEntity.rgb, 0x00FF00u);
  EXPECT_EQ(byEntity.linetype->name, "HIDDEN");
}

TEST(ResolveEntityStyle, ColourByBlockWithNoInsertIsTheForeground) {
  // The by-layer bit stays set beside by block, as the import stores it: the layer's red must not
  // show through.
  const Fixture f;
  const EntityStyle byBlock = styleOn(f.redDashed, kStyleColorByLayer | kStyleColorByBlock);
  const ResolvedEntityStyle canvas =
      resolveEntityStyle(byBlock, f.layers, f.entries.data(), false, 1.0, StyleMedium::kCanvas);
  EXPECT_EQ(canvas.rgb, 0xFFFFFFu);
  const ResolvedEntityStyle paper =
      resolveEntityStyle(byBlock, f.layers, f.entries.data(), false, 1.0, StyleMedium::kPaper);
  EXPECT_EQ(paper.rgb, 0x000000u);
  // The plot style of colour 7 applies, not the layer colour's.
  EXPECT_EQ(plotStyleIndexOf(paper.style), 7);
  EXPECT_EQ(withShownColor(byBlock, f.layers.findById(f.redDashed)).color, 0xFFFFFFu);
}

// No entries are passed here: null is accepted while plot styles are off. An id without a layer, a
// negative id and a linetype name that matches nothing all end in CONTINUOUS instead of a null
// linetype.
TEST(ResolveEntityStyle, MissingLayersAndLinetypesGiveContinuous) {
  const Fixture f;
  const ResolvedEntityStyle unknownLayer = resolveEntityStyle(
      styleOn(999, kStyleColorByLayer | kStyleLinetypeByLayer), f.layers, nullptr, false, 1.0);
  EXPECT_EQ(unknownLayer.linetype, linetypeByCode(0));
  // No layer: the entity keeps its own colour.
  EXPECT_EQ(unknownLayer.rgb, 0x00FF00u);

  const ResolvedEntityStyle negativeLayer =
      resolveEntityStyle(styleOn(static_cast<std::uint32_t>(-1), kStyleLinetypeByLayer), f.layers,
                         nullptr, false, 1.0);
  EXPECT_EQ(negativeLayer.linetype, linetypeByCode(0));

  const ResolvedEntityStyle unknownName = resolveEntityStyle(
      styleOn(f.unknownLinetype, kStyleLinetypeByLayer), f.layers, nullptr, false, 1.0);
  EXPECT_EQ(unknownName.linetype, linetypeByCode(0));
}

// A scale that is zero, negative, tiny, infinite or not a number counts as 1, so the other factor
// is kept: 0.25 with -1 gives 0.25, and -4 with 1e-13 gives 1. This keeps the product usable for
// dash lengths.
TEST(ResolveEntityStyle, LinetypeScaleMultipliesUsableScales) {
  const Fixture f;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    float entity;
    double global;
    double expected;
  } cases[] = {{0.5f, 2.0, 1.0},    {0.0f, 3.0, 3.0}, {std::nanf(""), 3.0, 3.0},
               {0.25f, -1.0, 0.25}, {2.0f, nan, 2.0}, {-4.0f, 1e-13, 1.0},
               {INFINITY, 5.0, 5.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    EntityStyle style = styleOn(f.redDashed, 0);
    style.linetypeScale = c.entity;
    EXPECT_DOUBLE_EQ(resolveEntityStyle(style, f.layers, nullptr, false, c.global).linetypeScale,
                     c.expected);
  }
}

TEST(ResolveEntityStyle, PlotStyleEntryOfTheNearestAci) {
  Fixture f;
  const std::uint8_t red = nearestAci(0xFF0000);
  PlotStyleEntry& entry = f.entries[red];
  entry.useObjectColor = false;
  entry.rgb = 0x123456;
  entry.lineweightMm = 0.35;
  // A plot-style code, not a linetype code: 5 stands for DASHED here, while linetype code 5 would
  // be BORDER.
  entry.linetype = 5;
  entry.screening = 50;
  entry.dithering = false;
  entry.endStyle = 1;
  entry.joinStyle = 2;
  entry.fillStyle = 64;

  EntityStyle style = styleOn(f.redDashed, 0);
  style.color = 0xFF0000;
  // Zero means no stored index, so the entry is found through the nearest index to the colour.
  style.plotColorIndex = 0;
  style.linetypeScale = 2.0f;
  const ResolvedEntityStyle plotted =
      resolveEntityStyle(style, f.layers, f.entries.data(), true, 1);
  EXPECT_TRUE(plotted.plotStyleApplied);
  EXPECT_EQ(plotted.rgb, effectivePlotColor(0x123456, 50, false));
  EXPECT_DOUBLE_EQ(plotted.plotLineweightMm, 0.35);
  EXPECT_EQ(plotted.plotLinetypeCode, 5);
  EXPECT_EQ(plotted.linetype, findStandardLinetype("DASHED"));
  EXPECT_TRUE(plotted.linetypeFromPlotStyle);
  // The entity's scale still applies to a linetype that came from the plot style: 2 times a global
  // 1.
  EXPECT_DOUBLE_EQ(plotted.linetypeScale, 2.0);
  EXPECT_EQ(plotted.screening, 50);
  EXPECT_EQ(plotted.dithering, 0);
  EXPECT_EQ(plotted.endStyle, 1);
  EXPECT_EQ(plotted.joinStyle, 2);
  EXPECT_EQ(plotted.fillStyle, 64);

  // Flag 0x0100 keeps the entity's colour and applies no plot field.
  style.flags = kStyleNoPlotStyle;
  const ResolvedEntityStyle exempt = resolveEntityStyle(style, f.layers, f.entries.data(), true, 1);
  EXPECT_FALSE(exempt.plotStyleApplied);
  EXPECT_EQ(exempt.rgb, 0xFF0000u);
  // Without an entry the plot fields hold their neutral values, 31, 0 and 73, and not the 5, 0.35
  // and 64 set above.
  EXPECT_EQ(exempt.plotLinetypeCode, 31);
  EXPECT_EQ(exempt.plotLineweightMm, 0.0);
  EXPECT_EQ(exempt.fillStyle, 73);
}

// The stored index 42 wins over the one nearest to green; the grayscale set only on entry 42
// proves which entry was read. A weight that is not a number or is negative becomes 0 instead of
// reaching the pen.
TEST(ResolveEntityStyle, StoredIndexAndBadPlotValues) {
  Fixture f;
  PlotStyleEntry& entry = f.entries[42];
  entry.lineweightMm = std::nan("");
  entry.linetype = 31;  // keep the object's linetype
  entry.grayscale = true;
  EntityStyle style = styleOn(f.redDashed, 0);
  style.linetypeCode = 3;
  style.plotColorIndex = 42;
  const ResolvedEntityStyle plotted =
      resolveEntityStyle(style, f.layers, f.entries.data(), true, 1);
  EXPECT_TRUE(plotted.plotStyleApplied);
  EXPECT_EQ(plotted.plotLineweightMm, 0.0);
  EXPECT_EQ(plotted.linetype->name, "CENTER");
  EXPECT_FALSE(plotted.linetypeFromPlotStyle);
  EXPECT_EQ(plotted.grayscale, 1);
  EXPECT_EQ(plotted.rgb, effectivePlotColor(0x00FF00, 100, true));

  f.entries[42].lineweightMm = -0.5;
  f.entries[42].linetype = -1;  // as unsigned far above 30: no plot linetype
  const ResolvedEntityStyle negative =
      resolveEntityStyle(style, f.layers, f.entries.data(), true, 1);
  EXPECT_EQ(negative.plotLineweightMm, 0.0);
  EXPECT_EQ(negative.linetype->name, "CENTER");
}

// Where the plot style gives no lineweight of its own, the entity's is drawn, else its layer's;
// the default and a weight by block that no insert resolved draw the thinnest line, and with
// plot styles off every line is the thinnest.
TEST(ResolveEntityStyle, LineweightOfThePlotStyleElseTheEntityElseTheLayer) {
  Fixture f;
  LayerTable& layers = f.layers;
  for (LayerRecord& record : layers.mutableRecords()) {
    if (record.id == f.redDashed) record.sourceLineweight = 35;
  }
  layers.rebuildIndex();
  // Takes DXF weights, which are hundredths of a millimetre: 50 resolves to 0.5 and the layer's 35
  // to 0.35. The two by-layer flags do not govern the lineweight, which carries its own by-layer
  // value.
  const auto weighted = [&](std::int64_t dxf) {
    EntityStyle style = styleOn(f.redDashed, kStyleColorByLayer | kStyleLinetypeByLayer);
    style.lineweight = lineweightCode(dxf);
    return style;
  };
  struct Case {
    const char* name;
    EntityStyle style;
    // Zero means the plot style gives no weight, which hands the choice to the entity.
    double entryMm;
    bool plotStyles;
    double expectedMm;
  };
  const Case cases[] = {
      {"the entity's own", weighted(50), 0.0, true, 0.5},
      {"by layer", weighted(kLineweightByLayer), 0.0, true, 0.35},
      {"default", weighted(kLineweightDefault), 0.0, true, 0.0},
      {"by block with no insert", weighted(kLineweightByBlock), 0.0, true, 0.0},
      {"the plot style's first", weighted(50), 0.7, true, 0.7},
      {"plot styles off", weighted(50), 0.7, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All entries get the same weight, so the result does not depend on which index the layer's
    // colour maps to.
    for (PlotStyleEntry& entry : f.entries)
      entry.lineweightMm = c.entryMm;
    const ResolvedEntityStyle resolved =
        resolveEntityStyle(c.style, layers, f.entries.data(), c.plotStyles, 1);
    EXPECT_DOUBLE_EQ(resolved.plotLineweightMm, c.expectedMm);
  }
}

// Only the foreground white changes with the medium. Red, green and the blue set by a plot style
// are the same on both.
TEST(ResolveEntityStyle, PaperTurnsTheForegroundWhiteIntoInk) {
  Fixture f;
  // Entry 1 is the one that pure red maps to, so with plot styles on the red layer is drawn blue.
  f.entries[1].useObjectColor = false;
  f.entries[1].rgb = 0x0000FF;
  const struct {
    const char* name;
    EntityStyle style;
    bool plotStyles;
    std::uint32_t canvas;
    std::uint32_t paper;
  } cases[] = {
      {"white by layer on layer 0", styleOn(0, kStyleColorByLayer), false, 0xFFFFFF, 0x000000},
      {"red by layer", styleOn(f.redDashed, kStyleColorByLayer), false, 0xFF0000, 0xFF0000},
      {"red by layer, plot style", styleOn(f.redDashed, kStyleColorByLayer), true, 0x0000FF,
       0x0000FF},
      {"own green", styleOn(0, 0), true, 0x00FF00, 0x00FF00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The medium is left out here, which must mean the canvas: white stays white.
    EXPECT_EQ(resolveEntityStyle(c.style, f.layers, f.entries.data(), c.plotStyles, 1).rgb,
              c.canvas);
    const ResolvedEntityStyle paper = resolveEntityStyle(c.style, f.layers, f.entries.data(),
                                                         c.plotStyles, 1, StyleMedium::kPaper);
    EXPECT_EQ(paper.rgb, c.paper);
    EXPECT_EQ(paper.plotStyleApplied, c.plotStyles);
  }
}

// Pixels are millimetres / 25.4 * 96, but at least the given minimum: 0.5 mm gives 1.8898, while
// 0.25 mm would give 0.945 and is raised to 1.15. A width that is infinite or not a number falls
// back to the minimum, and a negative minimum counts as 0, so the result is never negative.
TEST(LineWeightPixels, NinetySixDotsPerInchWithAMinimum) {
  EXPECT_FLOAT_EQ(lineWeightPixels(0.25, 1.15f), 1.15f);
  EXPECT_NEAR(lineWeightPixels(0.5, 1.15f), 1.8898, 1e-4);
  EXPECT_EQ(lineWeightPixels(std::nan(""), -2.0f), 0.0f);
  EXPECT_EQ(lineWeightPixels(INFINITY, 1.05f), 1.05f);
  EXPECT_EQ(lineWeightPixels(0.0, 1.05f), 1.05f);
  EXPECT_FLOAT_EQ(lineWeightPixels(25.4, 0.0f), 96.0f);
}

}  // namespace
}  // namespace kv::render
