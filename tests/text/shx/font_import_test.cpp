/*
 * Runs importFontsIntoCache on real files in a temporary folder and checks what it leaves on disk:
 * copies in fonts/ named by their SHA-256 digest, a tab-separated catalog.tsv and the
 * shx_font_index.kdb database. A test writes fonts, scans them, passes the scan to the import and
 * reads the cache back. Counters, message and the process-wide fontStoreGeneration tell which
 * steps took effect. That generation outlives a test, so it is compared with a value read before
 * the import.
 */
#include "text/shx/font_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "kalvdb/database.h"
#include "tests/support/temp_dir.h"
#include "tests/text/shx/shx_test_files.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/font_catalog.h"

namespace kv::shx {
namespace {

namespace fs = std::filesystem;

class FontImport : public ::testing::Test {
 protected:
  // The code decides the content: equal codes give equal bytes and so one digest, while 'A' and
  // 'B' give two.
  fs::path font(const std::string& relative, std::uint32_t code = 'A') {
    test::writeBytes(dir_ / "src" / relative, test::lineFont({code}));
    return dir_ / "src" / relative;
  }
  FontScanResult scan() { return collectShxFiles({dir_ / "src"}, 100); }
  fs::path root() const { return dir_ / "cache"; }
  std::string catalog() const { return test::readText(root() / "catalog.tsv"); }
  // The database is a temporary that closes when the statement ends, so counting rows does not
  // hold the index open against a later import.
  std::uint64_t indexRows() {
    return kalvdb::open(root() / "shx_font_index.kdb", {}, 0).snapshot().rowCount();
  }

  kv::test::TempDir dir_;
};

TEST_F(FontImport, ImportingTwiceCountsExistingAndKeepsTheCatalogByteIdentical) {
  const fs::path txt = font("txt.shx");
  font("sub/romans.shx", 'B');
  font("again/txt.shx");  // same name, same content: one line
  const std::uint64_t generation = fontStoreGeneration.load();
  const FontImportResult first = importFontsIntoCache(scan(), root());
  EXPECT_EQ(first.imported, 2u);
  EXPECT_EQ(first.existing, 1u);
  EXPECT_EQ(first.rejected, 0u);
  EXPECT_TRUE(first.indexUpdated);
  EXPECT_EQ(first.message, "");
  EXPECT_EQ(fontStoreGeneration.load(), generation + 1);
  const std::string text = catalog();

  const std::string txtDigest = sha256FileHex(txt).value();
  const std::string romansDigest = sha256FileHex(dir_ / "src/sub/romans.shx").value();
  const std::string size = std::to_string(fs::file_size(txt));
  std::string expected[] = {
      "v1\t" + hexEncodeLower("romans.shx") + "\t" + romansDigest + "\t" + size,
      "v1\t" + hexEncodeLower("txt.shx") + "\t" + txtDigest + "\t" + size};
  // After the shared v1 column the hex names set the order: 72 for r sorts before 74 for t.
  std::sort(std::begin(expected), std::end(expected));
  EXPECT_EQ(text, expected[0] + "\n" + expected[1] + "\n");
  EXPECT_EQ(test::readText(root() / "fonts" / (txtDigest + ".shx")), test::readText(txt));

  const FontImportResult second = importFontsIntoCache(scan(), root());
  EXPECT_EQ(second.imported, 0u);
  EXPECT_EQ(second.existing, 3u);
  EXPECT_EQ(catalog(), text);
  EXPECT_EQ(indexRows(), 2u);
}

TEST_F(FontImport, ADifferentFileOfACataloguedNameBecomesAVariant) {
  font("a/TXT.SHX", 'A');
  // Names collide without regard to case. TXT.SHX comes first in the scan and keeps its name; this
  // file has other bytes, so it is registered under its stem, two underscores and its digest.
  const fs::path second = font("b/txt.shx", 'B');
  const FontImportResult r = importFontsIntoCache(scan(), root());
  const std::string digest = sha256FileHex(second).value();
  const std::string variant = "txt__" + digest + ".shx";
  EXPECT_EQ(r.imported, 2u);
  EXPECT_EQ(r.message, "SHX same-name variant registered as " + variant + "; ");
  EXPECT_NE(catalog().find("v1\t" + hexEncodeLower(variant) + "\t" + digest), std::string::npos);
  EXPECT_NE(catalog().find("v1\t" + hexEncodeLower("TXT.SHX") + "\t"), std::string::npos);
}

TEST_F(FontImport, MalformedCatalogLinesVanishFromTheRewrite) {
  const std::string digest(64, 'a');
  // No font with this digest is in the cache, yet the line stays, and the space before 42 is
  // accepted and written back unchanged.
  const std::string good = "v1\t" + hexEncodeLower("keep.shx") + "\t" + digest + "\t 42";
  // After the good line come, in order: an odd count of name digits, a capital hex digit in the
  // name, no size column, capitals in the digest, a size that starts with a letter, another
  // version tag, and a name whose 1100 bytes take 2200 hex digits.
  const std::string lines[] = {
      good,
      "v1\t" + hexEncodeLower("odd.shx") + "a\t" + digest + "\t1",
      "v1\t" + std::string("4B") + "\t" + digest + "\t1",
      "v1\t" + hexEncodeLower("tabs.shx") + "\t" + digest,
      "v1\t" + hexEncodeLower("upper.shx") + "\t" + std::string(64, 'A') + "\t1",
      "v1\t" + hexEncodeLower("size.shx") + "\t" + digest + "\tx1",
      "v2\t" + hexEncodeLower("version.shx") + "\t" + digest + "\t1",
      "v1\t" + hexEncodeLower(std::string(1100, 'n')) + "\t" + digest + "\t1",  // 2048 bytes+
  };
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  test::writeText(root() / "catalog.tsv", text);
  const FontImportResult r = importFontsIntoCache(FontScanResult{}, root());
  EXPECT_TRUE(r.indexUpdated);
  EXPECT_EQ(catalog(), good + "\n");
  EXPECT_EQ(indexRows(), 1u);
}

TEST_F(FontImport, ASymlinkedCacheIsRejectedWithoutCopying) {
  font("txt.shx");
  fs::create_directories(root());
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", root() / "fonts");
  const FontImportResult r = importFontsIntoCache(scan(), root());
  EXPECT_EQ(r.message, "Symlinked SHX cache rejected");
  EXPECT_EQ(r.imported + r.existing + r.rejected, 0u);
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(root() / "catalog.tsv"));

  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "linked");
  EXPECT_EQ(importFontsIntoCache(scan(), dir_ / "linked").message, "Symlinked SHX cache rejected");
  EXPECT_EQ(importFontsIntoCache(scan(), {}).message, "Cannot create font cache directory");
}

