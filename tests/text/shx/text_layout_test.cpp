/*
 * Lays out texts with small line fonts written to a temporary folder and compares the resulting
 * strokes, whose positions can be worked out by hand. The fixture points the cache and scan
 * variables into that folder and sets the thread's drawing path, so a font name is looked up
 * beside the drawing, in the global folder and in the cache catalog. Later tests call the lookup
 * and the font store directly to check digests, rereading and eviction. These share process-wide
 * state, and the store's mutex is held around direct loadFont calls.
 */
#include "text/shx/text_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/text/shx/fresh_shx_lookup.h"
#include "tests/text/shx/shx_test_files.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/font_lookup.h"
#include "text/shx/font_store.h"
#include "text/shx/scan_resolver.h"

namespace kv::shx {
namespace {

namespace fs = std::filesystem;

using Strokes = std::vector<StrokeSegment>;

// Fonts beside a drawing that this thread draws; an empty cache and no other roots.
class TextLayout : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so dir_ exists before the three members built
  // from it. The exchange takes the path of a drawing, not a folder; a.dwg itself is never
  // written, as only its parent folder is searched.
  TextLayout()
      : root_("KALVENOR_SHX_CACHE_ROOT", (dir_ / "cache").c_str()),
        scanRoot_("KALVENOR_SHX_SCAN_ROOT", (dir_ / "global").c_str()),
        saved_(exchangeThreadFontFolder(dir_ / "drawing" / "a.dwg")) {
    fs::create_directories(dir_ / "global");
    test::writeBytes(dir_ / "drawing" / "lines.shx", test::lineFont({'A', 'B', 'C'}));
  }
  // The drawing path belongs to the thread and would outlive the fixture, so it has to be put back
  // for the next test.
  ~TextLayout() override { restoreThreadFontFolder(saved_); }

  // The defaults mean no wrapping, plain text and lines.shx, whose strokes are 10 long with above
  // 10 and below 2, so its lines are 12 apart.
  bool layout(const std::string& text, Strokes& out, double wrap = 0.0,
              TextStrokeParams params = {}, bool mtext = false,
              const std::string& font = "lines.shx") {
    return layoutTextStrokes(text, font, mtext, out, wrap, params);
  }

  // Keep dir_ ahead of root_, scanRoot_ and saved_: their initialisers read it, and reverse
  // destruction removes it only after the variables are restored.
  test::FreshShxLookup fresh_;
  kv::test::TempDir dir_;
  kv::test::ScopedVariable root_;
  kv::test::ScopedVariable scanRoot_;
  fs::path saved_;
};

TEST_F(TextLayout, LinesGoDownByTheFontsAdvanceOrTheMtextSpacing) {
  // With above 6 the scale is 10/6: the stroke of 6 becomes 10 units and the line advance of 6 + 2
  // becomes 13.33.
  test::writeBytes(dir_ / "drawing" / "small.shx", test::lineFont({'A', 'B'}, 6, 2, 6));
  Strokes out;
  ASSERT_TRUE(layout("A\nB", out, 0.0, {}, false, "small.shx"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].y0, 0.0);
  EXPECT_DOUBLE_EQ(out[0].x1, 10.0) << "one cap height is 10 units";
  EXPECT_DOUBLE_EQ(out[1].y0, -10.0 * 8.0 / 6.0);

  // In mtext \P breaks the line, and the spacing is 10 * 5/3 instead of the 12 that the font would
  // give.
  ASSERT_TRUE(layout("A\\PB", out, 0.0, {}, true));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].y0, -16.666666666666668);
  // The third parameter replaces the font's advance of 12. A CR LF pair counts as one break, or
  // the second line would be at -40.
  ASSERT_TRUE(layout("A\r\nB", out, 0.0, {1.0, 0.0, 20.0}));
  EXPECT_EQ(out[1].y0, -20.0);
  EXPECT_EQ(out[1].x0, 0.0);
}

