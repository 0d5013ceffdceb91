// Where the PDF fonts are found: the environment variables, the assets folder beside the
// executable and under the current folder, and the messages when none loads. Cases that
// change the current folder run in a child process.
#include "plot/pdf/pdf_font_loading.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

#include "plot/pdf/pdf_embedded_font.h"
#include "tests/plot/pdf_test_files.h"
#include "tests/plot/scoped_environment.h"
#include "tests/plot/sfnt_builder.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;

// Exercises unicodeFallbackFontCandidates, loadUnicodeFallback and loadPdfSymbolFont by changing
// the environment variables and the current folder on which they depend. The current folder is
// process-wide, so loadInFreshFolder runs in a death-test child that ends through exit, and the
// parent sees only the exit code and the bracketed message. The shipped fonts are loaded in the
// test process itself, to check the glyphs that each slot offers. The failure tests need the
// folder beside the test executable to hold no assets, since that place is a candidate as well.
const char kUnicodeHint[] =
    "; configure KALVENOR_PDF_FALLBACK_OTF with the bundled NanumGothic .ttf font";

// Runs a load in an empty current folder (plus what prepare puts there) and reports its
// message on standard error; the child exits 0 when the load succeeded.
template <typename Load, typename Prepare>
void loadInFreshFolder(Load load, Prepare prepare) {
  bool loaded = false;
  std::string error;
  {
    // The inner block must end before exit, because exit does not destroy local objects and the
    // temporary folder would stay on disk. The result and the message are declared outside so that
    // they survive the block.
    test::TempDir dir;
    prepare(dir.path());
    fs::current_path(dir.path());
    PdfEmbeddedFont font;
    loaded = load(font, &error);
    fs::current_path("/");  // so that the folder can go
  }
  // The brackets mark both ends of the message, so the pattern \[\] matches only when the load
  // left no message.
  std::fprintf(stderr, "[%s]", error.c_str());
  std::exit(loaded ? 0 : 1);
}

class PdfFontLoadingTest : public ::testing::Test {
 protected:
  // In this style the child starts the test program again and runs the test from its beginning, so
  // variables set before EXPECT_EXIT are set there too.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PdfFontLoadingTest, CandidatesAreVariableThenExecutableFolderThenCurrentFolder) {
  const fs::path executable = fs::read_symlink("/proc/self/exe");
  {
    ScopedEnvironment variable("KALVENOR_PDF_FALLBACK_OTF", "/fonts/custom.otf");
    EXPECT_EQ(
        unicodeFallbackFontCandidates(),
        (std::vector<fs::path>{"/fonts/custom.otf", executable.parent_path() / kPdfUnicodeFontPath,
                               fs::current_path() / kPdfUnicodeFontPath}));
  }
  // The variable contributes no candidate now, and the order of the other two is unchanged.
  ScopedEnvironment empty("KALVENOR_PDF_FALLBACK_OTF", "");
  EXPECT_EQ(unicodeFallbackFontCandidates(),
            (std::vector<fs::path>{executable.parent_path() / kPdfUnicodeFontPath,
                                   fs::current_path() / kPdfUnicodeFontPath}));
}

TEST_F(PdfFontLoadingTest, NoFontAnywhereNamesTheVariableToConfigure) {
  // Wraps a member function, and below a free function, in one shape, so that loadInFreshFolder
  // takes either.
  const auto unicode = [](PdfEmbeddedFont& f, std::string* e) { return f.loadUnicodeFallback(e); };
  const auto symbol = [](PdfEmbeddedFont& f, std::string* e) { return loadPdfSymbolFont(f, e); };
  const auto nothing = [](const fs::path&) {};
  {
    ScopedEnvironment variable("KALVENOR_PDF_FALLBACK_OTF", "/nonexistent/font.otf");
    EXPECT_EXIT(loadInFreshFolder(unicode, nothing), testing::ExitedWithCode(1),
                "\\[No Unicode TTF font found; configure KALVENOR_PDF_FALLBACK_OTF with the "
                "bundled NanumGothic \\.ttf font\\]");
  }
  {
    ScopedEnvironment variable("KALVENOR_PDF_SYMBOL_TTF", nullptr);
    EXPECT_EXIT(loadInFreshFolder(symbol, nothing), testing::ExitedWithCode(1),
                "\\[OSIFont is missing; configure KALVENOR_PDF_SYMBOL_TTF\\]");
  }
  {
    // A folder is not a candidate file; the message stays the initial one.
    ScopedEnvironment variable("KALVENOR_PDF_FALLBACK_OTF", "/");
    EXPECT_EXIT(loadInFreshFolder(unicode, nothing), testing::ExitedWithCode(1),
                "\\[No Unicode TTF font found; configure");
  }
}

