/*
 * Checks which files count as SHX fonts and how collectShxFiles walks folders to list them. Files
 * pass two stages: isCandidateFontFile looks at the kind of file and its size, and isShxFile also
 * reads the signature line. The scan counts the first stage in candidates and failures of the
 * second among the rejected, so the tests compare both counters with the listed files.
 */
#include "text/shx/font_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/text/shx/shx_test_files.h"

namespace kv::shx {
namespace {

namespace fs = std::filesystem;

// A file of exactly size bytes that starts with the given first line and its terminator.
void writeSized(const fs::path& path, const std::string& head, std::size_t size) {
  std::string bytes = head;
  bytes.resize(size, '\0');
  test::writeText(path, bytes);
}

TEST(IsShxFile, ChecksSizeAndSignatureLine) {
  kv::test::TempDir dir;
  const std::string good = "AutoCAD-86 shapes 1.0\r\n\x1A";
  struct Case {
    const char* name;
    std::string head;
    std::size_t size;
    bool passes;
  };
  // The good header is 24 bytes long, so the first row fails on size alone, one byte under the
  // minimum. Shorter headers are padded with zero bytes to the given size.
  const Case cases[] = {
      {"24 bytes", good, 24, false},
      {"25 bytes", good, 25, true},
      {"32 MiB", good, kMaxFontFileBytes, true},
      {"32 MiB and one", good, kMaxFontFileBytes + 1, false},
      {"lower-case prefix", "autocad-86 shapes 1.0\r\n", 40, false},
      {"terminator at 17", "AutoCAD-86 shapes\r\n", 40, false},
      {"terminator at 18", "AutoCAD-86 shapes \x1A", 40, true},
      {"no terminator in 64 bytes", "AutoCAD-86 shapes 1.0" + std::string(60, ' '), 100, false},
      {"bigfont in capitals", "AutoCAD-86 BIGFONT 1.0\n", 40, true},
      {"unifont", "AutoCAD-86 unifont 1.0\r\n", 40, true},
      {"no kind word", "AutoCAD-86 outlines 1.0\r\n", 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "f.shx";
    writeSized(path, c.head, c.size);
    std::string header;
    std::uint64_t bytes = 0;
    EXPECT_EQ(isShxFile(path, &header), c.passes);
    // A candidate needs just the right size, so files with a wrong signature still pass this
    // check.
    EXPECT_EQ(isCandidateFontFile(path, &bytes), c.size >= 25 && c.size <= kMaxFontFileBytes);
    if (c.passes) {
      EXPECT_EQ(header, c.head.substr(0, c.head.find_first_of(std::string("\r\n\x1A", 3))));
      EXPECT_EQ(bytes, c.size);
    }
  }
  // The target is the 40-byte file of the last row, a candidate by itself, so the link is what
  // makes the next check fail.
  fs::create_symlink(dir / "f.shx", dir / "link.shx");
  EXPECT_FALSE(isCandidateFontFile(dir / "link.shx", nullptr));
  EXPECT_FALSE(isShxFile(dir / "link.shx", nullptr));
}

class FontScan : public ::testing::Test {
 protected:
  void font(const fs::path& path) { test::writeBytes(path, test::lineFont({'A'})); }
  std::vector<std::string> names(const FontScanResult& r) {
    std::vector<std::string> out;
    for (const FontFileCandidate& f : r.files)
      out.push_back(f.path.lexically_relative(dir_.path()).string());
    return out;
  }
  kv::test::TempDir dir_;
};

TEST_F(FontScan, ListsShxFilesSortedByNameThenPath) {
  font(dir_ / "b" / "txt.shx");
  font(dir_ / "a" / "txt.shx");
  font(dir_ / "a" / "ROMANS.SHX");
  font(dir_ / "a" / "old.shx.bak");
  test::writeText(dir_ / "a" / "fake.shx", std::string(40, 'x'));
  fs::create_symlink(dir_ / "a" / "txt.shx", dir_ / "a" / "link.shx");
  fs::create_directory_symlink(dir_ / "b", dir_ / "a" / "linked");
  const FontScanResult r = collectShxFiles({dir_.path()}, 100);
  EXPECT_EQ(names(r), (std::vector<std::string>{"a/ROMANS.SHX", "a/txt.shx", "b/txt.shx"}));
  EXPECT_EQ(r.files[0].name, "ROMANS.SHX");
  EXPECT_EQ(r.files[0].header, "AutoCAD-86 shapes 1.0");
  // The four are both txt.shx files, ROMANS.SHX and fake.shx, which is then rejected for its
  // signature. The .bak file, the link and the linked folder are not counted.
  EXPECT_EQ(r.candidates, 4u);
  EXPECT_EQ(r.rejected, 1u);
  EXPECT_FALSE(r.truncated);
}

TEST_F(FontScan, LimitsFilesEntriesAndDepth) {
  font(dir_ / "a.shx");
  font(dir_ / "b.shx");
  struct Case {
    std::uint64_t maxFiles;
    std::size_t listed;
    bool truncated;
  };
  // A limit of 0 acts like 1. Reaching the limit is not truncation: with two files and a limit of
  // 2, nothing was left out.
  for (const Case& c : {Case{0, 1, true}, Case{1, 1, true}, Case{2, 2, false}}) {
    SCOPED_TRACE(c.maxFiles);
    const FontScanResult r = collectShxFiles({dir_.path()}, c.maxFiles);
    EXPECT_EQ(r.files.size(), c.listed);
    EXPECT_EQ(r.candidates, c.listed);
    EXPECT_EQ(r.truncated, c.truncated);
  }
  kv::test::TempDir deep;
  fs::path folder = deep.path();
  for (int depth = 0; depth < 8; ++depth) {
    folder /= "d";
    font(folder / ("at" + std::to_string(depth) + ".shx"));
  }
  // A file at depth 7 lies inside a folder at depth 6, which is still entered.
  const FontScanResult r = collectShxFiles({deep.path()}, 100);
  // at0 to at6 are listed; at7 lies in the folder at depth 7, which is not entered.
  EXPECT_EQ(r.files.size(), 7u);
}

TEST_F(FontScan, OverlappingRootsListAFileOnce) {
  font(dir_ / "sub" / "txt.shx");
  // The roots are the folder, its subfolder and the file itself; repeats are dropped before they
  // count as candidates.
  const FontScanResult r =
      collectShxFiles({dir_.path(), dir_ / "sub", dir_ / "sub" / "txt.shx"}, 100);
  EXPECT_EQ(names(r), std::vector<std::string>{"sub/txt.shx"});
  EXPECT_EQ(r.candidates, 1u);
}

TEST_F(FontScan, AFileNameThatIsNotUtf8IsRejected) {
  // E9 begins a three-byte UTF-8 sequence, but a dot follows, so the name is invalid although the
  // content is a good font.
  font(dir_ / "caf\xE9.shx");
  const FontScanResult r = collectShxFiles({dir_.path()}, 100);
  EXPECT_TRUE(r.files.empty());
  EXPECT_EQ(r.rejected, 1u);
}

}  // namespace
}  // namespace kv::shx
