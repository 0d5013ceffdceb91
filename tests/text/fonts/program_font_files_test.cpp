/*
 * Checks which font files are picked up from the folders around a program, and in what order. The
 * first tests work on names alone; the later ones build small trees under a temporary folder and
 * run the search on them. The files made there hold a single byte instead of font data, so
 * acceptance rests on name and place, not on content.
 */
#include "text/fonts/program_font_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

// The parent folders come first because an output stream creates a file but no folder. The stream
// is a temporary, closed at the end of its statement, so the file is complete on return.
void touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// Keeps the order of the search, so comparing the result also checks the sorting. The folder is
// dropped.
std::vector<std::string> names(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> result;
  for (const auto& file : files)
    result.push_back(file.filename().string());
  return result;
}

TEST(ProgramFontFiles, AcceptsTheShippedFamiliesByNameAndExtension) {
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {
      {"NanumGothic.ttf", true},     {"NANUMGOTHICBOLD.OTF", true}, {"nanumgothic.ttc", true},
      {"osifont-lgpl3fe.ttf", true}, {"nanumgothic.woff", false},   {"osifont.ttf", false},
      {"DejaVuSans.ttf", false},     {"nanumgothic", false},        {"my-nanumgothic.ttf", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isProgramFontFile(c.name), c.accepted) << c.name;
}

TEST(ProgramFontFiles, RanksStylesThenNames) {
  EXPECT_EQ(fontFileStyleRank("NanumGothic-Regular.ttf"), 0);
  EXPECT_EQ(fontFileStyleRank("NanumGothicLight.ttf"), 1);
  EXPECT_EQ(fontFileStyleRank("NanumGothicBold.ttf"), 2);
  EXPECT_EQ(fontFileStyleRank("NanumGothicExtraBold.ttf"), 2);
  EXPECT_EQ(fontFileStyleRank("NanumGothic.ttf"), 3);
  // "Regular" wins over "bold" when a name holds both.
  EXPECT_EQ(fontFileStyleRank("BoldRegular.ttf"), 0);
  // The style rank decides before the name: "b-light.ttf" has rank 1 and "a.ttf" rank 3. With
  // equal ranks the name decides.
  EXPECT_TRUE(fontFileOrder("b-light.ttf", "a.ttf"));
  EXPECT_TRUE(fontFileOrder("A.ttf", "b.ttf"));
  EXPECT_FALSE(fontFileOrder("b.ttf", "A.ttf"));
}

TEST(ProgramFontFiles, FindsAcceptedFilesSortedByStyle) {
  test::TempDir program;
  const auto folder = program.path() / "assets" / "fonts" / "win-linux";
  for (const char* name : {"NanumGothic.ttf", "NanumGothicBold.ttf", "osifont-lgpl3fe.ttf",
                           "osifont.ttf", "nanumgothic.woff"})
    touch(folder / name);
  // Bold has rank 2 and leads; the other two share rank 3 and follow by name.
  const auto files = findProgramFontFiles(program.path());
  EXPECT_EQ(names(files), (std::vector<std::string>{"NanumGothicBold.ttf", "NanumGothic.ttf",
                                                    "osifont-lgpl3fe.ttf"}));
  for (const auto& file : files)
    EXPECT_TRUE(file.is_absolute()) << file;
}

TEST(ProgramFontFiles, FirstFolderWinsForEachNameInAnyLetterCase) {
  test::TempDir program;
  touch(program.path() / "assets" / "fonts" / "win-linux" / "NanumGothic.ttf");
  touch(program.path() / "fonts" / "NanumGothic.ttf");
  touch(program.path() / "fonts" / "NANUMGOTHIC.TTF");
  touch(program.path() / "fonts" / "osifont-lgpl3fe.ttf");
  const auto files = findProgramFontFiles(program.path());
  ASSERT_EQ(names(files), (std::vector<std::string>{"NanumGothic.ttf", "osifont-lgpl3fe.ttf"}));
  EXPECT_EQ(files[0].parent_path().filename(), "win-linux");
}

TEST(ProgramFontFiles, LooksBesideTheParentFolderAndSkipsUnusableFolders) {
  test::TempDir root;
  const auto program = root.path() / "bin";
  std::filesystem::create_directories(program / "assets");
  // A file where a folder is expected and a dangling link are passed over, not fatal.
  touch(program / "assets" / "fonts");
  std::filesystem::create_directory_symlink(root.path() / "missing", program / "fonts");
  touch(root.path() / "assets" / "fonts" / "NanumGothic.ttf");
  EXPECT_EQ(names(findProgramFontFiles(program)), std::vector<std::string>{"NanumGothic.ttf"});
  // Only the direct parent is tried: from nowhere/bin that is nowhere, so the font under the root
  // stays unfound.
  EXPECT_TRUE(findProgramFontFiles(root.path() / "nowhere" / "bin").empty());
  EXPECT_TRUE(findProgramFontFiles({}).empty());
}

}  // namespace
}  // namespace kv::ui
