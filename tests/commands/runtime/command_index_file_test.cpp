// The command index file: its CSV rules, the choice among candidate files, and where the
// process looks for one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "commands/runtime/command_index.h"
#include "platform/paths/executable_path.h"
#include "tests/commands/runtime/command_index_lookup.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Binary mode writes the byte-order mark and CRLF of the cases unchanged. The stream is a
// temporary, so it is flushed and closed at the end of the statement and the file is complete when
// the caller loads it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

using test::findEntry;

// Each case goes through load, so it covers both the reading of the rows and their merging with
// the built-in entries. Names and aliases come out upper-cased, as "ci|c2" giving CI and C2 shows,
// while group, label and description keep their case and blanks.
TEST(CommandIndexFile, ReadsRowsByTheCsvRules) {
  struct Case {
    const char* name;
    std::string text;
    const char* command;  // the entry checked in the loaded index
    std::vector<std::string> aliases;
    const char* group;
    const char* label;
    const char* description;
  };
  const Case cases[] = {
      {"byte-order mark, CRLF and header",
       "\xEF\xBB\xBF"
       "command,aliases,group,label,description\r\nline,l|ln,Draw,Line,Draws\r\n",
       "LINE",
       {"L", "LN"},
       "Draw",
       "Line",
       "Draws"},
      {"quoted fields with doubled quotes",
       "CIRCLE,\"ci|c2\",\"Draw, round\",\"The \"\"circle\"\"\",x\n",
       "CIRCLE",
       {"CI", "C2"},
       "Draw, round",
       "The \"circle\"",
       "x"},
      {"short rows, comments and empty lines are skipped",
       "# comment\n\nMOVE,m,G,L\nMOVE,mv,Edit,Move,Moves\n",
       "MOVE",
       {"MV"},
       "Edit",
       "Move",
       "Moves"},
      {"the first of repeated names wins",
       "COPY,A1,G1,L1,D1\ncopy,A2,G2,L2,D2\n",
       "COPY",
       {"A1"},
       "G1",
       "L1",
       "D1"},
      {"LINE without aliases", "LINE,,Draw,Line,Lines\n", "LINE", {}, "Draw", "Line", "Lines"},
      {"fields are not trimmed, empty aliases dropped, extra fields ignored",
       "TRIM, t||x ,  Edit ,Trim,Cuts,extra,more",
       "TRIM",
       {" T", "X "},
       "  Edit ",
       "Trim",
       "Cuts"},
      {"a trailing comma gives an empty last field",
       "ARC,,Draw,Arc,",
       "ARC",
       {},
       "Draw",
       "Arc",
       ""},
      {"a capitalised first line is a row, dropped as no command",
       "Command,aliases,group,label,description\nSCALE,,Edit,Scale,Scales\n",
       "SCALE",
       {},
       "Edit",
       "Scale",
       "Scales"},
      {"rows the file lacks are built in",
       "SCALE,,Edit,Scale,Scales\n",
       "LINE",
       {"L"},
       "Command",
       "LINE",
       "Kalvenor command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    writeFile(dir / "index.csv", c.text);
    const std::vector<std::filesystem::path> candidates{dir / "index.csv"};
    const std::vector<CommandIndexEntry> index = CommandIndex::load(candidates);
    // The size does not depend on the file: a row replaces the entry of its command, unknown names
    // are dropped and the remaining commands are filled in.
    EXPECT_EQ(index.size(), 173u);
    // Catches a header line taken for a command, in lower case or capitalised.
    EXPECT_EQ(findEntry(index, "COMMAND"), nullptr);
    const CommandIndexEntry* entry = findEntry(index, c.command);
    // The checks below dereference the entry, so a missing one must end the test.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->aliases, c.aliases);
    EXPECT_EQ(entry->group, c.group);
    EXPECT_EQ(entry->label, c.label);
    EXPECT_EQ(entry->description, c.description);
  }
}

TEST(CommandIndexFile, FirstFileWithARowWins) {
  test::TempDir dir;
  writeFile(dir / "unknown.csv", "NOSUCHCOMMAND,a,b,c,d\n");
  writeFile(dir / "short.csv", "LINE,L,G\n# nothing usable\n");
  writeFile(dir / "good.csv", "LINE,,Mine,Line,Mine\n");
  // The padding alone is as long as the limit, so the row before it makes the file too large. The
  // row itself is well formed: if the size were not checked, LINE would get the group Huge,
  // because this file is listed before good.csv.
  writeFile(dir / "huge.csv",
            "LINE,,Huge,Line,Huge\n" + std::string(kMaxCommandIndexFileBytes, '#'));
  const std::filesystem::path missing = dir / "missing.csv";

  // Only unknown names: the file still wins, and the result is the built-in index.
  std::vector<std::filesystem::path> candidates{missing, dir / "unknown.csv", dir / "good.csv"};
  // A complete row of five fields is enough to settle the choice, even though its name is dropped
  // afterwards. Files are not combined: had good.csv been read as well, LINE would have the group
  // Mine.
  EXPECT_EQ(CommandIndex::load(candidates), CommandIndex::builtIn());

  // Unreadable, rowless and oversized files are passed over.
  candidates = {missing, dir / "short.csv", dir / "huge.csv", dir / "good.csv"};
  // The LINE row of short.csv has three fields and does not count as a row, so the search goes on.
  // The result can be dereferenced directly because LINE is in the index whatever the files hold.
  EXPECT_EQ(findEntry(CommandIndex::load(candidates), "LINE")->group, "Mine");
  candidates = {missing, dir / "short.csv"};
  EXPECT_EQ(CommandIndex::load(candidates), CommandIndex::builtIn());
}

TEST(CommandIndexFile, SizeLimitKeepsAFileOfExactlyOneMebibyte) {
  test::TempDir dir;
  std::string text = "LINE,,Edge,Line,Edge\n";
  // The row takes 21 bytes and the padding fills the rest up to the limit. It forms a single
  // comment line, so the file still yields one entry.
  text.append(kMaxCommandIndexFileBytes - text.size(), '#');
  writeFile(dir / "full.csv", text);
  std::vector<CommandIndexEntry> entries;
  ASSERT_TRUE(CommandIndex::parseFile(dir / "full.csv", &entries));
  EXPECT_EQ(entries.size(), 1u);
  writeFile(dir / "over.csv", text + "#");
  // Emptied first, so that the last check shows that a refused file adds no entries.
  entries.clear();
  EXPECT_FALSE(CommandIndex::parseFile(dir / "over.csv", &entries));
  EXPECT_TRUE(entries.empty());
}

TEST(CommandIndexFile, CandidatesAreTheEnvironmentThenBesideTheProgram) {
  const char* configured = std::getenv("KALVENOR_COMMAND_INDEX");
  const std::vector<std::filesystem::path> paths = CommandIndex::candidatePaths();
  // A variable that is set but empty counts as not set. With a path in it the list has four
  // entries and the fixed ones start at index 1, otherwise three starting at 0.
  const std::size_t first = configured && *configured ? 1 : 0;
  ASSERT_EQ(paths.size(), first + 3);
  const std::filesystem::path program = executableDirectory();
  EXPECT_EQ(paths[first], program / "command_index.csv");
  EXPECT_EQ(paths[first + 1], program / "data" / "command_index.csv");
  EXPECT_TRUE(paths[first + 2].is_absolute());
  // This includes a path from the environment. A relative path would depend on the working folder
  // of the process.
  for (const std::filesystem::path& path : paths)
    EXPECT_TRUE(path.is_absolute()) << path;
}

// The process-wide index is loaded once, so each case runs in a fresh child process.
class CommandIndexProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this style the child runs the test program anew instead of going on from a fork, so an
    // index already loaded by an earlier test is not inherited. The flag has to be set before
    // EXPECT_EXIT is reached. The child passes through SetUp too and works in a folder of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A planted file in the working folder must never be read.
    writeFile(workDir_ / "command_index.csv", "CIRCLE,ZZ,Planted,Planted,Planted\n");
    writeFile(workDir_ / "data" / "command_index.csv", "CIRCLE,ZZ,Planted,Planted,Planted\n");
    // This name is not one of the fixed candidates, so the file is found only through the
    // environment variable.
    writeFile(workDir_ / "mine.csv", "LINE,,Mine,Line,Mine\n");
  }

  test::TempDir workDir_;
};

