// Drawings exported to PDF end to end, read back with qpdf and poppler's tools: placement on
// the sheet, fills and transparency, text in the embedded fonts, pixels, failures that leave
// the target alone, the binder and the lazily loaded DWG.
#include "plot/pdf_export/pdf_export.h"
#include "core/text/text_block_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "dwg/dwg_semantic_store.h"
#include "plot/pdf_export/pdf_book.h"
#include "plot/pdf_export/pdf_page_content.h"
#include "plot/pdf_export/pdf_page_primitives.h"
#include "plot/plot_styles/plot_style_table.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/plot/pdf_export_fixture.h"
#include "text/shx/font_lookup.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::PdfExportTest;

// One RGB pixel of a page rendered by pdftoppm.
struct Pixel {
  // No sample of an image can be -1, so an unset pixel differs from black.
  int r = -1, g = -1, b = -1;
};

// Adds a check of the rendered page to the fixture: render() turns the target into an image and
// finds its size and first sample, and at() then reads single pixels from that memory. An export
// must come before render(), and render() before at().
class PdfExportPixels : public PdfExportTest {
 protected:
  // Renders the page at 72 dpi, one pixel per point.
  void render() {
    // With -singlefile the tool adds no page number to the output name, so the image is page.ppm.
    tool({"pdftoppm", "-r", "72", "-singlefile", target_.string(), (dir_ / "page").string()});
    image_ = test::readBytes(dir_ / "page.ppm");
    // "P6\n<w> <h>\n255\n" then the samples.
    std::size_t at = 3;
    // stoi stops at the first character that is not a digit, so the number needs no cutting out.
    // For "P6", "842 596" and "255" on three lines, the width is read at offset 3, the height at
    // 7, and the samples start at offset 15.
    width_ = std::stoi(image_.substr(at));
    at = image_.find(' ', at) + 1;
    height_ = std::stoi(image_.substr(at));
    at = image_.find('\n', at) + 1;
    header_ = image_.find('\n', at) + 1;
  }

  // The pixel at page point (x, y), y measured from the bottom as PDF does.
  Pixel at(double x, double y) const {
    const int column = static_cast<int>(std::floor(x));
    // The image stores its top row first while PDF counts upwards, so the row is flipped: with a
    // height of 596, y = 28.3 falls on row 596 - 1 - 28 = 567. The point has to lie on the page,
    // since the offset is used as it is.
    const int row = height_ - 1 - static_cast<int>(std::floor(y));
    const std::size_t offset = header_ + 3 * (static_cast<std::size_t>(row) * width_ + column);
    const auto channel = [&](std::size_t i) {
      // Goes through unsigned char because a plain char may be signed, which would turn a sample
      // of 255 into -1.
      return static_cast<unsigned char>(image_[offset + i]);
    };
    return {channel(0), channel(1), channel(2)};
  }

  std::string image_;
  int width_ = 0;
  int height_ = 0;
  std::size_t header_ = 0;
};

// The fill alpha of the page's named transparency state, as the file writes it.
std::string alphaOf(const std::string& pdf, const std::string& name) {
  // The space after the name keeps "/GS1" from matching "/GS10".
  const std::size_t use = pdf.find(name + " ");
  if (use == std::string::npos) return "<no " + name + ">";
  const std::string object = pdf.substr(
      use + name.size() + 1, pdf.find(' ', use + name.size() + 1) - use - name.size() - 1);
  // The leading newline ties the match to the whole object number, so object 2 is not found inside
  // "12 0 obj".
  const std::string head = "\n" + object + " 0 obj\n<< /Type /ExtGState /ca ";
  const std::size_t at = pdf.find(head);
  if (at == std::string::npos) return "<no object " + object + ">";
  const std::size_t value = at + head.size();
  return pdf.substr(value, pdf.find(' ', value) - value);
}

