// Finding and ranking LIN files: beside the drawing and the program, in KALVENOR_LIN_PATH and
// in vendor trees, each file once.
#include "text/linetypes/lin_search_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The machine's own variables must not add folders to what a test sees.
class LinSearchPaths : public ::testing::Test {
 protected:
  test::ScopedVariable linPath{"KALVENOR_LIN_PATH", nullptr};
  test::ScopedVariable appData{"APPDATA", nullptr};
  test::ScopedVariable localAppData{"LOCALAPPDATA", nullptr};
  test::ScopedVariable programData{"PROGRAMDATA", nullptr};
  test::ScopedVariable programFiles{"ProgramFiles", nullptr};
  test::ScopedVariable programFilesX86{"ProgramFiles(x86)", nullptr};
  test::TempDir dir;

  // Creates the parent folders and a file with a minimal definition, then hands the path back so
  // that a test can create and name it in one step.
  fs::path touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    test::writeFileBytes(path, "*X\nA,1\n");
    return path;
  }
  // Turns results into short names below the test folder. fs::relative resolves links in both
  // paths, so the names do not depend on where the temporary folder really lies.
  std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths)
      out.push_back(fs::relative(p, fs::canonical(dir.path())).string());
    return out;
  }
};

TEST_F(LinSearchPaths, BesideTheDrawingAcadisoRanksFirstAndTheDialogStartsThere) {
  const fs::path drawings = dir / "drawings";
  touch(drawings / "acad.lin");
  touch(drawings / "acadiso.lin");
  touch(drawings / "notes.txt");
  const fs::path drawing = drawings / "plan.kvbin";
  touch(drawing);
  const fs::path program = dir / "bin" / "kalvenor";
  touch(program);
  // The rank is a sum: 1000 for lying in the first folder, plus 500 for the name acadiso.lin or
  // 450 for acad.lin.
  EXPECT_EQ(rankLinCandidate(drawings / "acadiso.lin", drawings, dir / "bin"), 1500);
  EXPECT_EQ(rankLinCandidate(drawings / "acad.lin", drawings, dir / "bin"), 1450);
  // acad.lin was created first, so the order comes from the rank. The text file and the drawing
  // itself are not candidates.
  EXPECT_EQ(names(linSearchPaths(drawing, program, 10)),
            (std::vector<std::string>{"drawings/acadiso.lin", "drawings/acad.lin"}));
  // Both sides are made canonical, so the test holds for any spelling of the folder that is
  // returned.
  EXPECT_EQ(fs::canonical(defaultLinDialogFolder(drawing, program)), fs::canonical(drawings));
}

TEST_F(LinSearchPaths, RanksByFolderNameSupportAndVendor) {
  const fs::path first = dir / "a";
  const fs::path second = dir / "b";
  fs::create_directories(first);
  fs::create_directories(second);
  // The sums split into parts. A plain name gives 100, one with iso in it 300 and acad.lin 450;
  // the first folder adds 1000 and the second 900; Support adds 80, and the vendor folders here
  // add 60, 50 and 40. So second/myiso.lin is 900 + 300 = 1200. The candidates are never created:
  // the path alone decides.
  const struct {
    fs::path candidate;
    std::int32_t rank;
  } cases[] = {
      {first / "x.lin", 1100},           {second / "myiso.lin", 1200},
      {dir / "Support" / "x.lin", 180},  {dir / "Autodesk" / "Support" / "acad.lin", 450 + 80 + 60},
      {dir / "BricsCAD" / "x.lin", 150}, {dir / "zwcad" / "x.lin", 140},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rankLinCandidate(c.candidate, first, second), c.rank) << c.candidate;
  // Both bases apply when they are one folder.
  EXPECT_EQ(rankLinCandidate(first / "x.lin", first, first), 2000);
}

