// The stroke state and text runs of page content, checked on the operators themselves.
#include "plot/pdf_export/pdf_page_content.h"

#include <gtest/gtest.h>

#include <string>

#include "core/layers/layer_table.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf/pdf_glyph_registry.h"
#include "plot/pdf_export/pdf_book.h"
#include "plot/plot_styles/plot_style_table.h"
#include "tests/plot/pdf_export_fixture.h"
#include "text/linetypes/linetype_registry.h"

namespace kv {
namespace {

// The context holds addresses of the other members, so a test changes the plot setup, the layers
// or the plot-style entries through those members, and the next write call sees the change.
// Operators arrive in content_, and the reason of a failure in error_.
class PdfPageContent : public test::PdfExportTest {
 protected:
  // The entries are reset before their address is taken, so a test starts from a neutral
  // plot-style table and changes just the entries it is about.
  PdfPageContent() {
    resetPlotStyleEntries(entries_);
    context_.plotStyles = entries_.data();
    context_.setup = &setup_;
    context_.content = &content_;
    context_.layers = &layers_;
    context_.book = &book_;
    context_.error = &error_;
  }

  // Clearing first matters because several cases share content_: each comparison must see the
  // operators of its own style alone.
  std::string strokeState(const EntityStyle& style) {
    content_.clear();
    writePdfStrokeState(context_, style);
    return content_;
  }