// The sheet is 297 x 210 mm, which leaves 277 x 190 mm inside the margins. The box is limited by
// its width: 277 / 100 = 2.77 mm per unit, so it is 138.5 mm high. Centring adds (190 - 138.5) / 2
// = 25.75 mm to the lower margin, and the corner lands at 10 mm and 35.75 mm, which is 28.3465 and
// 101.3386 points.
TEST_F(PdfExportTest, FitsTheBoxOntoAnA4LandscapeSheet) {
  Document document;
  addBox(document, 100, 50);
  PlotPageSetup setup;  // A4 landscape, margin 10, fit and centre
  exportOrFail(document, setup);
  EXPECT_NE(test::readBytes(target_).find("/MediaBox [0 0 841.8898 595.2756]"), std::string::npos);
  const std::string content = pageContent(target_);
  EXPECT_EQ(content.rfind("1 J 1 j\n", 0), 0u) << content;
  EXPECT_NE(content.find("28.3465 101.3386 m"), std::string::npos) << content;
  EXPECT_NE(content.find("h S\n"), std::string::npos) << content;
}

// At scale 0.5 the larger box is 2500 mm wide, far beyond the sheet, yet its lower left corner
// stays 10 mm from both edges, which is 28.3465 points. Neither size nor overflow may move the
// origin.
TEST_F(PdfExportTest, WithoutFitTheCornerSitsAtTheMarginWhateverTheBox) {
  for (const double size : {10.0, 5000.0}) {
    SCOPED_TRACE(size);
    Document document;
    addBox(document, size, size);
    PlotPageSetup setup;
    setup.fitToPage = false;
    setup.scale = 0.5;
    setup.centre = false;
    exportOrFail(document, setup);
    EXPECT_NE(pageContent(target_).find("28.3465 28.3465 m"), std::string::npos);
  }
}

// The window takes the left half of the box. The clip rectangle has to come right after the cap
// and join styles, inside a saved graphics state that is closed at the very end of the content, so
// that it covers everything drawn between.
TEST_F(PdfExportTest, AWindowClipsThePage) {
  Document document;
  addBox(document, 100, 50);
  PlotPageSetup setup;
  setup.hasWindow = true;
  setup.window = {0, 0, 50, 50};
  exportOrFail(document, setup);
  const std::string content = pageContent(target_);
  EXPECT_EQ(content.rfind("1 J 1 j\nq ", 0), 0u) << content;
  EXPECT_NE(content.find(" re W n\n"), std::string::npos);
  EXPECT_EQ(content.substr(content.size() - 2), "Q\n");
}

TEST_F(PdfExportTest, OpacitiesBecomeQuantisedTransparencyStates) {
  Document single;
  addSurface(single, 0.5004);
  exportOrFail(single);
  EXPECT_NE(pageContent(target_).find("q /GS0 gs\n1.0000 0.0000 0.0000 rg\n"), std::string::npos);
  // 0.5004 is rounded to 0.500 before it is written, so opacities that differ by less than a step
  // can share one state.
  EXPECT_EQ(alphaOf(test::readBytes(target_), "/GS0"), "0.500000");

  Document two;
  addSurface(two, 0.7);
  addSurface(two, 0.3);
  addSurface(two, 1.0);
  exportOrFail(two);
  const std::string content = pageContent(target_);
  // States are numbered by rising opacity and not by drawing order: 0.3 gets GS0 and 0.7 gets GS1,
  // although the 0.7 surface comes first in the content.
  EXPECT_LT(content.find("/GS1 gs"), content.find("/GS0 gs"));  // 0.7 is drawn first
  EXPECT_EQ(test::countOccurrences(content, " gs\n"), 2u);      // opacity 1 writes none
  const std::string raw = test::readBytes(target_);
  EXPECT_EQ(alphaOf(raw, "/GS0"), "0.300000");
  EXPECT_EQ(alphaOf(raw, "/GS1"), "0.700000");

  Document many;
  // The levels run from 0.000 to 0.256 in steps of one thousandth, so rounding merges none of them
  // and the page would need 257 separate states.
  for (int level = 0; level < 257; ++level)
    addSurface(many, level / 1000.0);
  EXPECT_EQ(exportFails(many, {}), "too many PDF transparency states");
}

