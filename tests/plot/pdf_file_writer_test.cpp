// The PDF file writer: fixed layout, limits with their messages, shared images and graphics
// states, Info strings, font resource checks, and staged publication that never leaves a trace
// on failure. Finished files are checked with qpdf and poppler's tools.
#include "plot/pdf/pdf_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cmath>
#include <limits>
#include <vector>

#include "plot/pdf/pdf_page.h"
#include "tests/plot/pdf_test_files.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/math_constants.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::countOccurrences;
using test::folderEntries;
using test::readBytes;
using test::runTool;
using test::writeBytes;

using kv::test::kNaN;

// Writes small PDFs through writePdfFile into a temporary folder and checks both the raw bytes and
// what qpdf and pdfinfo make of them. Tests build on page(), a valid page whose content is the
// one-line spool, change some aspect of it, and then either call write() and read target_ back or
// call expectRefused(). Objects are numbered in a fixed order (catalog, page tree, page and
// content for each page, Info, then states, images or fonts), so expectations hold literal object
// numbers; a change of that order breaks many of them at once.
class PdfFileWriterTest : public ::testing::Test {
 protected:
  PdfFileWriterTest() : target_(dir_ / "out.pdf"), spool_(dir_ / "page.spool") {
    writeBytes(spool_, "0 0 m 100 100 l S\n");
  }

  PdfPage page() const {
    PdfPage p;
    p.width = 595;
    p.height = 842;
    p.contentSpool = spool_;
    return p;
  }

  bool write(const std::vector<PdfPage>& pages, std::string* error = nullptr,
             const PdfDocumentInfo& info = {}) {
    return writePdfFile(pages.data(), pages.size(), target_, error, info);
  }

  // Writes the pages expecting a refusal with the message; the old target and the folder
  // must be exactly as before.
  void expectRefused(const std::vector<PdfPage>& pages, const std::string& message,
                     const PdfDocumentInfo& info = {}) {
    // The old content goes in before the listing is taken, so out.pdf is part of the expected set
    // even in a test that has not written a PDF yet.
    writeBytes(target_, "previous file");
    const std::set<std::string> before = folderEntries(dir_.path());
    std::string error;
    EXPECT_FALSE(write(pages, &error, info));
    EXPECT_EQ(error, message);
    EXPECT_EQ(readBytes(target_), "previous file");
    EXPECT_EQ(folderEntries(dir_.path()), before);
  }

  // qpdf's structural check of the written file: xref offsets, streams, lengths.
  void expectQpdfClean() {
    const test::ToolResult check = runTool({"qpdf", "--check", target_.string()});
    // This ASSERT leaves only the helper; the calling test goes on with its own checks.
    ASSERT_TRUE(check.started) << "qpdf is not installed";
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.output;
  }

  std::string decodedStream(int object) {
    const test::ToolResult shown = runTool({"qpdf", "--show-object=" + std::to_string(object),
                                            "--filtered-stream-data", target_.string()});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    return shown.output;
  }

  fs::path rawImage(const std::string& name, std::size_t bytes) const {
    const fs::path path = dir_ / name;
    std::string samples(bytes, '\0');
    // 37 is odd, so the values repeat only after 256 bytes: 8 bytes give 0, 37, 74, 111, 148, 185,
    // 222, 3. A swapped or shifted sample therefore shows when the decoded stream is compared.
    for (std::size_t i = 0; i < bytes; ++i)
      samples[i] = static_cast<char>(i * 37);
    writeBytes(path, samples);
    return path;
  }

  // Valid as it stands for a grey file of w * h bytes. The numbers 1, 2, 10 and 20 differ from
  // each other, so a swapped coordinate shows in the drawing line, 10.0000 0 0 20.0000 1.0000
  // 2.0000 cm.
  static PdfImagePlacement placement(const fs::path& samples, std::uint32_t w, std::uint32_t h) {
    PdfImagePlacement image;
    image.samplesPath = samples;
    image.pixelWidth = w;
    image.pixelHeight = h;
    image.x = 1;
    image.y = 2;
    image.width = 10;
    image.height = 20;
    return image;
  }