// Runs in the child and reports through the exit code: 0 when everything holds, otherwise a
// different number for each failed step, which tells from the test output where it stopped. The
// folder and the variable must be set before the first call of instance(), since later changes no
// longer affect the loaded index.
int checkIndexFromEnvironment(const std::filesystem::path& workDir) {
  if (chdir(workDir.c_str()) != 0) return 10;
  if (setenv("KALVENOR_COMMAND_INDEX", (workDir / "mine.csv").c_str(), 1) != 0) return 11;
  const std::vector<CommandIndexEntry>& index = CommandIndex::instance();
  const CommandIndexEntry* line = findEntry(index, "LINE");
  // The file's row replaces the whole entry: its empty alias field removes the built-in alias L
  // instead of leaving it in place.
  if (!line || line->group != "Mine" || !line->aliases.empty()) return 12;
  // CIRCLE is not in mine.csv, so it must come from the built-in entries; the group Planted would
  // mean that a file of the working folder was read.
  if (findEntry(index, "CIRCLE")->group != "Command") return 13;
  if (CommandIndex::resolve("L") != "LINE") return 14;  // through the alias table
  // ZZ is an alias in the planted files alone.
  if (!CommandIndex::resolve("ZZ").empty()) return 15;
  return 0;
}

int checkWorkingFolderIgnored(const std::filesystem::path& workDir) {
  if (chdir(workDir.c_str()) != 0) return 10;
  // The variable may be set where the tests are run, and the child inherits it. Without this step
  // a configured file could decide the result.
  if (unsetenv("KALVENOR_COMMAND_INDEX") != 0) return 11;
  if (CommandIndex::instance() != CommandIndex::builtIn()) return 12;
  if (!CommandIndex::resolve("ZZ").empty()) return 13;
  return 0;
}

TEST_F(CommandIndexProcess, EnvironmentFileWins) {
  // std::exit turns the returned number into the exit status of the child, which the predicate
  // compares with 0. The function is called in the child only, so the changes to folder and
  // environment do not reach the other tests.
  EXPECT_EXIT(std::exit(checkIndexFromEnvironment(workDir_.path())), ::testing::ExitedWithCode(0),
              "");
}

TEST_F(CommandIndexProcess, WorkingFolderIsNeverRead) {
  EXPECT_EXIT(std::exit(checkWorkingFolderIgnored(workDir_.path())), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
}  // namespace kv
