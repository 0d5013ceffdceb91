// The shipped fonts embedded end to end: text registered in the Unicode and symbol slots,
// written by the file writer, listed by pdffonts and read back by pdftotext unchanged.
#include <gtest/gtest.h>

#include <sstream>

#include "plot/pdf/pdf_embedded_font.h"
#include "plot/pdf/pdf_file_writer.h"
#include "plot/pdf/pdf_font_loading.h"
#include "plot/pdf/pdf_glyph_registry.h"
#include "plot/pdf/pdf_page.h"
#include "tests/plot/pdf_test_files.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/plot/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The buffers a slot hands to the writer, kept alive next to the resource that views them.
struct PreparedFont {
  // resource points into these strings, so the object must stay where it was built: a copy would
  // hold pointers into the strings of its source.
  std::string cidToGidMap, toUnicode, widths;
  PdfFontResource resource;

  // The strings are taken once, so glyphs registered later do not reach them. The font program is
  // not copied here; font must outlive the resource.
  explicit PreparedFont(const PdfEmbeddedFont& font)
      : cidToGidMap(font.cidToGidMap()),
        toUnicode(writeToUnicodeCMap(font)),
        widths(font.widthArray()) {
    resource.program = font.bytes.data();
    resource.programLength = font.bytes.size();
    resource.cidToGidMap = reinterpret_cast<const std::uint8_t*>(cidToGidMap.data());
    resource.cidToGidMapLength = cidToGidMap.size();
    resource.toUnicode = toUnicode.data();
    resource.toUnicodeLength = toUnicode.size();
    resource.widths = widths.data();
    resource.widthsLength = widths.size();
    resource.ascent = font.ascent;
    resource.descent = font.descent;
    resource.capHeight = font.capHeight;
    resource.isCff = font.isCff;
  }
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;)
    out.push_back(word);
  return out;
}

TEST(PdfFontEmbedding, ShippedFontsAreEmbeddedAndTheirTextReadsBack) {
  const std::string folder = KV_TEST_PDF_FONT_DIR;
  test::ScopedEnvironment unicodeVariable("KALVENOR_PDF_FALLBACK_OTF",
                                          (folder + "/NanumGothic.ttf").c_str());
  test::ScopedEnvironment symbolVariable("KALVENOR_PDF_SYMBOL_TTF",
                                         (folder + "/osifont-lgpl3fe.ttf").c_str());
  PdfEmbeddedFont unicode, symbol;
  std::string error;
  ASSERT_TRUE(unicode.loadUnicodeFallback(&error)) << error;
  ASSERT_TRUE(loadPdfSymbolFont(symbol, &error)) << error;

  const std::string text = "\xED\x8F\x89\xEB\xA9\xB4\xEB\x8F\x84 Plan A-101";  // 평면도
  // The literal is split because 5 and 0 are hex digits: written as one, \x8050 would be read as a
  // single escape.
  const std::string technical =
      "\xE2\x8C\x80"
      "50";  // ⌀50
  ASSERT_TRUE(registerPdfTextGlyphs(unicode, text, &error)) << error;
  ASSERT_TRUE(registerPdfTextGlyphs(symbol, technical, &error)) << error;
  std::string textHex, technicalHex;
  ASSERT_TRUE(unicode.encodeText(text, textHex, &error)) << error;
  ASSERT_TRUE(symbol.encodeText(technical, technicalHex, &error)) << error;

  test::TempDir dir;
  // The content refers to the fonts by name: F2 must be the Unicode slot and F3 the symbol slot,
  // as the writer names them in the page resources. The encoded text stands between angle brackets
  // as a hex string for Tj.
  test::writeBytes(dir / "page.spool", "BT /F2 24 Tf 72 760 Td <" + textHex +
                                           "> Tj ET\nBT /F3 24 Tf 72 700 Td <" + technicalHex +
                                           "> Tj ET\n");
  const PreparedFont preparedUnicode(unicode);
  const PreparedFont preparedSymbol(symbol);
  PdfPage page;
  page.width = 595;
  page.height = 842;
  page.contentSpool = dir / "page.spool";
  page.unicodeFont = &preparedUnicode.resource;
  page.symbolFont = &preparedSymbol.resource;
  const fs::path target = dir / "fonts.pdf";
  ASSERT_TRUE(writePdfFile(&page, 1, target, &error, {})) << error;

  const test::ToolResult check = test::runTool({"qpdf", "--check", target.string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;

  const test::ToolResult fonts = test::runTool({"pdffonts", target.string()});
  ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
  int listed = 0;
  std::istringstream lines(fonts.output);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> w = words(line);
    // Skips the header, the ruler line and Helvetica, which the page resources list as F1 without
    // an embedded program.
    if (w.empty() || (w[0] != "OstrelinUnicode" && w[0] != "OstrelinSymbols")) continue;
    SCOPED_TRACE(line);
    ++listed;
    // The type takes two words, so a row such as OstrelinUnicode CID TrueType Identity-H yes no
    // yes 8 0 has nine: emb is at 9 - 5 = 4 and uni at 9 - 3 = 6. The minimum keeps the indexes in
    // range.
    ASSERT_GE(w.size(), 8u);
    EXPECT_EQ(w[1] + " " + w[2], "CID TrueType");
    EXPECT_EQ(w[3], "Identity-H");
    EXPECT_EQ(w[w.size() - 5], "yes");  // emb
    EXPECT_EQ(w[w.size() - 3], "yes");  // uni
  }
  // Without this count, a listing that named neither font would pass the loop unchecked.
  EXPECT_EQ(listed, 2) << fonts.output;

  // The dash sends the text to standard output. Getting the same characters back depends on the
  // ToUnicode maps, since the page itself holds only codes.
  const test::ToolResult extracted = test::runTool({"pdftotext", target.string(), "-"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
  EXPECT_NE(extracted.output.find(text), std::string::npos) << extracted.output;
  EXPECT_NE(extracted.output.find(technical), std::string::npos) << extracted.output;
}

}  // namespace
}  // namespace kv
