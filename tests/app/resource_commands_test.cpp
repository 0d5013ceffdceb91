// The window's resource commands: LINETYPE's LIN dialog answered from a script, and SHXSCAN
// with SHXIMPORT typed on the command line over a folder of SHX files written here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths/executable_path.h"
#include "tests/app/created_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/text/shx/shx_test_files.h"
#include "text/linetypes/lin_search_paths.h"
#include "text/linetypes/linetype_registry.h"

namespace kv::ui {
namespace {

namespace fs = std::filesystem;
namespace msg = platform::ui;

TEST(LinetypeLibraryDialog, AChosenLibraryLoadsAndRedrawsTheScene) {
  test::TempDir dir;
  fs::create_directory(dir / "lib");
  // Three definitions for three cases: plain dashes, dashes with an embedded text element, and no
  // dashes at all. All three count as loaded; the text element alone is skipped, which is the one
  // complex element in the status.
  test::writeFileBytes(dir / "lib" / "acad.lin",
                       "*WINLIN_ONE,one\nA,0.5,-0.25\n"
                       "*WINLIN_TWO,two\nA,1,-0.5,[\"T\",STD,S=1],-0.5\n"
                       "*WINLIN_THREE,three\nA\n");
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  // Taken before the load. A higher number afterwards is the sign that the scene is to be drawn
  // again.
  const std::uint64_t generation = w.window.renderer.sceneGeneration();
  // The dialog is answered from this queue, so the choice has to be there before the command runs.
  w.host.fileAnswers.push_back(msg::FileChoice{(dir / "lib" / "acad.lin").string(), 1});
  w.window.loadLinetypeLibrary();

  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  const msg::FileDialogRequest& request = w.host.fileDialogs.front();
  EXPECT_EQ(request.title, "Open");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "AutoCAD Linetype Library (*.lin)");
  EXPECT_EQ(request.filters[0].pattern, "*.lin");
  EXPECT_EQ(request.filters[1].name, "All Files");
  EXPECT_EQ(request.filters[1].pattern, "*.*");
  fs::path program;
  ASSERT_TRUE(platform::executablePath(&program));
  EXPECT_EQ(request.initialFolder,
            defaultLinDialogFolder(w.window.activeTabPath(), program).string());

  // The bytes C2 B7 are the middle dot in UTF-8. The count of zero replaced holds only while no
  // other test in this program registers the same names.
  EXPECT_EQ(w.window.statusText,
            "LIN loaded: 3 type(s) \xC2\xB7 0 replaced \xC2\xB7 acad.lin \xC2\xB7 1 complex "
            "shape/text element(s) skipped");
  EXPECT_GT(w.window.renderer.sceneGeneration(), generation);
  ASSERT_NE(resolveLinetype("WINLIN_ONE"), nullptr);
  // 0.5 inch x 25.4 = 12.7 mm.
  EXPECT_DOUBLE_EQ(resolveLinetype("WINLIN_ONE")->pattern[0], 12.7);  // acad.lin is in inches
}

TEST(LinetypeLibraryDialog, CancelChangesNothingAndAnEmptyFileIsReported) {
  test::TempDir dir;
  test::writeFileBytes(dir / "empty.lin", "");
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  const std::string before = w.window.statusText;
  // Compared after both attempts: neither a cancelled dialog nor a file without definitions
  // registers anything, so neither may cause a redraw.
  const std::uint64_t generation = w.window.renderer.sceneGeneration();
  w.window.loadLinetypeLibrary();  // no answer scripted: cancelled
  EXPECT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.window.statusText, before);
  EXPECT_EQ(w.window.renderer.sceneGeneration(), generation);

  w.host.fileAnswers.push_back(msg::FileChoice{(dir / "empty.lin").string(), 1});
  w.window.loadLinetypeLibrary();
  EXPECT_EQ(w.window.statusText,
            "LIN import error: LIN file contained no loadable linetype definitions");
  EXPECT_EQ(w.window.renderer.sceneGeneration(), generation);
}

// A load that stops at the definition limit keeps what it registered, so the scene must be
// drawn again although the status reports the error.
TEST(LinetypeLibraryDialog, TypedLinetypeAndLinloadOpenTheDialog) {
  // One word in each case: the command line does not distinguish them. Each word gets a window of
  // its own, so the count of one dialog belongs to that word.
  for (const std::string word : {"linetype", "LINLOAD"}) {
    CreatedWindow w;
    ASSERT_TRUE(w.created);
    w.submit(word);  // no answer scripted: cancelled
    ASSERT_EQ(w.host.fileDialogs.size(), 1u) << word;
    EXPECT_EQ(w.host.fileDialogs.front().filters[0].pattern, "*.lin") << word;
  }
}