TEST_F(FontImport, DamagedOrStaleCacheFilesAreRejectedThenRecovered) {
  const fs::path txt = font("txt.shx");
  const std::string digest = sha256FileHex(txt).value();
  // The leftover costs this import the font, but it is deleted on the way, so the next import can
  // make the copy.
  test::writeText(root() / "fonts" / (digest + ".tmp"), "stale");
  FontImportResult r = importFontsIntoCache(scan(), root());
  EXPECT_EQ(r.rejected, 1u);
  EXPECT_FALSE(fs::exists(root() / "fonts" / (digest + ".tmp")));
  r = importFontsIntoCache(scan(), root());
  EXPECT_EQ(r.imported, 1u);

  // The name promises a digest that these bytes do not have. The import rejects the font and
  // leaves the file as it is.
  test::writeText(root() / "fonts" / (digest + ".shx"), "foreign content at that name");
  r = importFontsIntoCache(scan(), root());
  EXPECT_EQ(r.rejected, 1u);
  EXPECT_EQ(test::readText(root() / "fonts" / (digest + ".shx")), "foreign content at that name");
}

TEST_F(FontImport, AnIndexHeldOpenElsewhereStillPublishesTheCatalog) {
  font("txt.shx");
  ASSERT_TRUE(importFontsIntoCache(scan(), root()).indexUpdated);
  font("romans.shx", 'B');
  kalvdb::Database reader = kalvdb::open(root() / "shx_font_index.kdb", {}, 0);
  const std::uint64_t generation = fontStoreGeneration.load();
  const FontImportResult r = importFontsIntoCache(scan(), root());
  EXPECT_FALSE(r.indexUpdated);
  EXPECT_EQ(r.message, "Files imported; KalvDB index unavailable (catalog preserved)");
  EXPECT_EQ(r.imported, 1u);
  EXPECT_NE(catalog().find(hexEncodeLower("romans.shx")), std::string::npos);
  // The generation follows the catalog, not the index: it moves here, and stays put when the
  // catalog cannot be published.
  EXPECT_EQ(fontStoreGeneration.load(), generation + 1);
}

TEST_F(FontImport, AnUnpublishableCatalogKeepsTheOldOne) {
  font("txt.shx");
  fs::create_directories(root() / "catalog.tsv");  // nothing can be renamed onto a folder
  const std::uint64_t generation = fontStoreGeneration.load();
  const FontImportResult r = importFontsIntoCache(scan(), root());
  EXPECT_EQ(r.message, "Could not publish font catalog");
  EXPECT_EQ(r.imported, 1u);
  EXPECT_EQ(fontStoreGeneration.load(), generation);
}

TEST_F(FontImport, ImportsRunningAtOnceKeepEachOthersCatalogLines) {
  constexpr int kImports = 4;
  std::vector<FontScanResult> scans;
  for (int i = 0; i < kImports; ++i) {
    const std::string folder = "set" + std::to_string(i);
    test::writeBytes(dir_ / folder / ("f" + std::to_string(i) + ".shx"),
                     test::lineFont({static_cast<std::uint32_t>('A' + i)}));
    scans.push_back(collectShxFiles({dir_ / folder}, 10));
  }
  std::vector<std::thread> threads;
  // i is copied because the loop goes on changing it while the thread runs; scans is shared by
  // reference and outlives the joins below.
  for (int i = 0; i < kImports; ++i)
    threads.emplace_back([&, i] { importFontsIntoCache(scans[i], root()); });
  for (std::thread& t : threads)
    t.join();
  // If two imports read the same catalog and each published its own version, the later one would
  // drop the other's line.
  for (int i = 0; i < kImports; ++i)
    EXPECT_NE(catalog().find(hexEncodeLower("f" + std::to_string(i) + ".shx")), std::string::npos)
        << i;
}

TEST(Hex16ToU64, ReadsTheFirstSixteenDigitsBigEndian) {
  // Digits after the sixteenth are ignored, here 99. Input that is too short gives 0, not the
  // value of its leading digits.
  EXPECT_EQ(hex16ToU64("0123456789abcdef99"), 0x0123456789abcdefu);
  EXPECT_EQ(hex16ToU64("ffffffffffffffff"), 0xffffffffffffffffu);
  EXPECT_EQ(hex16ToU64("12zz"), 0u);
  EXPECT_EQ(hex16ToU64(""), 0u);
}

}  // namespace
}  // namespace kv::shx