// The same triangle is drawn three times so that only style and material decide the operators. The
// non-zero flag gives "f", its absence the even-odd "f*". The visible wipeout must come out white,
// whatever its own colour says.
TEST_F(PdfExportTest, FillRulesAndWipeouts) {
  Document document;
  SurfaceMaterial wipeout;
  wipeout.kind = kMaterialVisibleWipeout;
  wipeout.color = 0x123456;
  EntityStyle nonZero = style(0x00FF00, kStyleFillNonZero);
  document.store.addSurface({{{0, 0}, {10, 0}, {10, 10}}}, nonZero, SurfaceMaterial{});
  document.store.addSurface({{{0, 0}, {10, 0}, {10, 10}}}, style(0x00FF00, 0), wipeout);
  SurfaceMaterial hidden;
  hidden.kind = kMaterialHiddenWipeout;
  document.store.addSurface({{{0, 0}, {10, 0}, {10, 10}}}, style(0x0000FF, 0), hidden);
  exportOrFail(document);
  const std::string content = pageContent(target_);
  EXPECT_NE(content.find("0.0000 1.0000 0.0000 rg\n"), std::string::npos);
  EXPECT_NE(content.find("h f\n"), std::string::npos) << content;
  EXPECT_NE(content.find("1.0000 1.0000 1.0000 rg\n"), std::string::npos);
  EXPECT_NE(content.find("h f*\n"), std::string::npos);
  // The hidden wipeout leaves only its stroke state.
  EXPECT_EQ(content.substr(content.rfind("RG\n") + 3), "0.0000 w\n[] 0 d\n");
}