  // Members are built in declaration order: dir_ must stay first, since the constructor derives
  // the other two paths from it.
  test::TempDir dir_;
  fs::path target_;
  fs::path spool_;
};

// One page gives six objects: catalog 1, page tree 2, page 3, content 4, Info 5 and the length of
// the content 6. /Size is 7 because it also counts the free entry 0.
TEST_F(PdfFileWriterTest, OnePageWithoutResourcesHasTheFixedLayout) {
  std::string error;
  ASSERT_TRUE(write({page()}, &error)) << error;
  const std::string pdf = readBytes(target_);

  EXPECT_EQ(pdf.rfind("%PDF-1.7\n%Ostrelin Native PDF\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>"
                      "\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R ] /Count 1 >>\nendobj\n",
                      0),
            0u);
  EXPECT_NE(pdf.find("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.0000 842.0000] "
                     "/Contents 4 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                     "/BaseFont /Helvetica >> >> >> >>\nendobj\n"),
            std::string::npos);
  // The dictionary refers to object 6 for the compressed length instead of holding the number, so
  // the text expected here does not depend on how well zlib packs the content.
  EXPECT_NE(pdf.find("4 0 obj\n<< /Length 6 0 R /Filter /FlateDecode >>\nstream\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("5 0 obj\n<< /Producer (Ostrelin Inc. Native PDF) /Creator (Kalvenor "
                     "Vintorela) >>\nendobj\n"),
            std::string::npos);
  // Entry 0 is the head of the free list with generation 65535. Each xref entry is 20 bytes long,
  // which is why a blank precedes the newline.
  EXPECT_NE(pdf.find("xref\n0 7\n0000000000 65535 f \n"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R >>\nstartxref\n"),
            std::string::npos);
  EXPECT_EQ(pdf.substr(pdf.size() - 7), "\n%%EOF\n");

  expectQpdfClean();
  EXPECT_EQ(decodedStream(4), "0 0 m 100 100 l S\n");
  const test::ToolResult info = runTool({"pdfinfo", target_.string()});
  EXPECT_EQ(test::pdfinfoField(info.output, "Producer"), "Ostrelin Inc. Native PDF");
  EXPECT_EQ(test::pdfinfoField(info.output, "Pages"), "1");
  EXPECT_EQ(folderEntries(dir_.path()), (std::set<std::string>{"out.pdf", "page.spool"}));
}

// The file is staged owner-only, but the published PDF is shared like any new file: its mode
// follows the umask.
TEST_F(PdfFileWriterTest, ReplacesAnExistingTargetWithTheUmaskMode) {
  writeBytes(target_, "previous file");
  const mode_t previousMask = ::umask(027);
  // The result is kept in a variable so that the umask is put back before an ASSERT can leave the
  // test; otherwise later tests in this process would run under 027.
  const bool written = write({page()});
  ::umask(previousMask);
  ASSERT_TRUE(written);
  EXPECT_EQ(readBytes(target_).substr(0, 8), "%PDF-1.7");
  EXPECT_EQ(folderEntries(dir_.path()), (std::set<std::string>{"out.pdf", "page.spool"}));
  // 0666 without the bits of 027 is 0640. A file published with the owner-only mode of its staging
  // would lack group_read.
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PdfFileWriterTest, RefusesBadPageCountsAndTargetsBeforeCreatingAnything) {
  const std::string message = "PDF needs 1..1024 pages and a target file";
  expectRefused({}, message);
  expectRefused(std::vector<PdfPage>(1025, page()), message);

  std::string error;
  const std::vector<PdfPage> one{page()};
  EXPECT_FALSE(writePdfFile(one.data(), 1, fs::path(), &error, {}));
  EXPECT_EQ(error, message);
}

TEST_F(PdfFileWriterTest, WritesTheLargestPageCount) {
  std::string error;
  ASSERT_TRUE(write(std::vector<PdfPage>(1024, page()), &error)) << error;
  const test::ToolResult info = runTool({"pdfinfo", target_.string()});
  EXPECT_EQ(info.exitCode, 0) << info.output;
  EXPECT_EQ(test::pdfinfoField(info.output, "Pages"), "1024");
  // 2 objects per page, one length object per page, catalog, tree and Info.
  EXPECT_NE(readBytes(target_).find("/Size 3076 "), std::string::npos);
}

TEST_F(PdfFileWriterTest, MediaBoxMustBeFinitePositiveAndAtMost14400) {
  struct Case {
    double width, height;
    bool accepted;
  };
  // Both limits are tried from each side: 14400 passes and 14400.0001 does not, 0.0001 passes and
  // 0 does not. NaN makes every ordered comparison false, so a test that only looks for too small
  // or too large values would let it through.
  const Case cases[] = {{14400, 14400, true},    {0.0001, 1, true},    {14400.0001, 10, false},
                        {10, 14400.0001, false}, {0, 10, false},       {10, -1, false},
                        {kNaN, 10, false},       {10, INFINITY, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    PdfPage p = page();
    p.width = c.width;
    p.height = c.height;
    if (c.accepted) {
      EXPECT_TRUE(write({p}));
    } else {
      expectRefused({p}, "invalid PDF MediaBox");
    }
  }
  // The last case left the refused placeholder in target_, so a fresh file is written here. Four
  // decimals are kept: 1.23456 becomes 1.2346.
  ASSERT_TRUE(write({[&] {
    PdfPage p = page();
    p.width = 14400;
    p.height = 1.23456;
    return p;
  }()}));
  EXPECT_NE(readBytes(target_).find("/MediaBox [0 0 14400.0000 1.2346]"), std::string::npos);
}

TEST_F(PdfFileWriterTest, AlphasAreLimitedInNumberAndRange) {
  PdfPage full = page();
  // k / 255 gives 256 different values from 0 to 1. The 0.5 added below is a new one, since it
  // would need k = 127.5, so the page then has 257 distinct states.
  for (int k = 0; k < 256; ++k)
    full.alphas.push_back(k / 255.0);
  EXPECT_TRUE(write({full}));
  EXPECT_EQ(countOccurrences(readBytes(target_), "/Type /ExtGState"), 256u);

  full.alphas.push_back(0.5);
  expectRefused({full}, "too many PDF transparency states");

  struct Case {
    double alpha;
    bool accepted;
  };
  const Case cases[] = {{0, true},       {1, true},     {-0.0001, false},
                        {1.0001, false}, {kNaN, false}, {INFINITY, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    PdfPage p = page();
    p.alphas = {c.alpha};
    if (c.accepted) {
      EXPECT_TRUE(write({p}));
    } else {
      expectRefused({p}, "PDF alpha out of range");
    }
  }
}

// The names are local to a page and follow its list, while the objects are shared and sorted by
// value: 0.1, 0.2, 0.3 and 0.5 become 8, 9, 10 and 11. The second page lists 0.3 first, so its
// /GS0 is object 10, while /GS0 of the first page is 11.
TEST_F(PdfFileWriterTest, OneAlphaValueGivesOneGraphicsStateAcrossPages) {
  PdfPage first = page();
  first.alphas = {0.5};
  PdfPage second = page();
  second.alphas = {0.3, 0.1, 0.2, 0.5};
  std::string error;
  ASSERT_TRUE(write({first, second}, &error)) << error;
  const std::string pdf = readBytes(target_);

  // Two pages: Info is 7, the states follow in ascending order of value, 0.5 last as 11.
  EXPECT_EQ(countOccurrences(pdf, "/Type /ExtGState"), 4u);
  EXPECT_NE(pdf.find("/ExtGState << /GS0 11 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("/ExtGState << /GS0 10 0 R /GS1 8 0 R /GS2 9 0 R /GS3 11 0 R >>"),
            std::string::npos);
  EXPECT_NE(pdf.find("8 0 obj\n<< /Type /ExtGState /ca 0.100000 /CA 0.100000 >>"),
            std::string::npos);
  EXPECT_NE(pdf.find("11 0 obj\n<< /Type /ExtGState /ca 0.500000 /CA 0.500000 >>"),
            std::string::npos);
  expectQpdfClean();
}

TEST_F(PdfFileWriterTest, OneImagePlacedThreeTimesOnTwoPagesIsStoredOnce) {
  // The system resolves sub/.. step by step, so the second page's spelling of the path names
  // grey.raw only while this folder exists.
  fs::create_directory(dir_ / "sub");
  const fs::path samples = rawImage("grey.raw", 8);
  PdfPage first = page();
  first.images = {placement(samples, 4, 2), placement(samples, 4, 2)};
  first.images[1].overlay = true;
  first.images[1].x = 3.5;
  PdfPage second = page();
  second.images = {placement(dir_ / "sub" / ".." / "." / "grey.raw", 4, 2)};

  std::string error;
  ASSERT_TRUE(write({first, second}, &error)) << error;
  const std::string pdf = readBytes(target_);
  // Info 7, image 8, its length 9, content lengths 10 and 11.
  EXPECT_EQ(countOccurrences(pdf, "/Subtype /Image"), 1u);
  EXPECT_NE(pdf.find("8 0 obj\n<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace "
                     "/DeviceGray /BitsPerComponent 8 /Length 9 0 R /Filter /FlateDecode >>"),
            std::string::npos);
  EXPECT_NE(pdf.find("/XObject << /Im1 8 0 R /Im2 8 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("/XObject << /Im1 8 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\n<< /Size 12 "), std::string::npos);
  expectQpdfClean();

  // The underlay comes first, then the spool, then the overlay. q and Q enclose each placement so
  // that its cm matrix does not reach the drawing that follows.
  EXPECT_EQ(decodedStream(4),
            "q 10.0000 0 0 20.0000 1.0000 2.0000 cm /Im1 Do Q\n0 0 m 100 100 l S\n"
            "q 10.0000 0 0 20.0000 3.5000 2.0000 cm /Im2 Do Q\n");
  EXPECT_EQ(decodedStream(8), readBytes(samples));
}

TEST_F(PdfFileWriterTest, ImagesDifferingInSizeColourOrAlphaAreStoredApart) {
  // 24 bytes fit each image here: 4 x 6 and 6 x 4 in grey, and 4 x 2 with three bytes per pixel.
  // The path alone is therefore not enough to tell them apart; size, colour and alpha must be part
  // of the comparison.
  const fs::path samples = rawImage("samples.raw", 24);
  const fs::path alpha = rawImage("alpha.raw", 24);
  PdfPage p = page();
  p.images = {placement(samples, 4, 6), placement(samples, 6, 4), placement(samples, 4, 2),
              placement(samples, 4, 6)};
  p.images[2].rgb = 0xFFFFFF;
  p.images[3].alphaPath = alpha;
  std::string error;
  ASSERT_TRUE(write({p}, &error)) << error;
  const std::string pdf = readBytes(target_);
  // Four images and one soft mask; Info 5, images 6..9, lengths 10..13, mask 14 and 15.
  EXPECT_EQ(countOccurrences(pdf, "/Subtype /Image"), 5u);
  EXPECT_NE(pdf.find("/ColorSpace /DeviceRGB"), std::string::npos);
  EXPECT_NE(pdf.find("/Length 13 0 R /SMask 14 0 R /Filter /FlateDecode"), std::string::npos);
  EXPECT_NE(pdf.find("14 0 obj\n<< /Type /XObject /Subtype /Image /Width 4 /Height 6 /ColorSpace "
                     "/DeviceGray /BitsPerComponent 8 /Length 15 0 R /Filter /FlateDecode >>"),
            std::string::npos);
  expectQpdfClean();
  EXPECT_EQ(decodedStream(14), readBytes(alpha));
}

TEST_F(PdfFileWriterTest, ImageChecksRefuseBadPlacementsSizesAndFiles) {
  const fs::path samples = rawImage("grey.raw", 8);
  const fs::path shortAlpha = rawImage("alpha.raw", 7);
  const fs::path missing = dir_ / "missing.raw";
  const std::string dims = "invalid PDF image dimensions or placement";
  const std::string budget = "PDF image exceeds 256MiB per-resource budget";
  const std::string mismatch = "PDF image raw sample count mismatch or missing file";
  const std::string alphaMismatch = "PDF image alpha plane size mismatch or missing file";

  struct Case {
    const char* name;
    PdfImagePlacement image;
    std::string message;
  };
  // Starts from a placement that the writer accepts, so a case fails only through its own change.
  auto with = [&](auto change) {
    PdfImagePlacement image = placement(samples, 4, 2);
    change(image);
    return image;
  };
  // 256 MiB is 268,435,456 bytes. In RGB, 16384 x 5462 x 3 = 268,468,224 is over and 16384 x 5461
  // x 3 = 268,419,072 is under; grey 16384 x 16384 is exactly the budget and passes on to the file
  // check. The samples file holds 8 bytes, so 3 x 3 = 9 is one short and 4 x 2 in RGB needs 24.
  // The alpha cases keep valid samples, so the alpha plane is what fails.
  const Case cases[] = {
      {"zero width pixels", with([](auto& i) { i.pixelWidth = 0; }), dims},
      {"16385 pixels high", with([](auto& i) { i.pixelHeight = 16385; }), dims},
      {"x not finite", with([](auto& i) { i.x = kNaN; }), dims},
      {"y infinite", with([](auto& i) { i.y = -INFINITY; }), dims},
      {"zero placement width", with([](auto& i) { i.width = 0; }), dims},
      {"negative placement height", with([](auto& i) { i.height = -5; }), dims},
      {"rgb 16384 x 5462",
       with([](auto& i) { i.pixelWidth = 16384, i.pixelHeight = 5462, i.rgb = 1; }), budget},
      // Within the budget: refused only because the file does not hold that many samples.
      {"rgb 16384 x 5461",
       with([](auto& i) { i.pixelWidth = 16384, i.pixelHeight = 5461, i.rgb = 1; }), mismatch},
      {"grey 16384 x 16384", with([](auto& i) { i.pixelWidth = 16384, i.pixelHeight = 16384; }),
       mismatch},
      {"one byte short", with([](auto& i) { i.pixelWidth = 3, i.pixelHeight = 3; }), mismatch},
      {"rgb needs three bytes", with([](auto& i) { i.rgb = 7; }), mismatch},
      {"missing samples", with([&](auto& i) { i.samplesPath = missing; }), mismatch},
      {"short alpha", with([&](auto& i) { i.alphaPath = shortAlpha; }), alphaMismatch},
      {"missing alpha", with([&](auto& i) { i.alphaPath = missing; }), alphaMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfPage p = page();
    p.images = {c.image};
    expectRefused({p}, c.message);
  }
}

// Plain ASCII is written as a literal string with backslashes and parentheses escaped; other text
// becomes hex UTF-16BE after the mark FEFF. U+1F600 needs a surrogate pair: less 0x10000 it is
// 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
TEST_F(PdfFileWriterTest, InfoValuesAreLiteralOrUtf16HexStrings) {
  PdfDocumentInfo info;
  info.title = "Plan (rev. A) \\ north";
  info.author = "\xC3\x89t\xC3\xA9";        // Été
  info.subject = "smile \xF0\x9F\x98\x80";  // U+1F600
  info.keywords = std::string(4096, 'k');
  std::string error;
  ASSERT_TRUE(write({page()}, &error, info)) << error;
  const std::string pdf = readBytes(target_);
  EXPECT_NE(pdf.find("/Creator (Kalvenor Vintorela) /Title (Plan \\(rev. A\\) \\\\ north) "
                     "/Author <FEFF00C9007400E9> /Subject <FEFF0073006D0069006C00650020D83DDE00> "
                     "/Keywords (kkk"),
            std::string::npos);
  expectQpdfClean();
  const test::ToolResult shown = runTool({"pdfinfo", target_.string()});
  EXPECT_EQ(test::pdfinfoField(shown.output, "Author"), "\xC3\x89t\xC3\xA9");
  EXPECT_EQ(test::pdfinfoField(shown.output, "Subject"), "smile \xF0\x9F\x98\x80");
  EXPECT_EQ(test::pdfinfoField(shown.output, "Title"), "Plan (rev. A) \\ north");

  // Refused only after the staged file was started: it must be gone again.
  info.keywords = std::string(4097, 'k');
  expectRefused({page()}, "PDF metadata string exceeds 4KiB", info);
  // C3 starts a two-byte sequence, and the parenthesis, 0x28, is not a continuation byte in
  // 80..BF.
  info.keywords = "bad \xC3(";
  expectRefused({page()}, "invalid UTF-8 continuation in PDF metadata", info);
}

TEST_F(PdfFileWriterTest, FontResourcesAreCheckedAndSharedByAllPages) {
  // PdfFontResource holds pointers and lengths, so these arrays must outlive the writes. Four
  // arbitrary bytes are accepted as a program: the writer's check concerns presence and lengths,
  // not the content of the font.
  static const std::uint8_t program[] = {1, 2, 3, 4};
  static const std::uint8_t map[] = {0, 0, 0, 3};
  PdfFontResource trueType;
  trueType.program = program;
  trueType.programLength = sizeof program;
  trueType.cidToGidMap = map;
  trueType.cidToGidMapLength = sizeof map;
  trueType.toUnicode = "cmap";
  trueType.toUnicodeLength = 4;
  trueType.widths = "1 [500] ";
  trueType.widthsLength = 8;
  trueType.ascent = 800;
  trueType.descent = -200;
  trueType.capHeight = 700;

  PdfPage symbolOnly = page();
  symbolOnly.symbolFont = &trueType;
  expectRefused({symbolOnly}, "symbol fallback without primary font");

  struct Case {
    const char* name;
    void (*change)(PdfFontResource&);
  };
  // Each change touches only a length, and the pointers stay valid. 50,331,649 is 48 MiB plus one
  // byte while the array holds four, so the refusal must come before the program is read.
  const Case incomplete[] = {
      {"empty program", [](PdfFontResource& f) { f.programLength = 0; }},
      {"oversized program", [](PdfFontResource& f) { f.programLength = 50'331'649; }},
      {"TrueType without CIDToGIDMap", [](PdfFontResource& f) { f.cidToGidMapLength = 0; }},
      {"no ToUnicode", [](PdfFontResource& f) { f.toUnicodeLength = 0; }},
      {"no widths", [](PdfFontResource& f) { f.widthsLength = 0; }},
  };
  for (const Case& c : incomplete) {
    SCOPED_TRACE(c.name);
    PdfFontResource broken = trueType;
    c.change(broken);
    PdfPage asUnicode = page();
    asUnicode.unicodeFont = &broken;
    expectRefused({asUnicode}, "incomplete Unicode font resource");
    PdfPage asSymbol = page();
    // A complete primary font is needed here, or the missing primary could be refused instead of
    // the broken symbol font.
    asSymbol.unicodeFont = &trueType;
    asSymbol.symbolFont = &broken;
    expectRefused({asSymbol}, "incomplete Unicode font resource");
  }

  PdfPage withFont = page();
  withFont.unicodeFont = &trueType;
  expectRefused({withFont, page()}, "all pages must share the same prepared CID font resources");

  // A CFF font needs no CIDToGIDMap; its slot holds null. Info 5, fonts 6..11.
  PdfFontResource cff = trueType;
  cff.isCff = true;
  cff.cidToGidMapLength = 0;
  PdfPage cffPage = page();
  cffPage.unicodeFont = &cff;
  std::string error;
  ASSERT_TRUE(write({cffPage}, &error)) << error;
  const std::string pdf = readBytes(target_);
  // In this group of six, 6 is the font that the page names, 7 the CIDFont, 8 the descriptor, 9
  // the program and 10 the map slot. Writing null into the slot keeps the numbering the same as
  // for a TrueType font.
  EXPECT_NE(pdf.find("/F2 6 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("7 0 obj\n<< /Type /Font /Subtype /CIDFontType0 /BaseFont /OstrelinUnicode "
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                     "/FontDescriptor 8 0 R  /DW 1000 /W [1 [500] ] >>"),
            std::string::npos);
  EXPECT_NE(pdf.find("9 0 obj\n<< /Length 4 /Subtype /OpenType >>\nstream\n"), std::string::npos);
  EXPECT_NE(pdf.find("10 0 obj\nnull\nendobj\n"), std::string::npos);
  expectQpdfClean();

  // TrueType: both fonts, the map as a plain stream with two blanks before ">>".
  PdfPage both = page();
  both.unicodeFont = &trueType;
  both.symbolFont = &trueType;
  ASSERT_TRUE(write({both, both}, &error)) << error;
  const std::string two = readBytes(target_);
  // Two pages put Info at 7, so the first font takes 8..13 and the second starts at 14. The same
  // resource in both slots is still written twice, under two base names, while the two pages share
  // each copy.
  EXPECT_NE(two.find("/F2 8 0 R /F3 14 0 R >>"), std::string::npos);
  EXPECT_NE(two.find("/FontDescriptor 10 0 R /CIDToGIDMap 12 0 R  /DW 1000"), std::string::npos);
  EXPECT_NE(two.find("12 0 obj\n<< /Length 4  >>\nstream\n"), std::string::npos);
  EXPECT_NE(two.find("/BaseFont /OstrelinSymbols"), std::string::npos);
  EXPECT_NE(two.find("11 0 obj\n<< /Length 4 /Length1 4 >>\nstream\n"), std::string::npos);
  expectQpdfClean();
}

TEST_F(PdfFileWriterTest, MissingSpoolIsReportedWithTheSystemMessage) {
  PdfPage p = page();
  p.contentSpool = dir_ / "no-spool";
  expectRefused({p}, "PDF graphics spool missing: No such file or directory");
}

TEST_F(PdfFileWriterTest, EmptySpoolGivesAStreamOfThePlacementsOnly) {
  writeBytes(spool_, "");
  PdfPage p = page();
  std::string error;
  ASSERT_TRUE(write({p}, &error)) << error;
  expectQpdfClean();
  EXPECT_EQ(decodedStream(4), "");

  p.images = {placement(rawImage("grey.raw", 8), 4, 2)};
  ASSERT_TRUE(write({p}, &error)) << error;
  expectQpdfClean();
  EXPECT_EQ(decodedStream(4), "q 10.0000 0 0 20.0000 1.0000 2.0000 cm /Im1 Do Q\n");
}

TEST_F(PdfFileWriterTest, RefusesATargetThatIsASymbolicLink) {
  writeBytes(dir_ / "elsewhere.pdf", "keep me");
  fs::create_symlink(dir_ / "elsewhere.pdf", target_);
  // expectRefused is not used because it first writes to target_, which here is a link to the file
  // that must stay as it is.
  std::string error;
  EXPECT_FALSE(write({page()}, &error));
  EXPECT_EQ(error, "PDF target is a symbolic link");
  EXPECT_TRUE(fs::is_symlink(target_));
  EXPECT_EQ(readBytes(dir_ / "elsewhere.pdf"), "keep me");
  EXPECT_EQ(folderEntries(dir_.path()),
            (std::set<std::string>{"elsewhere.pdf", "out.pdf", "page.spool"}));
}

TEST_F(PdfFileWriterTest, FailedPublicationRemovesTheFinishedStagedFile) {
  // The PDF is complete by the time the rename fails, so this covers the cleanup at the very last
  // step, after the checks and the writing have succeeded.
  fs::create_directory(target_);
  fs::create_directory(target_ / "inside");  // a folder that rename cannot replace
  std::string error;
  EXPECT_FALSE(write({page()}, &error));
  EXPECT_EQ(error, "atomic PDF publication failed (MoveFileExW)");
  EXPECT_EQ(folderEntries(dir_.path()), (std::set<std::string>{"out.pdf", "page.spool"}));
  EXPECT_TRUE(fs::is_directory(target_ / "inside"));
}

TEST_F(PdfFileWriterTest, MissingTargetFolderCannotBeStaged) {
  const std::vector<PdfPage> pages{page()};
  std::string error;
  EXPECT_FALSE(writePdfFile(pages.data(), 1, dir_ / "absent" / "out.pdf", &error, {}));
  EXPECT_EQ(error, "cannot create native PDF staging file");
}

}  // namespace
}  // namespace kv
