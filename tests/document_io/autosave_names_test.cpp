// Autosave names and markers: safe base names cut at whole code points, key folders, marker
// text, and the test that a file is still the autosave its marker was written for.
#include "document_io/autosave/autosave_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "document_io/autosave/autosave_marker.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// The length limit is 100 UTF-16 units, not bytes or code points, so 120 two-byte characters are
// cut to 100 characters, which is 200 bytes.
TEST(AutosaveNames, BaseNamesAreSafeAndCutAtWholeCodePoints) {
  const std::string smiley = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  // With 99 units used, a pair would end at 101 and is dropped whole. After 98 units it ends at
  // exactly 100 and stays.
  const std::string ninetyNine(99, 'a');
  struct Case {
    const char* name;
    std::string path;
    std::string display;
    std::string expected;
  };
  // Malformed input is replaced byte by byte: in a, FF, C3, ( the FF and the C3 without its
  // continuation byte become one underscore each, while the bracket is kept. The overlong and
  // surrogate forms are five bytes and give five underscores.
  const Case cases[] = {
      {"display name without drawing suffix", "", "plan.dwg", "plan"},
      {"only the first suffix goes", "", "plan.pdf.dxf", "plan.pdf"},
      {"upper-case suffix stays", "", "plan.DWG", "plan.DWG"},
      {"stem of the path wins", "/d/site.kvbin", "other", "site"},
      {"dot dot", "", "..", "Untitled"},
      {"dot", "", ".", "Untitled"},
      {"empty", "", "", "Untitled"},
      {"suffix only", "", ".dwg", "Untitled"},
      {"forbidden characters", "", "a:b*c?d\"e<f>g|h\\i\tj", "a_b_c_d_e_f_g_h_i_j"},
      {"bytes that are not UTF-8", "", "a\xFF\xC3(b", "a__(b"},
      {"overlong and surrogate forms", "", "\xC0\xAF\xED\xA0\x80", "_____"},
      {"pair that does not fit is dropped", "", ninetyNine + smiley, ninetyNine},
      {"pair that fits is kept", "", std::string(98, 'a') + smiley, std::string(98, 'a') + smiley},
      {"cut at 100 units", "", std::string(150, 'b'), std::string(100, 'b')},
      {"two-byte characters count once", "", repeated("\xC3\xA9", 120), repeated("\xC3\xA9", 100)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(autosaveBaseName(c.path, c.display), c.expected) << c.name;
}

TEST(AutosaveNames, AutoBackupFolderFollowsTheUserDataFolderElseAPrivateTemporaryOne) {
  const std::string uid = std::to_string(::geteuid());
  struct Case {
    const char* dataHome;
    const char* home;
    std::string expected;
  };
  // The rows go down the order of preference: XDG_DATA_HOME wins over HOME, and with neither the
  // folder lies under TMPDIR, where the user id in the name keeps users apart.
  const Case cases[] = {
      {"/data", "/home/u", "/data/kalvenor/AutoBackup"},
      {nullptr, "/home/u", "/home/u/.local/share/kalvenor/AutoBackup"},
      {nullptr, nullptr, "/scratch/kalvenor-" + uid + "/autobackup"},
  };
  for (const Case& c : cases) {
    ScopedVariable tmpdir("TMPDIR", "/scratch");
    ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(autoBackupDirectory(), std::filesystem::path(c.expected));
  }

  // Under the shared temporary folder the per-user level must be this user's, never a link.
  TempDir dir;
  const auto planted = dir / ("kalvenor-" + uid);
  std::filesystem::create_directory(dir / "decoy");
  std::filesystem::create_directory_symlink(dir / "decoy", planted);
  // The link sits at the per-user level, one above the folder asked for, so checking the last
  // level alone would miss it. The empty decoy shows that nothing was created through the link
  // before the refusal.
  EXPECT_FALSE(ensureAutoBackupFolder(planted / "autobackup"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "decoy"));
  // None of these three levels exists yet, so the call has to make the parents as well. The mode
  // is checked on the last one.
  const auto fresh = dir / "made" / "kalvenor" / "AutoBackup";
  ASSERT_TRUE(ensureAutoBackupFolder(fresh));
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(AutosaveNames, KeyFoldersAndFileNames) {
  // Without a path the key is built from the two numbers. With a path they do not appear, and the
  // path is normalized first, so different spellings of one location share a folder.
  EXPECT_EQ(autosaveKeyText("", 1700000000, 3), "session_1700000000_3");
  EXPECT_EQ(autosaveKeyText("/d/x/../Plan.kvbin", 1, 1), "/d/Plan.kvbin");
  // FNV-1a of the empty text and of "a", leading zeros kept.
  EXPECT_EQ(autosaveKeyFolderName(""), "cbf29ce484222325");
  EXPECT_EQ(autosaveKeyFolderName("a"), "af63dc4c8601ec8c");
  // Letter case is kept in the key, so two drawings whose paths differ in case alone do not share
  // autosaves.
  EXPECT_NE(autosaveKeyFolderName("/d/plan.kvbin"), autosaveKeyFolderName("/d/Plan.kvbin"));

  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // The stamp is local time down to the minute, which is why the zone is set to UTC above.
  // 1706709900 is 14:05 on 31 January 2024.
  EXPECT_EQ(autosaveFileName("plan", 1706709900), "plan_202401311405.kvbin");
  // UTF-16 order differs from byte order here: U+1F600 starts with the surrogate D83D, which sorts
  // before FFFD, though its first UTF-8 byte F0 is above EF.
  EXPECT_TRUE(utf16Less("a\xEF\xBF\xBD", "a\xF0\x9F\x98\x80") == false);  // U+FFFD after a pair
  EXPECT_TRUE(utf16Less("a", "b"));
}

// Fields may be split by any of the blanks shown, and text after the second number is ignored. The
// tag is case-sensitive, signs and stray letters are refused, and twenty nines do not fit in 64
// bits.
TEST(AutosaveMarker, ParsesOnlyTheMarkerForm) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t seconds;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"KVAB1 1706709900 1234\n", true, 1706709900, 1234},
      {"  KVAB1\t5\n6  ", true, 5, 6},
      {"KVAB1 5 6 trailing", true, 5, 6},
      {"KVAB2 5 6\n", false, 0, 0},
      {"kvab1 5 6\n", false, 0, 0},
      {"KVAB1 -5 6\n", false, 0, 0},
      {"KVAB1 5\n", false, 0, 0},
      {"KVAB1 5x 6\n", false, 0, 0},
      {"KVAB1 99999999999999999999 6\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    AutosaveMarker marker;
    ASSERT_EQ(parseAutosaveMarker(c.text, marker), c.ok) << c.text;
    // What a refused text leaves in the marker is not checked, so callers should not rely on it.
    if (!c.ok) continue;
    EXPECT_EQ(marker.seconds, c.seconds);
    EXPECT_EQ(marker.size, c.size);
  }
  EXPECT_EQ(formatAutosaveMarker({17, 42}), "KVAB1 17 42\n");
  EXPECT_EQ(autosaveMarkerPath("/b/plan_1.kvbin"), "/b/plan_1.kvbin.kvauto");
}

TEST(AutosaveMarker, CurrentOnlyWhileTheMarkerNamesTheFileInsideTheFolder) {
  TempDir dir;
  const auto folder = dir / "AutoBackup";
  std::filesystem::create_directories(folder / "k");
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before its size is looked at.
  const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  const auto file = folder / "k" / "plan_1.kvbin";
  write(file, "12345");
  // The marker holds seconds 9 and size 5, the length of the text just written. The time need not
  // match the file's own, since 9 is accepted for a file written now.
  ASSERT_TRUE(writeAutosaveMarker(autosaveMarkerPath(file), {9, 5}));
  struct stat info {};
  ASSERT_EQ(::stat(autosaveMarkerPath(file).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(isAutosaveCurrent(file, folder));
  // The dots lead back into the folder, so the path still counts as inside it.
  EXPECT_TRUE(isAutosaveCurrent(folder / "k" / ".." / "k" / "plan_1.kvbin", folder));
  EXPECT_FALSE(isAutosaveCurrent(file, dir / "elsewhere"));

  // Six bytes against a marked size of 5 end the match, and a marker with size 6 restores it.
  write(file, "123456");
  EXPECT_FALSE(isAutosaveCurrent(file, folder));
  write(autosaveMarkerPath(file), "KVAB1 9 6\n");
  EXPECT_TRUE(isAutosaveCurrent(file, folder));
  write(autosaveMarkerPath(file), "KVAB0 9 6\n");
  EXPECT_FALSE(isAutosaveCurrent(file, folder));

  // A marker or file that is a link does not count, and a link is never written through.
  const auto target = dir / "target";
  // The target holds text that would match the file, so the refusal below can come from nothing
  // but the link.
  write(target, "KVAB1 9 6\n");
  std::filesystem::remove(autosaveMarkerPath(file));
  std::filesystem::create_symlink(target, autosaveMarkerPath(file));
  EXPECT_FALSE(isAutosaveCurrent(file, folder));
  EXPECT_FALSE(writeAutosaveMarker(autosaveMarkerPath(file), {1, 1}));
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "KVAB1 9 6\n");

  // The link and its target have the same one byte and markers that both say size 1. The first is
  // accepted and the second is not, so being a link is what decides.
  const auto other = folder / "k" / "other.kvbin";
  write(other, "x");
  write(autosaveMarkerPath(other), "KVAB1 1 1\n");
  const auto linked = folder / "k" / "linked.kvbin";
  std::filesystem::create_symlink(other, linked);
  write(autosaveMarkerPath(linked), "KVAB1 1 1\n");
  EXPECT_TRUE(isAutosaveCurrent(other, folder));
  EXPECT_FALSE(isAutosaveCurrent(linked, folder));
  // The marker matches this file too, so it is the extension that rules it out.
  const auto wrongType = folder / "k" / "other.kvbak";
  write(wrongType, "x");
  write(autosaveMarkerPath(wrongType), "KVAB1 1 1\n");
  EXPECT_FALSE(isAutosaveCurrent(wrongType, folder));
}

}  // namespace
}  // namespace kv::test