TEST_F(LinSearchPaths, OneFileReachedTwiceIsListedOnceButCaseMakesTwoFiles) {
  const fs::path folder = dir / "d";
  // The two names differ only in case, so this test needs a file system that tells them apart.
  touch(folder / "a.lin");
  touch(folder / "A.lin");
  fs::create_symlink(folder / "a.lin", folder / "link.lin");
  // The variable lists the same folder twice, once by way of "..", so comparing the path text
  // would not find the repetition.
  const test::ScopedVariable listed(
      "KALVENOR_LIN_PATH", ((dir / "d" / ".." / "d").string() + ";" + folder.string()).c_str());
  const std::vector<std::string> found = names(linSearchPaths(folder, {}, 10));
  EXPECT_EQ(found.size(), 2u);
  // Either spelling may stand for the file and its link; what matters is that exactly one of them
  // remains.
  EXPECT_EQ(std::count(found.begin(), found.end(), "d/a.lin") +
                std::count(found.begin(), found.end(), "d/link.lin"),
            1);
  EXPECT_EQ(std::count(found.begin(), found.end(), "d/A.lin"), 1);
}

TEST_F(LinSearchPaths, LimitsAndTheListedFoldersInOrder) {
  touch(dir / "d1" / "one.lin");
  touch(dir / "d2" / "two.lin");
  // The blanks around the first entry must be trimmed, or its folder would not be found.
  const test::ScopedVariable listed(
      "KALVENOR_LIN_PATH", (" " + (dir / "d1").string() + " ;" + (dir / "d2").string()).c_str());
  // A limit of zero gives an empty list even though both listed folders hold a file.
  EXPECT_TRUE(linSearchPaths({}, {}, 0).empty());
  EXPECT_EQ(names(linSearchPaths({}, {}, 10)),
            (std::vector<std::string>{"d1/one.lin", "d2/two.lin"}));
  // Both files have plain names and rank alike, so the order of the folders in the variable
  // decides which one a limit of 1 keeps.
  EXPECT_EQ(names(linSearchPaths({}, {}, 1)), (std::vector<std::string>{"d1/one.lin"}));
}

TEST_F(LinSearchPaths, VendorTreesStopAtDepthEight) {
  const fs::path root = dir / "roaming";
  // The vendor folder itself is depth 0. The loop puts files at depths 0 to 7 and leaves the path
  // at depth 8 for the file that must not be found.
  fs::path deep = root / "Autodesk";
  for (int depth = 0; depth < 8; ++depth) {
    touch(deep / ("depth" + std::to_string(depth) + ".lin"));
    deep /= "sub";
  }
  touch(deep / "depth8.lin");
  const test::ScopedVariable vendor("APPDATA", root.c_str());
  // The limit of 100 is far above the nine files, so the result of eight comes from the depth
  // alone.
  const std::vector<std::string> found = names(linSearchPaths({}, {}, 100));
  EXPECT_EQ(found.size(), 8u);
  EXPECT_EQ(std::count_if(found.begin(), found.end(),
                          [](const std::string& n) { return n.ends_with("depth7.lin"); }),
            1);
  EXPECT_EQ(std::count_if(found.begin(), found.end(),
                          [](const std::string& n) { return n.ends_with("depth8.lin"); }),
            0);
}

TEST_F(LinSearchPaths, TheProgramFoldersLinetypesAndSupportAreSearched) {
  const fs::path program = dir / "bin" / "kalvenor";
  touch(program);
  touch(dir / "bin" / "linetypes" / "kalv.lin");
  touch(dir / "bin" / "Support" / "acadiso.lin");
  // acadiso.lin comes first for its name and its Support folder, 500 + 80 against 100 for the
  // plain name.
  EXPECT_EQ(names(linSearchPaths({}, program, 10)),
            (std::vector<std::string>{"bin/Support/acadiso.lin", "bin/linetypes/kalv.lin"}));
  // With no candidate the dialog starts beside the drawing, else the program.
  EXPECT_EQ(defaultLinDialogFolder(dir / "none" / "x.kvbin", {}), dir / "none");
  EXPECT_EQ(defaultLinDialogFolder({}, {}), fs::path());
}

}  // namespace
}  // namespace kv