TEST_F(TextLayout, WrapsBetweenAnyTwoCharactersInFontUnits) {
  struct Case {
    double widthFactor;
    std::vector<double> x0;
    std::vector<double> y0;
  };
  // At factor 1, A and B fill 20 of the 25 units and C would end at 30, so it wraps. At factor 2 a
  // letter is 20 wide and a second one would end at 40, so each gets its own line.
  const Case cases[] = {
      {1.0, {0.0, 10.0, 0.0}, {0.0, 0.0, -12.0}},
      {2.0, {0.0, 0.0, 0.0}, {0.0, -12.0, -24.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widthFactor);
    Strokes out;
    ASSERT_TRUE(layout("ABC", out, 25.0, {c.widthFactor, 0.0, 0.0}));
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(out[i].x0, c.x0[i]);
      EXPECT_DOUBLE_EQ(out[i].x1, c.x0[i] + 10.0 * c.widthFactor);
      EXPECT_DOUBLE_EQ(out[i].y0, c.y0[i]);
    }
  }
}

TEST_F(TextLayout, ASpaceAdvancesFiveUnitsUnlessTheFontDrawsIt) {
  Strokes out;
  ASSERT_TRUE(layout("A A", out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_DOUBLE_EQ(out[1].x0, 15.0);
  // The high half of a stroke byte is its length: 0x30 draws 3 units and 0xA0 draws 10. The second
  // A therefore starts at 10 + 3 = 13.
  std::vector<test::ShapeSpec> shapes{
      {0, "f", {10, 2, 0, 0}}, {' ', "sp", {0x30, 0}}, {'A', "a", {0xA0, 0}}};
  test::writeBytes(dir_ / "drawing" / "spaced.shx", test::buildShx(test::ShxKind::shapes, shapes));
  ASSERT_TRUE(layout("A A", out, 0.0, {}, false, "spaced.shx"));
  ASSERT_EQ(out.size(), 3u) << "the font's own space draws its stroke";
  EXPECT_DOUBLE_EQ(out[2].x0, 13.0);
}

TEST_F(TextLayout, RefusedTextsFailWhole) {
  Strokes out{{1, 2, 3, 4}};
  struct Case {
    const char* name;
    std::string text;
    std::string font;
  };
  // "ABZ" shows that letters already laid out are not kept when a later one is missing. The text
  // with a NUL needs its explicit length, since the string would otherwise end after "A".
  const Case cases[] = {
      {"undefined character", "ABZ", "lines.shx"},
      {"NUL", std::string("A\0B", 3), "lines.shx"},
      {"32769 bytes", std::string(32769, 'A'), "lines.shx"},
      {"malformed UTF-8", "A\xC3", "lines.shx"},
      {"missing font", "A", "none.shx"},
      {"TrueType", "A", "arial.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for each case because the refusal before it emptied the vector, and the check would
    // then prove nothing.
    out = {{1, 2, 3, 4}};
    EXPECT_FALSE(layout(c.text, out, 0.0, {}, false, c.font));
    EXPECT_TRUE(out.empty());
  }
  // The longest accepted text, one byte shorter than the refused one; at one stroke a letter it
  // stays below the segment limit.
  ASSERT_TRUE(layout(std::string(32768, 'A'), out));
  EXPECT_EQ(out.size(), 32768u);
}

TEST_F(TextLayout, SegmentsAndCachedGlyphsAreBoundedPerText) {
  // Three strokes a character: 21,845 characters make 65,535 segments, one more passes 65,536.
  test::writeBytes(dir_ / "drawing" / "three.shx",
                   test::buildShx(test::ShxKind::shapes,
                                  {{0, "f", {10, 2, 0, 0}}, {'A', "a", {0x10, 0x10, 0x10, 0}}}));
  Strokes out;
  EXPECT_TRUE(layout(std::string(21845, 'A'), out, 0.0, {}, false, "three.shx"));
  EXPECT_EQ(out.size(), 65535u);
  // 21,846 letters of three strokes would make 65,538 segments.
  EXPECT_FALSE(layout(std::string(21846, 'A'), out, 0.0, {}, false, "three.shx"));
}

// The UTF-8 text of the code points first..last-1.
std::string codeRange(std::uint32_t first, std::uint32_t last) {
  std::string text;
  for (std::uint32_t c = first; c < last; ++c) {
    // Handles 0x80 to 0xFFFF only, without the surrogates: 0x100 gives C4 80 and 0x800 gives E0 A0
    // 80. Smaller values would come out as malformed UTF-8 and larger ones need four bytes.
    if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
    } else {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

TEST_F(TextLayout, AGlyphCacheThatWouldOverflowIsEmptiedBeforeTheText) {
  std::vector<test::ShapeSpec> shapes{{0, "f", {10, 2, 0, 0}}};
  for (std::uint32_t code = 0x100; code < 0x100 + 12000; ++code)
    shapes.push_back({code, "", {0x10, 0}});
  test::writeBytes(dir_ / "drawing" / "wide.shx", test::buildShx(test::ShxKind::unifont, shapes));
  // The glyph caches are keyed by the digest of the font file, not by its name.
  const std::string digest = findFontFile("wide.shx").digest;
  Strokes out;
  // The text takes 25,208 bytes in UTF-8, which keeps it under the limit of 32,768 bytes.
  ASSERT_TRUE(layout(codeRange(0x100, 0x100 + 9000), out, 0.0, {}, false, "wide.shx"));
  EXPECT_EQ(fontCache().glyphCaches.at(digest).size(), 9000u);
  // 8,000 more code points would pass 16,384 glyphs: the cache starts empty for them.
  ASSERT_TRUE(layout(codeRange(0x100 + 4000, 0x100 + 12000), out, 0.0, {}, false, "wide.shx"));
  EXPECT_EQ(out.size(), 8000u);
  // 5,000 of these glyphs were cached already, so a merged cache would hold 12,000 and still fit.
  // The check adds 9,000 and 8,000 without looking for the overlap, and the size of 8,000 proves
  // the old glyphs were dropped.
  EXPECT_EQ(fontCache().glyphCaches.at(digest).size(), 8000u);
}

TEST_F(TextLayout, RefusedParametersLeaveTheOutputUntouched) {
  // Width factor, slant angle and line advance in turn. The factor must be above zero, the advance
  // finite and not negative, and the angle inside a limit just short of a right angle.
  const TextStrokeParams refused[] = {
      {0.0, 0.0, 0.0},
      {-1.0, 0.0, 0.0},
      {NAN, 0.0, 0.0},
      {1.0, 1.5676547341413067, 0.0},
      {1.0, -1.5676547341413067, 0.0},
      {1.0, 0.0, -1.0},
      {1.0, 0.0, INFINITY},
  };
  for (const TextStrokeParams& p : refused) {
    Strokes out{{1, 2, 3, 4}};
    EXPECT_FALSE(layout("A", out, 0.0, p));
    // Bad parameters are refused before the output is cleared, whereas a refused text empties it.
    EXPECT_EQ(out.size(), 1u);
  }
  Strokes out;
  const double angle = 1.5676547341413;
  ASSERT_TRUE(layout("A\nA", out, 0.0, {1.0, angle, 0.0}));
  ASSERT_EQ(out.size(), 2u);
  // The slant is measured from the first line's baseline for the whole text, so the line at y =
  // -12 moves left by about 3,820 units.
  EXPECT_DOUBLE_EQ(out[1].x0, std::tan(angle) * -12.0);
}

TEST_F(TextLayout, TrueTypeReferencesFailWithoutAnySearch) {
  Strokes out;
  EXPECT_FALSE(layout("A", out, 0.0, {}, false, "arial.ttf"));
  EXPECT_FALSE(layout("A", out, 0.0, {}, false, "ttf:Arial"));
  // A load time still at its default and an empty fingerprint show that neither the catalog was
  // read nor a folder scanned.
  EXPECT_EQ(fontCatalogState().loadedAt, std::chrono::steady_clock::time_point{});
  EXPECT_TRUE(scanResolverState().fingerprint.empty());
}

TEST_F(TextLayout, ABigFontDrawsWhatTheMainFontLacks) {
  std::vector<test::ShapeSpec> big{{0, "f", {10, 2, 0, 0}}, {0xB0A1, "ga", {0x70, 0}}};
  test::writeBytes(dir_ / "drawing" / "whgtxt.shx", test::buildShx(test::ShxKind::bigfont, big));
  Strokes out;
  // The literal is split because B is a hex digit and would be taken into the \x80 escape. U+AC00
  // is drawn by the big font's shape 0xB0A1, 7 units long, so B starts at 10 + 7 = 17.
  ASSERT_TRUE(
      layout("A\xEA\xB0\x80"
             "B",
             out, 0.0, {}, false, "lines.shx,whgtxt.shx"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_DOUBLE_EQ(out[1].x1 - out[1].x0, 7.0);
  EXPECT_DOUBLE_EQ(out[2].x0, 17.0);
  // U+AC01 is in neither font, so the whole text fails.
  EXPECT_FALSE(layout("\xEA\xB0\x81", out, 0.0, {}, false, "lines.shx,whgtxt.shx"));
  ASSERT_TRUE(layout("\xEA\xB0\x80", out, 0.0, {}, false, "whgtxt.shx"));
}

TEST_F(TextLayout, TheThreadsDrawingPathIsExchangedAndRestored) {
  const fs::path current = dir_ / "drawing" / "a.dwg";
  // An empty path only asks: the next exchange still returns a.dwg, so the empty one did not
  // replace it.
  EXPECT_EQ(exchangeThreadFontFolder({}), current);
  const fs::path previous = exchangeThreadFontFolder(dir_ / "x" / "y" / "other.dwg");
  EXPECT_EQ(previous, current);
  Strokes out;
  EXPECT_FALSE(layout("A", out)) << "the other drawing's folder has no such font";
  restoreThreadFontFolder(previous);
  EXPECT_TRUE(layout("A", out));
}

// The cache catalog as the lookup's third source, with the cached files under "fonts".
class CatalogLookup : public TextLayout {
 protected:
  // Stores a one-letter font under the digest of its own bytes and returns that digest. Different
  // codes give different files, so two calls can stand for two versions of one font.
  std::string cache(std::uint32_t code) {
    const std::vector<std::uint8_t> bytes = test::lineFont({code});
    const std::string digest =
        sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    test::writeBytes(dir_ / "cache" / "fonts" / (digest + ".shx"), bytes);
    return digest;
  }
  void catalog(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& [name, digest] : lines)
      text += "v1\t" + hexEncodeLower(name) + "\t" + digest + "\t40\n";
    test::writeText(dir_ / "cache" / "catalog.tsv", text);
    // Without the new generation, a lookup within two seconds of the last read would still answer
    // from the old catalog.
    fontStoreGeneration.fetch_add(1);
  }
};

TEST_F(CatalogLookup, ServesVerifiedCataloguedFonts) {
  const std::string digest = cache('A');
  catalog({{"Romans.shx", digest}});
  // Letter case and the missing .shx do not matter: "ROMANS" matches the catalogued "Romans.shx".
  const FoundFont found = findFontFile("ROMANS");
  EXPECT_EQ(found.digest, digest);
  EXPECT_EQ(found.path, dir_ / "cache" / "fonts" / (digest + ".shx"));
  Strokes out;
  EXPECT_TRUE(layout("A", out, 0.0, {}, false, "romans"));
}

TEST_F(CatalogLookup, TheCatalogIsReadAgainAfterTwoSecondsOrWithAnotherRoot) {
  const std::string first = cache('A');
  const std::string second = cache('B');
  catalog({{"romans.shx", first}});
  EXPECT_EQ(findFontFile("romans.shx").digest, first);
  // Written directly and not through catalog(), which would raise the generation and force the
  // reread this test must not see yet.
  test::writeText(dir_ / "cache" / "catalog.tsv",
                  "v1\t" + hexEncodeLower("romans.shx") + "\t" + second + "\t40\n");
  EXPECT_EQ(findFontFile("romans.shx").digest, first) << "read at most once in two seconds";
  // Moving the load time back stands in for waiting until the two seconds are over.
  fontCatalogState().loadedAt -= std::chrono::seconds(3);
  EXPECT_EQ(findFontFile("romans.shx").digest, second);

  // A changed root takes effect at once, without waiting for the interval.
  kv::test::ScopedVariable otherRoot("KALVENOR_SHX_CACHE_ROOT", (dir_ / "empty").c_str());
  EXPECT_TRUE(findFontFile("romans.shx").digest.empty());
}

TEST_F(CatalogLookup, ANameWithTwoDigestsIsNeverServed) {
  // The two names differ only in case, so they are one name with two candidates, and neither is
  // chosen.
  catalog({{"txt.shx", cache('A')}, {"TXT.SHX", cache('B')}});
  EXPECT_TRUE(findFontFile("txt.shx").digest.empty());
  const fs::path global = dir_ / "global" / "txt.shx";
  test::writeBytes(global, test::lineFont({'C'}));
  EXPECT_EQ(findFontFile("txt.shx").path, global) << "the global scan answers instead";
}

TEST_F(CatalogLookup, AChangedCataloguedFileIsRefusedByTheLookupAndTheStore) {
  const std::string digest = cache('A');
  catalog({{"romans.shx", digest}});
  const FoundFont found = findFontFile("romans.shx");
  ASSERT_EQ(found.digest, digest);
  // The file now holds another font under the old digest's name, so its content no longer matches
  // the catalog.
  test::writeBytes(found.path, test::lineFont({'B'}));
  fontStoreGeneration.fetch_add(1);
  EXPECT_TRUE(findFontFile("romans.shx").digest.empty());
  ShxFontLibrary& store = fontCache();
  std::lock_guard lock(store.mutex);
  // The store checks the bytes against the digest in found itself, so a result obtained before the
  // change cannot load the wrong font.
  EXPECT_EQ(store.loadFont(found, {}), nullptr);
}

TEST_F(TextLayout, TheLeastRecentlyUsedFontOutsideTheCallIsEvicted) {
  std::vector<FoundFont> found;
  // A different code in each font gives each its own digest; equal files would share one place and
  // the store would never fill.
  for (std::uint32_t code = 1; code <= kMaxStoredFonts + 1; ++code) {
    const fs::path path = dir_ / "many" / (std::to_string(code) + ".shx");
    test::writeBytes(path, test::lineFont({code}));
    found.push_back({sha256FileHex(path).value(), path});
  }
  ShxFontLibrary& store = fontCache();
  std::lock_guard lock(store.mutex);
  for (std::size_t i = 0; i < kMaxStoredFonts; ++i)
    ASSERT_NE(store.loadFont(found[i], {}), nullptr);
  ASSERT_NE(store.loadFont(found[0], {}), nullptr);  // font 1 is now the least recently used

  std::vector<std::string> all;
  for (const FoundFont& f : found)
    all.push_back(f.digest);
  // The second argument lists digests that may not be evicted. With all of them protected no place
  // can be freed, so the load fails and the store stays full.
  EXPECT_EQ(store.loadFont(found.back(), all), nullptr) << "every place is protected";
  EXPECT_EQ(store.fonts.size(), kMaxStoredFonts);

  // Index 1 is the oldest but protected, and index 0 was just used again, so index 2 has to go.
  const std::string protectedDigests[] = {found.back().digest, found[1].digest};
  ASSERT_NE(store.loadFont(found.back(), protectedDigests), nullptr);
  EXPECT_EQ(store.fonts.size(), kMaxStoredFonts);
  EXPECT_TRUE(store.fonts.contains(found[0].digest));
  EXPECT_TRUE(store.fonts.contains(found[1].digest));
  EXPECT_FALSE(store.fonts.contains(found[2].digest));
}

}  // namespace
}  // namespace kv::shx