  PlotStyleEntries entries_;
  PlotPageSetup setup_;
  std::string content_;
  LayerTable layers_;
  PdfBook book_;
  std::string error_;
  PdfPageContext context_;
};

TEST_F(PdfPageContent, StrokeStateOfColourLineweightAndDashes) {
  // A pattern of the single value -2.5 is a gap with no dash. At LTSCALE 2 it is 5 mm on paper,
  // and 5 × 72 / 25.4 gives the 14.1732 points expected in the first case.
  ASSERT_TRUE(registerCustomLinetype("PDF_TEST_GAP", "", {-2.5}, ""));
  const std::uint32_t gapLayer = *layers_.ensureLayer("GAP");
  layers_.setLayerLinetype(gapLayer, "PDF_TEST_GAP");
  const std::uint32_t heavyLayer = *layers_.ensureLayer("HEAVY");
  // The lineweight is set straight on the record in hundredths of a millimetre, so 35 is 0.35 mm,
  // or 0.9921 points. The index of the table is rebuilt after this direct edit.
  for (LayerRecord& record : layers_.mutableRecords()) {
    if (record.id == heavyLayer) record.sourceLineweight = 35;
  }
  layers_.rebuildIndex();
  // 0.5 mm is 1.4173 points. White without a stored index finds this entry as the nearest colour,
  // which is why the cases below reach entry 7 while passing an aci of 0.
  entries_[7].lineweightMm = 0.5;
  entries_[30].linetype = 1;  // objects of ACI 30 plot dashed

  struct Case {
    const char* name;
    EntityStyle style;
    bool applyPlotStyles;
    double linetypeScale;
    std::string expected;
  };
  // An aci of 0 means that no index is stored, and the plot-style entry then follows from the
  // colour. The orange case passes 30 so that it lands on the entry changed above.
  const auto with = [](std::uint32_t color, std::uint16_t flags, std::int32_t layer = 0,
                       std::uint8_t aci = 0) {
    EntityStyle s;
    s.color = color;
    s.flags = flags;
    s.layerId = layer;
    s.plotColorIndex = aci;
    return s;
  };
  // Lineweights are given in hundredths of a millimetre, so 50 stands for 0.5 mm. The by-layer
  // constant goes through the same conversion.
  const auto weighted = [](EntityStyle s, std::int64_t lineweight) {
    s.lineweight = lineweightCode(lineweight);
    return s;
  };
  // Each expected string is the stroke colour (RG), the line width (w) and the dash array (d). A
  // colour byte is divided by 255, so 0x80 becomes 0.5020. A width of 0 is PDF's thinnest line,
  // and an empty array is a solid line. Green has entry 3 as its nearest, which sets no
  // lineweight, so the entity or its layer decides there.
  const Case cases[] = {
      {"a gap of 2.5 at LTSCALE 2", with(0xFF8000, 0x2, static_cast<std::int32_t>(gapLayer)), false,
       2.0, "1.0000 0.5020 0.0000 RG\n0.0000 w\n[14.1732 ] 0 d\n"},
      {"white by layer prints black", with(0xFFFFFF, 0x1), false, 1.0,
       "0.0000 0.0000 0.0000 RG\n0.0000 w\n[] 0 d\n"},
      {"explicit white stays white", with(0xFFFFFF, 0x0), false, 1.0,
       "1.0000 1.0000 1.0000 RG\n0.0000 w\n[] 0 d\n"},
      {"plot-style lineweight of ACI 7", with(0xFFFFFF, 0x0), true, 1.0,
       "1.0000 1.0000 1.0000 RG\n1.4173 w\n[] 0 d\n"},
      {"flag 0x100 ignores the plot style", with(0xFFFFFF, 0x100), true, 1.0,
       "1.0000 1.0000 1.0000 RG\n0.0000 w\n[] 0 d\n"},
      {"plot-style linetype code 1", with(0xFF8000, 0x0, 0, 30), true, 1.0,
       "1.0000 0.5020 0.0000 RG\n0.0000 w\n[36.0000 18.0000 ] 0 d\n"},
      {"missing layer of a by-layer linetype", with(0xFF8000, 0x2, 99), false, 1.0,
       "1.0000 0.5020 0.0000 RG\n0.0000 w\n[] 0 d\n"},
      // Where the plot style gives none, the entity's lineweight plots, else its layer's.
      {"the entity's lineweight of 0.5 mm", weighted(with(0x00FF00, 0x0), 50), true, 1.0,
       "0.0000 1.0000 0.0000 RG\n1.4173 w\n[] 0 d\n"},
      {"the layer's lineweight of 0.35 mm",
       weighted(with(0x00FF00, 0x0, static_cast<std::int32_t>(heavyLayer)), kLineweightByLayer),
       true, 1.0, "0.0000 1.0000 0.0000 RG\n0.9921 w\n[] 0 d\n"},
      {"the plot style's lineweight first", weighted(with(0xFFFFFF, 0x0), 100), true, 1.0,
       "1.0000 1.0000 1.0000 RG\n1.4173 w\n[] 0 d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are assigned for every case, so none inherits the plot styles or the scale of
    // the case before it.
    setup_.applyPlotStyles = c.applyPlotStyles;
    context_.linetypeScale = c.linetypeScale;
    EXPECT_EQ(strokeState(c.style), c.expected);
  }
}

TEST_F(PdfPageContent, PlotStylesAskedForWithoutTheirTableLeaveTheEntityItsOwnPen) {
  // With no table to look in, the switch for plot styles has no effect even though the style
  // stores index 7: the colour stays orange and the line thin and solid.
  context_.plotStyles = nullptr;
  setup_.applyPlotStyles = true;
  EntityStyle style;
  style.color = 0xFF8000;
  style.plotColorIndex = 7;
  EXPECT_EQ(strokeState(style), "1.0000 0.5020 0.0000 RG\n0.0000 w\n[] 0 d\n");
}

TEST_F(PdfPageContent, TextLinesAdvanceOnePitchAcrossTheRotatedBaseline) {
  ASSERT_TRUE(book_.unicodeFont.loadUnicodeFallback(&error_)) << error_;
  // The font has to be loaded before glyphs can be registered, and the glyphs registered before a
  // run can write them. The codes follow the registered text: A is 0001, B is 0002 and C is 0003.
  ASSERT_TRUE(registerPdfTextGlyphs(book_.unicodeFont, "ABC", &error_)) << error_;
  context_.transform.scale = 1.0 / kPdfPointsPerMm;  // one drawing unit is one point
  EntityStyle style;
  style.flags = 0;
  style.color = 0x000000;
  // The baseline turned by 90 degrees runs up the page, so the second line moves to the right:
  // height 10 times the factor 2 takes x from 100 to 120. The newline at the end opens no third
  // line.
  writePdfTextRun(context_, "AB\nC\n", {100, 100}, 10, 3.14159265358979323846 / 2, TextSlant{}, 2,
                  style);
  // Capitals 10 points tall are those of a font of 10 / 0.74 points.
  const std::string expected =
      "0.0000 0.0000 0.0000 rg\nq\nBT\n"
      "0.0000 1.0000 -1.0000 0.0000 100.0000 100.0000 Tm\n/F2 13.5135 Tf <00010002> Tj\n"
      "0.0000 1.0000 -1.0000 0.0000 120.0000 100.0000 Tm\n/F2 13.5135 Tf <0003> Tj\n"
      "ET\nQ\n";
  EXPECT_EQ(content_, expected);

  // Letters half as wide, leaning 45 degrees forward: the text's y axis gains one unit along the
  // baseline for each unit up.
  content_.clear();
  writePdfTextRun(context_, "C", {0, 0}, 10, 0, TextSlant{0.5, 3.14159265358979323846 / 4}, 1,
                  style);
  EXPECT_NE(content_.find("0.5000 0.0000 1.0000 1.0000 0.0000 0.0000 Tm\n"), std::string::npos)
      << content_;

  content_.clear();
  // Z is not among the registered letters. The failure is reported twice, as an exception and as a
  // message in the error string the context points to.
  EXPECT_THROW(writePdfTextRun(context_, "Z", {0, 0}, 10, 0, TextSlant{}, 1, style),
               std::runtime_error);
  EXPECT_EQ(error_, "Text was not registered in PDF embedded font");
}

}  // namespace
}  // namespace kv
