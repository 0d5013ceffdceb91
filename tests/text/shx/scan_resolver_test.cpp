/*
 * Exercises resolveFontByScan and the helpers lookupIndexedFont and indexFontFolders on real
 * folders. A name is checked first, then the drawing's own folder is probed and, if need be,
 * walked; global roots are searched when asked for. Answers are remembered in the process-wide
 * scanResolverState with a digest and the time they were verified. The tests look into that state,
 * so the fixture empties it around its tests and points the cache and scan roots into a temporary
 * folder.
 */
#include "text/shx/scan_resolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/hash/sha256.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/text/shx/fresh_shx_lookup.h"
#include "tests/text/shx/shx_test_files.h"
#include "text/shx/font_cache_root.h"

namespace kv::shx {
namespace {

namespace fs = std::filesystem;

class ScanResolver : public ::testing::Test {
 protected:
  ScanResolver()
      : root_("KALVENOR_SHX_CACHE_ROOT", (dir_ / "cache" / "shx_cache").c_str()),
        scanRoot_("KALVENOR_SHX_SCAN_ROOT", (dir_ / "global").c_str()) {
    fs::create_directories(dir_ / "global");
  }
  fs::path font(const fs::path& path, std::uint32_t code = 'A') {
    test::writeBytes(path, test::lineFont({code}));
    return path;
  }
  std::string digestOf(const fs::path& path) { return sha256FileHex(path).value(); }