TEST(LinetypeLibraryDialog, AFailedLoadThatRegisteredStillRedraws) {
  test::TempDir dir;
  std::string text;
  // The loop includes 4096 and so writes 4097 definitions, enough to pass the limit after many
  // have been registered.
  for (int i = 0; i <= 4096; ++i)
    text += "*WINLIN_LIMIT_" + std::to_string(i) + "\nA,1\n";
  test::writeFileBytes(dir / "many.lin", text);
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  const std::uint64_t generation = w.window.renderer.sceneGeneration();
  w.host.fileAnswers.push_back(msg::FileChoice{(dir / "many.lin").string(), 1});
  w.window.loadLinetypeLibrary();
  EXPECT_EQ(w.window.statusText, "LIN import error: LIN definition count exceeds safety limit");
  EXPECT_GT(w.window.renderer.sceneGeneration(), generation);
}

// The order of the members matters: the cache variable takes its path from dir and is set before
// the window is created, so the window never runs with the user's own font cache.
class ShxResourceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.created);
    // Two valid fonts, one of them in a subfolder that the scan must enter, and a text file that
    // only has the extension. This gives the 2 discovered and 1 rejected expected below.
    shx::test::writeBytes(fonts / "Simplex.shx", shx::test::lineFont({'A', 'B'}));
    shx::test::writeBytes(fonts / "sub" / "romans.shx", shx::test::lineFont({'C'}));
    shx::test::writeText(fonts / "broken.shx", "not an SHX font, but long enough to examine\n");
  }

  test::TempDir dir;
  fs::path fonts = dir / "Fonts";
  test::ScopedVariable cacheRoot{"KALVENOR_SHX_CACHE_ROOT", (dir / "cache").c_str()};
  CreatedWindow w;
};

TEST_F(ShxResourceCommands, ImportNeedsAScanFirst) {
  w.submit("shximport");
  EXPECT_EQ(w.window.statusText, "Run SHXSCAN first; no validated SHX files found");
  EXPECT_EQ(w.host.commandLine, "");
  // A refused import must not even create the cache folder.
  EXPECT_FALSE(fs::exists(dir / "cache"));
}

TEST_F(ShxResourceCommands, AScanOfAFolderIsImportedOnApproval) {
  w.submit("shxscan " + fonts.string());
  EXPECT_EQ(w.window.statusText, "CAD SHX discovered: 2; rejected: 1. Type SHXIMPORT to approve.");
  EXPECT_EQ(w.host.commandLine, "");
  // Scanning only examines the files. Nothing is copied into the cache until SHXIMPORT approves
  // it.
  EXPECT_FALSE(fs::exists(dir / "cache" / "fonts"));

  const std::uint64_t generation = w.window.renderer.sceneGeneration();
  w.submit("SHXIMPORT");
  // Only the counts are compared; what follows the bracket is left open and shown if the check
  // fails.
  EXPECT_TRUE(w.window.statusText.starts_with("SHX imported: 2, existing: 0, rejected: 0 ["))
      << w.window.statusText;
  EXPECT_GT(w.window.renderer.sceneGeneration(), generation);
  EXPECT_TRUE(fs::exists(dir / "cache" / "catalog.tsv"));
  // The scan stays pending: a second import finds the fonts cached.
  w.submit("SHXIMPORT");
  EXPECT_TRUE(w.window.statusText.starts_with("SHX imported: 0, existing: 2, rejected: 0 ["))
      << w.window.statusText;
}

TEST_F(ShxResourceCommands, OnlyTheExactWordsAreTheCommands) {
  // A word that merely begins with SHXSCAN, and SHXIMPORT with anything after it, go on to the
  // command runtime, which does not know them.
  for (const std::string line : {"SHXSCANX", "SHXIMPORT now"}) {
    w.submit(line);
    EXPECT_FALSE(w.window.statusText.starts_with("CAD SHX discovered")) << line;
    EXPECT_FALSE(w.window.statusText.starts_with("Run SHXSCAN first")) << line;
  }
  // A later scan replaces the pending one.
  w.submit("SHXSCAN " + fonts.string());
  // The folder does not exist, which counts as an empty scan and not as an error. It still
  // replaces the two fonts found just before, so the import that follows has nothing to approve
  // and asks for a scan again.
  w.submit("SHXSCAN " + (dir / "nothing").string());
  EXPECT_EQ(w.window.statusText, "CAD SHX discovered: 0; rejected: 0. Type SHXIMPORT to approve.");
  w.submit("SHXIMPORT");
  EXPECT_EQ(w.window.statusText, "Run SHXSCAN first; no validated SHX files found");
}

}  // namespace
}  // namespace kv::ui