TEST_F(PdfFontLoadingTest, AFontThatFailsToParseIsNamedWithItsReason) {
  test::TempDir dir;
  const fs::path bad = dir / "bad.ttf";
  test::writeBytes(bad, std::string(1023, 'x'));
  ScopedEnvironment variable("KALVENOR_PDF_FALLBACK_OTF", bad.c_str());
  PdfEmbeddedFont font;
  std::string error;
  // Under ctest the current folder and the executable's folder hold no assets folder.
  ASSERT_FALSE(fs::exists(fs::current_path() / kPdfUnicodeFontPath));
  EXPECT_FALSE(font.loadUnicodeFallback(&error));
  EXPECT_EQ(error, bad.string() + ": unsupported font file size/type" + kUnicodeHint);

  ScopedEnvironment symbol("KALVENOR_PDF_SYMBOL_TTF", bad.c_str());
  // font is used again after a failed load; the new message replaces the old one and ends with the
  // symbol variable instead.
  EXPECT_FALSE(loadPdfSymbolFont(font, &error));
  EXPECT_EQ(error, bad.string() +
                       ": unsupported font file size/type; configure "
                       "KALVENOR_PDF_SYMBOL_TTF");
}

TEST_F(PdfFontLoadingTest, FallsBackToTheAssetsFolderUnderTheCurrentFolder) {
  ScopedEnvironment variable("KALVENOR_PDF_FALLBACK_OTF", "/nonexistent/font.otf");
  ScopedEnvironment symbolVariable("KALVENOR_PDF_SYMBOL_TTF", nullptr);
  // Returns the prepare step for one relative path. It runs before the temporary folder becomes
  // the current one, so it builds its paths from the folder it is given.
  const auto placeFont = [](const char* relative) {
    return [relative](const fs::path& folder) {
      fs::create_directories((folder / relative).parent_path());
      test::writeBytes(folder / relative, test::buildSfnt({}));
    };
  };
  // The variable names a file that does not exist, so success here means that the search went on
  // past it to the current folder.
  EXPECT_EXIT(
      loadInFreshFolder([](PdfEmbeddedFont& f, std::string* e) { return f.loadUnicodeFallback(e); },
                        placeFont(kPdfUnicodeFontPath)),
      testing::ExitedWithCode(0), "\\[\\]");
  EXPECT_EXIT(
      loadInFreshFolder([](PdfEmbeddedFont& f, std::string* e) { return loadPdfSymbolFont(f, e); },
                        placeFont(kPdfSymbolFontPath)),
      testing::ExitedWithCode(0), "\\[\\]");
}

TEST_F(PdfFontLoadingTest, LoadsTheShippedFontsThroughTheVariables) {
  const std::string folder = KV_TEST_PDF_FONT_DIR;
  ScopedEnvironment unicodeVariable("KALVENOR_PDF_FALLBACK_OTF",
                                    (folder + "/NanumGothic.ttf").c_str());
  ScopedEnvironment symbolVariable("KALVENOR_PDF_SYMBOL_TTF",
                                   (folder + "/osifont-lgpl3fe.ttf").c_str());
  PdfEmbeddedFont unicode, symbol;
  std::string error;
  ASSERT_TRUE(unicode.loadUnicodeFallback(&error)) << error;
  ASSERT_TRUE(loadPdfSymbolFont(symbol, &error)) << error;
  EXPECT_FALSE(unicode.isCff);
  // Format 4 maps only code points up to U+FFFF, which covers the three looked up below.
  EXPECT_EQ(unicode.cmapFormat, 4);
  // The whole file is kept in memory, not a part of it.
  EXPECT_EQ(unicode.bytes.size(), fs::file_size(folder + "/NanumGothic.ttf"));
  EXPECT_EQ(symbol.bytes.size(), fs::file_size(folder + "/osifont-lgpl3fe.ttf"));

  std::uint16_t gid = 0, advance = 0;
  EXPECT_TRUE(unicode.lookupGlyph(0xD55C, gid, advance));  // Hangul HAN
  EXPECT_TRUE(unicode.lookupGlyph('A', gid, advance));
  // The diameter sign is what the symbol slot is for.
  EXPECT_FALSE(unicode.lookupGlyph(0x2300, gid, advance, &error));
  EXPECT_EQ(error, "PDF Unicode fallback font lacks glyph U+2300");
  EXPECT_TRUE(symbol.lookupGlyph(0x2300, gid, advance, &error)) << error;
}

}  // namespace
}  // namespace kv
