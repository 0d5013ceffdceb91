// The names the file operations propose: Save As's initial name, the guide beside the program,
// and the plot status words.
#include "app/shell/file_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

TEST(DefaultSaveFileName, ThePathElseTheNamesStemElseDrawing) {
  const struct {
    const char* path;
    const char* name;
    const char* proposal;
  } cases[] = {
      {"", "Untitled", "drawing.kvbin"},
      {"", "", "drawing.kvbin"},
      {"", "site.dwg", "site.kvbin"},
      {"", "plan.kvbin", "plan.kvbin"},
      {"/work/a.kvbin", "a.kvbin", "/work/a.kvbin"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(defaultSaveFileName(c.path, c.name), c.proposal);
}

TEST(VersionStoreGuidePath, OnlyAnExistingRegularFile) {
  test::TempDir folder;
  EXPECT_TRUE(versionStoreGuidePath(folder.path()).empty());
  const std::filesystem::path guide = folder / "docs/kalvgit/guide_ko.html";
  std::filesystem::create_directories(guide);  // a folder by that name is no guide
  EXPECT_TRUE(versionStoreGuidePath(folder.path()).empty());
  std::filesystem::remove(guide);
  std::ofstream(guide) << "<html></html>";
  EXPECT_EQ(versionStoreGuidePath(folder.path()), guide);
}

TEST(PlotStatusWords, PaperAndOrientation) {
  EXPECT_EQ(paperSizeName(0), "A0");
  EXPECT_EQ(paperSizeName(3), "A3");
  EXPECT_EQ(paperSizeName(4), "A4");
  EXPECT_EQ(paperSizeName(-1), "A4");
  EXPECT_EQ(orientationName(1), "LANDSCAPE");
  EXPECT_EQ(orientationName(0), "PORTRAIT");
  EXPECT_EQ(orientationName(2), "PORTRAIT");
}

}  // namespace
}  // namespace kv::ui