  // The order matters: dir_ has to exist before the two variables, whose initialisers read it, and
  // fresh_ comes first so that its last clearing happens after the other members are gone.
  test::FreshShxLookup fresh_;
  kv::test::TempDir dir_;
  kv::test::ScopedVariable root_;
  kv::test::ScopedVariable scanRoot_;
};

TEST_F(ScanResolver, RefusesBadNamesBeforeTouchingAnything) {
  // Files matching txt and sub/txt.shx exist, so an empty answer means the name was refused, not
  // that nothing was found.
  font(dir_ / "drawings" / "txt");
  font(dir_ / "drawings" / "sub" / "txt.shx");
  for (const char* name : {"txt", "sub/txt.shx", "sub\\txt.shx", ".sh", ""}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(resolveFontByScan(name, dir_ / "drawings" / "a.dwg", true).path.empty());
  }
  EXPECT_TRUE(scanResolverState().fingerprint.empty()) << "the state was never entered";
  EXPECT_TRUE(scanResolverState().folderIndexes.empty());
}

TEST_F(ScanResolver, ADrawingsOwnFolderIsProbedBeforeAnyWalk) {
  const fs::path txt = font(dir_ / "drawings" / "txt.shx");
  font(dir_ / "drawings" / "romans.shx");
  const ResolvedFontFile found = resolveFontByScan("TXT.SHX", dir_ / "drawings" / "a.dwg", false);
  EXPECT_EQ(found.path, txt);
  EXPECT_EQ(found.digest, digestOf(txt));
  ASSERT_EQ(scanResolverState().folderIndexes.size(), 1u);
  const FontNameIndex& index = scanResolverState().folderIndexes.begin()->second;
  EXPECT_FALSE(index.scanned);
  // romans.shx lies in the same folder but is not indexed: the probe adds the one name asked for.
  EXPECT_EQ(index.byName.size(), 1u);

  // A name the probe does not answer walks the folders, which finds case variants too.
  const fs::path upper = font(dir_ / "drawings" / "fonts" / "SIMPLEX.SHX");
  EXPECT_EQ(resolveFontByScan("simplex.shx", dir_ / "drawings" / "a.dwg", false).path, upper);
  EXPECT_TRUE(scanResolverState().folderIndexes.begin()->second.scanned);
}

TEST_F(ScanResolver, GlobalRootsAreSearchedOnlyWhenAsked) {
  const fs::path global = font(dir_ / "global" / "deep" / "gdt.shx");
  EXPECT_TRUE(resolveFontByScan("gdt.shx", dir_ / "drawings" / "a.dwg", false).path.empty());
  EXPECT_EQ(resolveFontByScan("gdt.shx", dir_ / "drawings" / "a.dwg", true).path, global);
  EXPECT_TRUE(resolveFontByScan("none.shx", {}, true).path.empty());
}

TEST_F(ScanResolver, TheCachesFontFolderFollowsTheExternalFolders) {
  // Both copies of txt.shx are valid but differ in content; the one under the cache root wins over
  // the scan root.
  const fs::path cached = font(dir_ / "cache" / "shx_cache" / "fonts" / "txt.shx");
  font(dir_ / "global" / "txt.shx", 'B');
  EXPECT_EQ(resolveFontByScan("txt.shx", {}, true).path, cached);
}

TEST_F(ScanResolver, AnswersAreRehashedOnlyWhenTheFileChangesOrAfterThirtySeconds) {
  const fs::path path = font(dir_ / "global" / "txt.shx");
  test::setLastWrite(path, 1000000);
  FontNameIndex index;
  index.byName["txt.shx"] = path;
  const std::string first = lookupIndexedFont("txt.shx", index).digest;
  EXPECT_EQ(first, digestOf(path));

  // Same size and last-write time: the verified answer is reused without reading the file.
  font(path, 'B');
  test::setLastWrite(path, 1000000);
  const std::uint64_t generation = fontStoreGeneration.load();
  // The digest returned is still that of the first content, which shows that the file was not read
  // again.
  EXPECT_EQ(lookupIndexedFont("txt.shx", index).digest, first);

  // A new last-write time is hashed again; the new digest moves the generation.
  test::setLastWrite(path, 1000001);
  EXPECT_EQ(lookupIndexedFont("txt.shx", index).digest, digestOf(path));
  EXPECT_EQ(fontStoreGeneration.load(), generation + 1);

  // An old verification is not trusted either.
  font(path, 'C');
  test::setLastWrite(path, 1000001);
  // Moving the stored time back replaces a real wait; size and last-write time are unchanged, so
  // age alone forces the new hash.
  index.verified["txt.shx"].verifiedAt -= kVerificationNanoseconds;
  EXPECT_EQ(lookupIndexedFont("txt.shx", index).digest, digestOf(path));

  // A file that stopped being a candidate is dropped and forgotten.
  fs::remove(path);
  EXPECT_TRUE(lookupIndexedFont("txt.shx", index).path.empty());
  EXPECT_TRUE(index.byName.empty());
  EXPECT_TRUE(index.verified.empty());
}

TEST_F(ScanResolver, ANewDigestEmptiesTheIndexesOnTheNextCall) {
  const fs::path path = font(dir_ / "drawings" / "txt.shx");
  test::setLastWrite(path, 1000000);
  ASSERT_FALSE(resolveFontByScan("txt.shx", dir_ / "drawings" / "a.dwg", false).path.empty());
  font(path, 'B');
  test::setLastWrite(path, 1000002);
  const std::string changed = digestOf(path);
  EXPECT_EQ(resolveFontByScan("txt.shx", dir_ / "drawings" / "a.dwg", false).digest, changed);
  // The generation moved after the reset of this call, so the next one starts afresh.
  ASSERT_FALSE(scanResolverState().folderIndexes.empty());
  // No drawing is given, so this call adds no folder index and an empty map shows the reset.
  EXPECT_TRUE(resolveFontByScan("other.shx", {}, false).path.empty());
  EXPECT_TRUE(scanResolverState().folderIndexes.empty());
}

TEST_F(ScanResolver, AChangedHomeResetsEveryIndex) {
  font(dir_ / "drawings" / "txt.shx");
  ASSERT_FALSE(resolveFontByScan("txt.shx", dir_ / "drawings" / "a.dwg", false).path.empty());
  EXPECT_EQ(scanResolverState().folderIndexes.size(), 1u);
  // The remembered indexes hold for one set of surroundings: a new HOME alone makes the next call
  // drop them, even though this folder was not created.
  kv::test::ScopedVariable home("HOME", (dir_ / "elsewhere").c_str());
  EXPECT_TRUE(resolveFontByScan("txt.shx", {}, false).path.empty());
  EXPECT_TRUE(scanResolverState().folderIndexes.empty());
}

TEST_F(ScanResolver, TheThirtyThirdDrawingFolderEmptiesTheOthers) {
  for (int i = 0; i < 33; ++i) {
    const fs::path folder = dir_ / ("d" + std::to_string(i));
    font(folder / "txt.shx");
    ASSERT_FALSE(resolveFontByScan("txt.shx", folder / "a.dwg", false).path.empty());
  }
  // Thirty-two folders fit. The next one, d32, does not push out the oldest but clears them all
  // and is then added alone.
  ASSERT_EQ(scanResolverState().folderIndexes.size(), 1u);
  EXPECT_EQ(scanResolverState().folderIndexes.begin()->first, (dir_ / "d32").string());
}

TEST(IndexFontFolders, TheFirstFolderAndTheFirstFileInScanOrderWin) {
  kv::test::TempDir dir;
  test::writeBytes(dir / "a" / "x" / "TXT.SHX", test::lineFont({'A'}));
  test::writeBytes(dir / "a" / "txt.shx", test::lineFont({'B'}));
  test::writeBytes(dir / "b" / "romans.shx", test::lineFont({'A'}));
  test::writeBytes(dir / "b" / "txt.shx", test::lineFont({'A'}));
  FontNameIndex index;
  indexFontFolders(index, {dir / "a", dir / "b"});
  // Scan order compares names byte by byte: T is 54 and t is 74 in hex, so a/x/TXT.SHX comes
  // before a/txt.shx. Later files with the same lower-cased name do not replace it.
  EXPECT_EQ(index.byName.at("txt.shx"), dir / "a" / "x" / "TXT.SHX");
  EXPECT_EQ(index.byName.at("romans.shx"), dir / "b" / "romans.shx");
  // Setting this flag is left to the caller.
  EXPECT_FALSE(index.scanned);
}

}  // namespace
}  // namespace kv::shx