// The white fill of a hatch by layer on layer 0 prints black; a true-colour white stays white.
TEST_F(PdfExportTest, SolidFillsTakeThePaperRuleOfTheirHatch) {
  // Both rows fill with the same RGB value and differ only in the by-layer flag, so the paper rule
  // cannot be decided from the colour alone.
  const struct {
    const char* name;
    EntityStyle style;
    const char* operands;
  } cases[] = {
      {"white by layer on layer 0", style(0xFFFFFF, kStyleColorByLayer),
       "0.0000 0.0000 0.0000 rg\n"},
      {"true-colour white", style(0xFFFFFF, 0), "1.0000 1.0000 1.0000 rg\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    SurfaceMaterial material;
    material.kind = kMaterialSolidFill;
    material.color = 0xFFFFFF;
    document.store.addSurface({{{0, 0}, {10, 0}, {10, 10}}}, c.style, material);
    exportOrFail(document);
    EXPECT_NE(pageContent(target_).find(c.operands), std::string::npos) << pageContent(target_);
  }
}

// Calls the primitive writer directly on a bare store, without a document, a file or a page. That
// makes it possible to count the operators of one entity and to stop at the cap instead of
// exporting the whole hatch.
TEST_F(PdfExportTest, HatchPatternIsCappedAtTheSegmentLimit) {
  GeometryStore store;
  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  // Three families of 100,000 lines each over the square: 300,000 segments uncapped.
  for (const double shift : {0.0, 0.0003, 0.0006}) {
    // Lines of one family are 0.001 apart, and the shifts of 0.0003 and 0.0006 put the other two
    // families between them, so no line of one family coincides with a line of another.
    HatchLineFamily family;
    family.base = {0.0, shift};
    family.offset = {0.0, 0.001};
    material.patternLines.push_back(family);
  }
  store.addSurface({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, EntityStyle{}, material);
  PlotStyleEntries entries;
  resetPlotStyleEntries(entries);
  PlotPageSetup setup;
  std::string content;
  // The context holds plain pointers to the plot styles, the setup and the content string, so
  // these locals have to outlive the call below.
  PdfPageContext context;
  context.plotStyles = entries.data();
  context.setup = &setup;
  context.content = &content;
  writePdfEntityPrimitive(context, store, store.entityIds()[0], EntityStyle{}, {},
                          {0, 0, 100, 100});
  // The boundary loop is one "h S", every pattern segment one "l S".
  EXPECT_EQ(test::countOccurrences(content, " l S\n"), kMaxPdfHatchSegments);
  // The outline is still written once and in full; the cap applies to the pattern segments only.
  EXPECT_EQ(test::countOccurrences(content, "h S\n"), 1u);
}

TEST_F(PdfExportTest, TextIsEmbeddedInTheTwoFontsAndReadsBack) {
  Document document;
  addText(document, "Ab %%c5");
  exportOrFail(document);
  const std::string extracted = tool({"pdftotext", target_.string(), "-"});
  // "%%c" is the code for the diameter sign, U+2300, whose UTF-8 bytes are E2 8C 80. The literal
  // is split because a hex escape takes all hex digits that follow, and would swallow the 5.
  EXPECT_NE(extracted.find("Ab \xE2\x8C\x80"
                           "5"),
            std::string::npos)
      << extracted;
  const std::string fonts = tool({"pdffonts", target_.string()});
  for (const char* name : {"OstrelinUnicode", "OstrelinSymbols"}) {
    const std::size_t line = fonts.find(name);
    ASSERT_NE(line, std::string::npos) << fonts;
    std::istringstream row(fonts.substr(line, fonts.find('\n', line) - line));
    std::vector<std::string> words;
    for (std::string word; row >> word;)
      words.push_back(word);
    ASSERT_GE(words.size(), 8u);
    // Columns are counted from the end because the font type can be one word or two. The last two
    // words are the object number and generation; before them stand uni, sub and emb, so emb is
    // fifth from the end and uni third.
    EXPECT_EQ(words[words.size() - 5], "yes");  // emb
    EXPECT_EQ(words[words.size() - 3], "yes");  // uni
  }
}

TEST_F(PdfExportTest, TextEdgeCases) {
  // Text made of symbols alone must still embed the symbol font, without any ordinary letter to
  // bring fonts into the file.
  Document symbolsOnly;
  addText(symbolsOnly, "%%c");
  exportOrFail(symbolsOnly);
  EXPECT_NE(tool({"pdffonts", target_.string()}).find("OstrelinSymbols"), std::string::npos);

  Document noText;
  addBox(noText, 10, 10);
  exportOrFail(noText);
  // A drawing without text must not carry font programs. The search runs on the copy rewritten by
  // qpdf, where no object is hidden in a compressed object stream.
  EXPECT_EQ(qdf(target_).find("/FontFile"), std::string::npos);

  Document paragraphs;
  // The backslash and P form a paragraph break in an MTEXT, so one entity gives two lines, each
  // placed by its own text matrix.
  addText(paragraphs, "first\\Psecond", 1);
  exportOrFail(paragraphs);
  EXPECT_EQ(test::countOccurrences(pageContent(target_), " Tm\n"), 2u);

  // A tab and another control character, as a DXF's caret pairs give them.
  Document controls;
  addText(controls, "a\tb\x1E");
  exportOrFail(controls);

  Document broken;
  // C3 opens a two-byte sequence, but 41 is the letter A and no continuation byte. The export has
  // to refuse the text instead of replacing the character.
  addText(broken, "\xC3\x41");
  EXPECT_EQ(exportFails(broken, {}), "Invalid UTF-8 continuation");
}

// A TEXT stands on its insertion point and an MTEXT hangs from it: at the same point, the MTEXT's
// baseline lies one text height lower, the height of the capitals of its font size.
TEST_F(PdfExportTest, MTextHangsOneHeightBelowATextAtTheSamePoint) {
  Document document;
  addText(document, "A");
  addText(document, "B", 1);
  exportOrFail(document);
  const std::string content = pageContent(target_);
  std::vector<double> baselines;
  double fontSize = 0.0;
  std::istringstream lines(content);
  for (std::string line; std::getline(lines, line);) {
    // Reads the content one operator per line. A text matrix has six numbers before "Tm", of which
    // the sixth is the vertical position; a font line is name, size and "Tf". Both texts have the
    // same height, so keeping the last font size is enough.
    std::istringstream words(line);
    std::vector<std::string> operands;
    for (std::string word; words >> word;)
      operands.push_back(word);
    if (operands.size() == 7 && operands[6] == "Tm") baselines.push_back(std::stod(operands[5]));
    if (operands.size() >= 3 && operands[2] == "Tf") fontSize = std::stod(operands[1]);
  }
  ASSERT_EQ(baselines.size(), 2u) << content;
  ASSERT_GT(fontSize, 0.0);
  // PDF measures upwards, so the TEXT, which was added first, has the larger y and the difference
  // is positive.
  EXPECT_NEAR(baselines[0] - baselines[1], fontSize * kCapHeightEms, 1e-3) << content;
}

// A drawing of one OLE frame (0,0)-(20,10) whose preview is red pixels.
std::unique_ptr<Document> oleFrame(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  auto document = std::make_unique<Document>();
  SurfaceMaterial material;
  material.kind = 10;
  const std::uint64_t id =
      document->store.addSurface({{{0, 10}, {20, 10}, {20, 0}, {0, 0}}}, EntityStyle{}, material);
  auto source = makeCadEntitySource();
  auto preview = std::make_shared<CadRasterPreview>();
  preview->width = width;
  preview->height = height;
  // Blue-green-red-alpha: pure red pixels.
  for (std::size_t i = 0; i < bytes; ++i)
    preview->pixels.push_back(
        std::byte{i % 4 == 2 || i % 4 == 3 ? std::uint8_t{255} : std::uint8_t{0}});
  source->preview = preview;
  document->store.setCadSource(id, source);
  return document;
}

// Two pixels need 2 x 1 x 4 = 8 bytes. They come out as six RGB bytes in hex: the channel order is
// turned round and alpha is dropped.
TEST_F(PdfExportTest, OlePreviewMustMatchItsSize) {
  exportOrFail(*oleFrame(2, 1, 8));
  const std::string content = pageContent(target_);
  EXPECT_NE(content.find(" cm\nBI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID\nFF0000FF0000>\nEI\nQ\n"),
            std::string::npos)
      << content;

  const std::string before = test::readBytes(target_);
  // The three refusals differ: too few bytes for the size, an empty image, and a width of 16385
  // that is refused even though its byte count is right. None of them may change the file from the
  // successful export.
  EXPECT_EQ(exportFails(*oleFrame(2, 1, 4), {}), "Missing OLE preview");
  EXPECT_EQ(exportFails(*oleFrame(0, 0, 0), {}), "Missing OLE preview");
  EXPECT_EQ(exportFails(*oleFrame(16385, 1, 16385 * 4), {}), "Missing OLE preview");
  EXPECT_EQ(test::readBytes(target_), before);
}

// A DWG IMAGE is the frame of a picture that is not loaded, placed by named fields: it plots as
// its outline, not as an OLE frame that lacks its preview.
TEST_F(PdfExportTest, AnImageFrameWithoutItsPicturePlotsAsItsOutline) {
  Document document;
  SurfaceMaterial material;
  material.kind = 10;
  const std::uint64_t id =
      document.store.addSurface({{{0, 10}, {20, 10}, {20, 0}, {0, 0}}}, style(), material);
  // The surface and its material kind are the same as in the OLE frame; only the attached source
  // differs. It carries named fields and no preview, and this alone must lead to the outline.
  document.store.setCadSource(
      id, makeSpatialSource(nullptr, {{"ImageSize", 1, {8, 4}}, {"Kalvenor.Planar", 1, {1}}}));
  exportOrFail(document);
  const std::string content = pageContent(target_);
  EXPECT_EQ(content.find("BI "), std::string::npos) << content;
  // The closed frame is expected as four separate strokes, one for each side.
  std::size_t strokes = 0;
  for (std::size_t at = content.find(" l S\n"); at != std::string::npos;
       at = content.find(" l S\n", at + 1))
    ++strokes;
  EXPECT_EQ(strokes, 4u) << content;
}

// Covers two refusals with different reasons: a drawing whose only line is on a layer that is
// switched off, and a setup with a unit factor of zero.
TEST_F(PdfExportTest, FailuresLeaveTheTargetUntouched) {
  test::writeBytes(target_, "previous");
  Document allOff;
  const std::uint32_t layer = *allOff.layers.ensureLayer("OFF");
  allOff.layers.setLayerOn(layer, false);
  EntityStyle onOff = style();
  onOff.layerId = static_cast<std::int32_t>(layer);
  addLine(allOff, {0, 0}, {1, 1}, onOff);
  EXPECT_EQ(exportFails(allOff, {}), "drawing has no plottable geometry");

  Document drawing;
  addBox(drawing, 10, 10);
  PlotPageSetup noUnit;
  noUnit.unitFactor = 0.0;
  EXPECT_EQ(exportFails(drawing, noUnit), "invalid drawing-to-paper unit factor");

  EXPECT_EQ(test::readBytes(target_), "previous");
  // A single entry shows that a failed export leaves no partial or temporary file beside the old
  // target.
  EXPECT_EQ(test::folderEntries(dir_.path()), (std::set<std::string>{"drawing.pdf"}));
}

// Positions are chosen so that the samples do not disturb each other: the red line is read at x =
// 120, beyond the fill that ends at 100, and the white line lies further right, from 150 to 190.
TEST_F(PdfExportPixels, LineweightsFillsAndWhiteLinesRender) {
  Document document;
  document.plotStyles.entries[1].lineweightMm = 0.5;  // red objects plot 0.5 mm wide
  // The frame fixes the page: 1 drawing unit is 1 mm at scale 1 without fit.
  addLine(document, {0, 0}, {200, 0}, style(0xFF0000, 0));
  addSurface(document, 0.5);                // (0,0)-(100,50) red at half opacity
  addLine(document, {150, 20}, {190, 20});  // white by layer
  PlotPageSetup setup;
  setup.fitToPage = false;
  setup.centre = false;
  exportOrFail(document, setup);
  render();

  const double k = kPdfPointsPerMm;
  // The margin of 10 mm is added to every drawing coordinate. At 0.5 mm the line is about 1.4
  // points wide around y = 28.35, so it covers the whole pixel row from 28 to 29.
  const Pixel centre = at((10 + 120) * k, 10 * k);
  EXPECT_LT(centre.g, 80);  // the red line covers its centre
  const Pixel beside = at((10 + 120) * k, (10 - 2) * k);
  // 2 mm below the line is outside its width and must be bare white paper.
  EXPECT_EQ(beside.r + beside.g + beside.b, 3 * 255);
  const Pixel fill = at((10 + 50) * k, (10 + 25) * k);
  EXPECT_NEAR(fill.r, 255, 4);
  // Half red over white paper leaves red at 255 and takes green and blue to about half of 255; the
  // tolerance allows for rounding in the renderer.
  EXPECT_NEAR(fill.g, 128, 4);
  EXPECT_NEAR(fill.b, 128, 4);
  // A hairline is one device pixel; look at the row it falls on.
  const Pixel white = at((10 + 170) * k, (10 + 20) * k);
  EXPECT_LT(white.r + white.g + white.b, 3 * 128);
}

TEST_F(PdfExportPixels, LargeOlePreviewIsSpooledWhole) {
  // 1.5 MB of hex pixels: the image crosses many spool chunks.
  exportOrFail(*oleFrame(512, 512, 512 * 512 * 4));
  // Damage in a long stream may still render, so the structure is checked as well. qpdf reports
  // recoverable problems as warnings, which are looked for in its output.
  EXPECT_EQ(tool({"qpdf", "--check", target_.string()}).find("WARNING"), std::string::npos);
  render();
  // The frame is fitted and centred, so the middle of the page lies inside the picture.
  const Pixel middle = at(width_ / 2.0, height_ / 2.0);
  EXPECT_EQ(middle.r, 255);
  EXPECT_LT(middle.g + middle.b, 20);
}

// A loader of copies of a few drawings that counts its calls.
struct CountingLoader {
  int calls = 0;
  std::function<bool(std::uint64_t, Document&, std::string*)> body;
  // The returned function keeps a pointer to this object, which must stay alive and in place for
  // as long as the loader is used. Calls are counted before the body runs, so a failing or
  // throwing body counts too.
  PdfBinderLoader loader() {
    return [this](std::uint64_t index, Document& document, std::string* error) {
      ++calls;
      return body(index, document, error);
    };
  }
};

class PdfBinderTest : public PdfExportTest {
 protected:
  // Each test starts with a made-up font folder on its thread, standing for one that the caller
  // had set, so that a change by an export can be noticed. The destructor restores the earlier
  // value for tests that run later on the same thread.
  PdfBinderTest() : saved_(shx::exchangeThreadFontFolder("/caller/folder/drawing.kvbin")) {}
  ~PdfBinderTest() override { shx::restoreThreadFontFolder(saved_); }

  // A loader that succeeds for every index. The width grows with the index, 10, 20 and 30 units
  // for the first three, while the text is the same and can be counted once per page. The error
  // pointer is not used and may be null.
  static bool box(std::uint64_t index, Document& document, std::string*) {
    addBox(document, 10.0 * static_cast<double>(index + 1), 10.0);
    addText(document, "Sheet");
    document.sourcePath = std::make_shared<fs::path>("/drawings/sheet.kvbin");
    return true;
  }

  void expectCallerFolder() {
    const fs::path current = shx::exchangeThreadFontFolder({});
    EXPECT_EQ(current, "/caller/folder/drawing.kvbin");
  }

  // Expects that the target does not exist before the call, since it checks that none is there
  // afterwards; a test that has already exported has to remove the file first.
  std::string binderFails(std::uint64_t count, const PdfBinderLoader& loader) {
    std::string error;
    EXPECT_FALSE(exportPdfBinder(count, PlotPageSetup{}, target_, loader, &error));
    expectCallerFolder();
    EXPECT_FALSE(fs::exists(target_));
    return error;
  }

  fs::path saved_;
};

TEST_F(PdfBinderTest, ThreeDrawingsBecomeOneBinder) {
  std::string error;
  ASSERT_TRUE(exportPdfBinder(3, PlotPageSetup{}, target_, box, &error)) << error;
  expectCallerFolder();
  const std::string info = tool({"pdfinfo", target_.string()});
  EXPECT_EQ(test::pdfinfoField(info, "Pages"), "3");
  EXPECT_EQ(test::pdfinfoField(info, "Title"), "Kalvenor Drawing Binder");
  EXPECT_EQ(test::pdfinfoField(info, "Author"), "Ostrelin Inc.");
  EXPECT_EQ(test::countOccurrences(tool({"pdftotext", target_.string(), "-"}), "Sheet"), 3u);
}

// A binder of one drawing has to give the title and page of a plain export and not the binder
// title.
TEST_F(PdfBinderTest, OneDrawingMatchesTheSingleExport) {
  std::string error;
  ASSERT_TRUE(exportPdfBinder(1, PlotPageSetup{}, target_, box, &error)) << error;
  EXPECT_EQ(test::pdfinfoField(tool({"pdfinfo", target_.string()}), "Title"), "Kalvenor drawing");
  const std::string binderContent = pageContent(target_);
  Document document;
  box(0, document, nullptr);
  exportOrFail(document);
  EXPECT_EQ(pageContent(target_), binderContent);
  // pageContent returns an empty string when it finds no page, and two empty strings would pass
  // the comparison above.
  EXPECT_FALSE(binderContent.empty());
}

TEST_F(PdfBinderTest, LoaderCountAndFailures) {
  CountingLoader counting;
  counting.body = box;
  // The values lie just outside the accepted range of 1 to 64. Together with the empty loader they
  // must be refused before any drawing is loaded, which the call count of zero confirms.
  for (const std::uint64_t count : {0ull, 65ull}) {
    EXPECT_EQ(binderFails(count, counting.loader()), "PDF Binder requires 1..64 document loaders");
  }
  EXPECT_EQ(binderFails(2, PdfBinderLoader{}), "PDF Binder requires 1..64 document loaders");
  EXPECT_EQ(counting.calls, 0);

  struct Case {
    const char* name;
    std::function<bool(std::uint64_t, Document&, std::string*)> body;
    std::string expected;
  };
  // Each loader breaks in its own way. Indexes start at 0 while the message counts pages from 1,
  // so a failure at index 2 is reported as page 3. The reason given by a loader is passed on
  // unchanged, and the text of an exception gets a prefix. The last loader reports success but
  // leaves its drawing empty.
  const Case cases[] = {
      {"silent failure on the third call",
       [](std::uint64_t index, Document& d, std::string* e) {
         return index < 2 && box(index, d, e);
       },
       "PDF Binder document loader failed at page 3"},
      {"own reason",
       [](std::uint64_t, Document&, std::string* e) {
         *e = "sheet A-101 is locked";
         return false;
       },
       "sheet A-101 is locked"},
      {"throwing loader",
       [](std::uint64_t index, Document& d, std::string* e) -> bool {
         if (index == 1) throw std::runtime_error("disk vanished");
         return box(index, d, e);
       },
       "PDF Binder: disk vanished"},
      {"failing page", [](std::uint64_t, Document&, std::string*) { return true; },
       "drawing has no plottable geometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(binderFails(4, c.body), c.expected);
    // In two of the cases earlier pages had already loaded when the failure came, and still
    // nothing may remain in the folder.
    EXPECT_EQ(test::folderEntries(dir_.path()), std::set<std::string>{});
  }
}

TEST_F(PdfBinderTest, SingleExportPutsTheFontFolderBackEvenWhenCollectionThrows) {
  Document document;
  box(0, document, nullptr);
  exportOrFail(document);
  expectCallerFolder();

  // An empty text cannot be added again to the plot store: the collection throws.
  Vec2 at{0, 0};
  const std::uint64_t text = document.store.addText(at, "x", 1.0, 0.0, style(), "", 0, 0.0, 1.0);
  ASSERT_TRUE(document.store.setTextString(text, ""));
  // The export above has written this file; without the removal, the last check could not show
  // that the throwing export creates none.
  fs::remove(target_);
  EXPECT_THROW(exportDocumentPdf(document, PlotPageSetup{}, target_, nullptr),
               std::invalid_argument);
  expectCallerFolder();
  EXPECT_FALSE(fs::exists(target_));
}

// A lazily loaded DWG drawing: one staged line, kept in the semantic store.
void stageLazyDwg(Document& document) {
  DwgStagingDocument staging = test::stagingDocument();
  staging.entities.push_back(test::stagedLine({0, 0}, {40, 20}));
  document.semanticStore = DwgSemanticStore::create(std::move(staging), {0}, nullptr, {});
  ASSERT_NE(document.semanticStore, nullptr);
}

constexpr const char* kPromotionRefused =
    "DWG promotion refused: untracked native edits coexist with the semantic graph";

TEST_F(PdfExportTest, LazilyLoadedDwgExportsItsPromotedContentAndStaysLazy) {
  Document document;
  stageLazyDwg(document);
  // Keeping the pointer lets the test check that the document still has the very same store, and
  // not an equal one built again.
  const std::shared_ptr<DwgSemanticStore> store = document.semanticStore;
  exportOrFail(document);
  EXPECT_EQ(document.semanticStore, store);
  EXPECT_TRUE(document.store.entityIndex.empty());
  EXPECT_TRUE(document.blocks.definitions().empty());
  const std::string lazyContent = pageContent(target_);

  // The page is the one of the same drawing made native beforehand.
  Document native;
  native = document;
  std::string error;
  ASSERT_TRUE(native.promoteDwgSemanticGraph(&error, {})) << error;
  ASSERT_FALSE(native.store.entityIndex.empty());
  // Removes the first file so that the content compared next can only come from the second export.
  fs::remove(target_);
  exportOrFail(native);
  EXPECT_EQ(pageContent(target_), lazyContent);
  // The line spans 40 x 20 units, and its width decides the fit: 277 / 40 = 6.925 mm per unit, so
  // it is 138.5 mm high. It runs from 10 to 287 mm across and from 35.75 to 174.25 mm up, which
  // gives the four numbers in points.
  EXPECT_NE(lazyContent.find("28.3465 101.3386 m 813.5433 493.9370 l S"), std::string::npos)
      << lazyContent;
}

TEST_F(PdfExportTest, FailedPromotionGivesItsReasonAndNoFile) {
  // Native entities beside a semantic graph without edit records cannot be promoted.
  Document document;
  addBox(document, 10, 10);
  stageLazyDwg(document);
  const std::shared_ptr<DwgSemanticStore> store = document.semanticStore;
  EXPECT_EQ(exportFails(document, {}), kPromotionRefused);
  // The refusal must leave the document as it was, with the same store still attached.
  EXPECT_EQ(document.semanticStore, store);
  EXPECT_EQ(test::folderEntries(dir_.path()), std::set<std::string>{});
}

TEST_F(PdfBinderTest, LazilyLoadedDwgPagesArePromoted) {
  const auto lazy = [](std::uint64_t, Document& document, std::string*) {
    stageLazyDwg(document);
    return true;
  };
  std::string error;
  ASSERT_TRUE(exportPdfBinder(1, PlotPageSetup{}, target_, lazy, &error)) << error;
  expectCallerFolder();
  const std::string binderContent = pageContent(target_);
  Document document;
  stageLazyDwg(document);
  fs::remove(target_);
  exportOrFail(document);
  EXPECT_EQ(pageContent(target_), binderContent);
  // Empties the folder of the target and of the copies made by qpdf, because the failing binder
  // below expects neither. The folder itself is created again, since the target path lies in it.
  fs::remove_all(dir_.path());
  fs::create_directory(dir_.path());

  // Page 0 is an ordinary native drawing. Page 1 gets a native box beside the staged line and
  // reports success, so the refusal comes from the promotion and not from the loader, after one
  // page has already loaded.
  const auto unpromotable = [](std::uint64_t index, Document& document, std::string* e) {
    if (index == 1) addBox(document, 10, 10);
    if (index >= 1) stageLazyDwg(document);
    return index == 1 || box(index, document, e);
  };
  EXPECT_EQ(binderFails(3, unpromotable), kPromotionRefused);
  EXPECT_EQ(test::folderEntries(dir_.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace kv
