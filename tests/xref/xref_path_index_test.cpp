/*
 * Checks an index that crawls a list of root folders to a given depth and then answers lookups by
 * file name, whatever folder the recorded path names. Creating the index does not crawl; the first
 * lookup or an explicit refresh builds it, once. A lookup returns at most two distinct files,
 * enough to tell a unique match from an ambiguous one. The built index lives in a file on disk, so
 * each test hands its index back through destroy, which removes that file.
 */
#include "xref/xref_path_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Files named .dwg and .bak get this same text, since what counts for the index is the name.
void writeEmptyDxf(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "0\nEOF\n";
}

// The folder is made up and matches no root, so a hit can come only from the file name.
std::vector<std::filesystem::path> find(XrefPathIndex& index, const std::string& name) {
  return index.findCandidates(std::filesystem::path("C:/recorded") / name);
}

// An absent folder and an empty path are both accepted as roots and add nothing. The lookup still
// builds the index and still counts as a query.
TEST(XrefPathIndex, MissingRootsGiveAnEmptyBuiltIndex) {
  test::TempDir dir;
  auto index = XrefPathIndex::create({dir / "absent", {}}, 3);
  EXPECT_FALSE(index->built());
  EXPECT_TRUE(find(*index, "a.dwg").empty());
  EXPECT_TRUE(index->built());
  EXPECT_EQ(index->rows(), 0u);
  EXPECT_EQ(index->queries(), 1u);
  XrefPathIndex::destroy(std::move(index));
}

// Depth 0 covers the files directly in the root. Depth 2 goes down to a/b, which finds two.dxf but
// not three.dxf in a/b/c.
TEST(XrefPathIndex, WalkDepthBoundsTheCrawl) {
  test::TempDir dir;
  writeEmptyDxf(dir / "top.dxf");
  writeEmptyDxf(dir / "a" / "one.dxf");
  writeEmptyDxf(dir / "a" / "b" / "two.dxf");
  writeEmptyDxf(dir / "a" / "b" / "c" / "three.dxf");
  struct Case {
    std::uint32_t depth;
    std::vector<bool> found;  // top, one, two, three
  };
  for (const Case& c : {Case{0, {true, false, false, false}}, Case{2, {true, true, true, false}}}) {
    auto index = XrefPathIndex::create({dir.path()}, c.depth);
    const char* names[] = {"top.dxf", "one.dxf", "two.dxf", "three.dxf"};
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(!find(*index, names[i]).empty(), c.found[i]) << c.depth << " " << names[i];
    EXPECT_EQ(index->queries(), 4u);
    XrefPathIndex::destroy(std::move(index));
  }
}

TEST(XrefPathIndex, NamesFoldCaseAndAtMostTwoDistinctFilesReturn) {
  test::TempDir dir;
  // Each spelling has its own folder, so they remain three files even where the file system
  // ignores case.
  writeEmptyDxf(dir / "x" / "Plan.DWG");
  writeEmptyDxf(dir / "y" / "plan.dwg");
  writeEmptyDxf(dir / "z" / "PLAN.dwg");
  writeEmptyDxf(dir / "x" / "plan.bak");
  writeEmptyDxf(dir / "x" / "plan.dwg.bak");
  // The same folder three times over: crawled once.
  auto index = XrefPathIndex::create(
      {dir.path(), dir / "x" / "..", std::filesystem::path(dir.path().string() + "/")}, 1);
  EXPECT_EQ(find(*index, "PLAN.dwg").size(), 2u);
  // All three drawings are stored although a lookup returns two. The .bak files are left out,
  // including plan.dwg.bak, because the last extension decides.
  EXPECT_EQ(index->rows(), 3u);
  EXPECT_TRUE(find(*index, "plan.bak").empty());
  XrefPathIndex::destroy(std::move(index));
}

// The link makes one file reachable by two paths. It must be stored once, or a unique file would
// look ambiguous.
TEST(XrefPathIndex, OneFileThroughTwoRootsIsOneCandidate) {
  test::TempDir dir;
  writeEmptyDxf(dir / "refs" / "wall.dxf");
  std::filesystem::create_directory_symlink(dir / "refs", dir / "link");
  auto index = XrefPathIndex::create({dir / "refs", dir / "link"}, 0);
  EXPECT_EQ(find(*index, "WALL.DXF").size(), 1u);
  EXPECT_EQ(index->rows(), 1u);
  XrefPathIndex::destroy(std::move(index));
}

TEST(XrefPathIndex, SealedDigestIsVerifiedAndItsFilesRemovedOnDestroy) {
  test::TempDir dir;
  writeEmptyDxf(dir / "a.dxf");
  auto index = XrefPathIndex::create({dir.path()}, 0);
  index->refresh();
  ASSERT_TRUE(index->verified());
  EXPECT_STREQ(index->backendName(), "KalvDB");
  // A copy of the path, because the index is gone by the time the last check asks whether the file
  // still exists.
  const std::filesystem::path shard = index->shard();
  EXPECT_TRUE(shard.filename().string().starts_with("xref_path_m92_"));
  EXPECT_EQ(shard.extension(), ".kdb");
  EXPECT_TRUE(std::filesystem::exists(shard));
  index->refresh();  // built once
  EXPECT_EQ(index->shard(), shard);
  XrefPathIndex::destroy(std::move(index));
  EXPECT_FALSE(std::filesystem::exists(shard));
}

}  // namespace
}  // namespace kv
