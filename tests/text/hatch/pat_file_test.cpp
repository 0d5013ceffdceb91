// PAT hatch pattern files: the text's rules and limits, the file checks and loading into the
// pattern library all or nothing.
#include "text/hatch/pat_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <numbers>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/fresh_process.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct PatParse {
  bool ok = false;
  std::map<std::string, HatchPatternDefinition> patterns;
  PatLoadStats stats;
};

// Starts from an empty map and zero counts, so the numbers belong to this text alone.
PatParse parsePat(const std::string& text) {
  PatParse parse;
  parse.ok = parsePatText(text, parse.patterns, parse.stats);
  return parse;
}

TEST(PatText, HeadersNameAndDescribePatterns) {
  const PatParse parse = parsePat(
      "; library\n"
      "0,0,0,0,1\n"  // before any header: ignored
      "* Brick-1 , Brick wall \n45, 0,0, 0,3.175\r\n"
      "*bare\n90,0,0,0,3.175\n");
  ASSERT_TRUE(parse.ok);
  EXPECT_EQ(parse.stats.loaded, 2u);
  EXPECT_EQ(parse.stats.rejected, 0u);
  // Names are stored trimmed and in upper case, and that is the key to look them up by.
  const HatchPatternDefinition& brick = parse.patterns.at("BRICK-1");
  EXPECT_EQ(brick.name, "BRICK-1");
  EXPECT_EQ(brick.description, "Brick wall");
  ASSERT_EQ(brick.families.size(), 1u);
  EXPECT_NEAR(brick.families[0].angle, std::numbers::pi / 4, 1e-15);
  // The file gives the offset relative to the line, the parser stores it in drawing axes. Turning
  // (0, 3.175) by 45 degrees gives (-3.175 sin 45, 3.175 cos 45) = (-2.245, 2.245); by 90 degrees,
  // below, (-3.175, 0).
  EXPECT_NEAR(brick.families[0].offset.x, -2.2450640, 1e-7);
  EXPECT_NEAR(brick.families[0].offset.y, 2.2450640, 1e-7);
  EXPECT_EQ(parse.patterns.at("BARE").description, "");
  EXPECT_NEAR(parse.patterns.at("BARE").families[0].offset.x, -3.175, 1e-12);
  EXPECT_NEAR(parse.patterns.at("BARE").families[0].offset.y, 0.0, 1e-12);
}

TEST(PatText, ABadNameOrFamilyLineRejectsOnlyItsPattern) {
  const struct {
    const char* name;
    std::string pattern;
  } rejected[] = {
      {"blank in name", "*TWO WORDS\n0,0,0,0,1\n"},
      {"hash in name", "*NO#\n0,0,0,0,1\n"},
      {"byte 128 in name", "*N\x80\n0,0,0,0,1\n"},
      {"name of 121 bytes", "*" + std::string(121, 'N') + "\n0,0,0,0,1\n"},
      {"four fields", "*P\n0,0,0,0\n"},
      {"seventy fields", "*P\n0,0,0,0,1" +
                             [] {
                               std::string dashes;
                               // 65 dashes after the five fixed fields make 70, one more than a
                               // line may have.
                               for (int i = 0; i < 65; ++i)
                                 dashes += ",1";
                               return dashes;
                             }() +
                             "\n"},
      {"empty field", "*P\n0,0,,0,1\n"},
      {"trailing comma", "*P\n0,0,0,0,1,\n"},
      {"too large", "*P\n0,1e13,0,0,1\n"},
      {"not a number", "*P\n0,NaN,0,0,1\n"},
      {"trailing letters", "*P\n0,12abc,0,0,1\n"},
      {"step along the lines", "*P\n0,0,0,5,0\n"},
      {"dashes of no length", "*P\n0,0,0,0,1,0,0\n"},
      {"no families", "*P\n"},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.name);
    // The valid pattern behind each bad one shows that reading picks up again at the next header
    // and that the text as a whole still succeeds.
    const PatParse parse = parsePat(c.pattern + "*GOOD\n0,0,0,0,1,2,-1\n");
    ASSERT_TRUE(parse.ok);
    EXPECT_EQ(parse.stats.rejected, 1u);
    EXPECT_EQ(parse.stats.loaded, 1u);
    EXPECT_EQ(parse.patterns.size(), 1u);
    EXPECT_TRUE(parse.patterns.contains("GOOD"));
  }
  // The sides of the limits that pass: 120-byte names and 64 dashes. The number of families is
  // not limited: real patterns have hundreds.
  std::string widest = "*" + std::string(120, 'N') + "\n";
  for (int i = 0; i < 232; ++i) {
    widest += "0,0,0,0,1";
    for (int d = 0; d < 64; ++d)
      widest += ",1";
    widest += "\n";
  }
  const PatParse widestParse = parsePat(widest);
  EXPECT_EQ(widestParse.stats.loaded, 1u);
  EXPECT_EQ(widestParse.patterns.begin()->second.families.size(), 232u);
}

TEST(PatText, ARedefinitionReplacesAndCountsTwice) {
  const PatParse parse = parsePat("*DUP,first\n0,0,0,0,1\n*dup,second\n90,0,0,0,2\n");
  ASSERT_TRUE(parse.ok);
  // Loaded counts definitions, not names: two were read although the map holds one. "dup" meets
  // "DUP" because names are compared in upper case.
  EXPECT_EQ(parse.stats.loaded, 2u);
  EXPECT_EQ(parse.stats.replaced, 1u);
  EXPECT_EQ(parse.patterns.at("DUP").description, "second");
}

TEST(PatText, LimitsFailTheWholeTextAndKeepNothing) {
  const std::string good = "*KEEP\n0,0,0,0,1\n";
  std::string manyLines = good;  // two lines, then comments up to 100001
  // The two lines of the good pattern and 99,999 comments make 100,001. Cutting the last two
  // bytes, one comment and its line break, gives the 100,000 that pass; the final line break does
  // not start another line.
  for (int line = 2; line < 100001; ++line)
    manyLines += ";\n";
  std::string manyHeaders;
  // The bound is inclusive, so this writes 4097 headers. At two lines each they stay far below the
  // line limit, and only the header limit can fail them.
  for (int i = 0; i <= 4096; ++i)
    manyHeaders += "*H" + std::to_string(i) + "\n0,0,0,0,1\n";
  // The carriage return counts towards a line's length and the line feed does not: ";" + 4094 +
  // "\r" is 4096 bytes.
  const struct {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"line of 4096 bytes", good + ";" + std::string(4094, 'x') + "\r\n", true},
      {"line of 4097 bytes", good + ";" + std::string(4095, 'x') + "\r\n", false},
      {"100000 lines", manyLines.substr(0, manyLines.size() - 2), true},
      {"100001 lines", manyLines, false},
      {"4097 headers", manyHeaders, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatParse parse;
    // An entry from before the call, which must outlive both outcomes: success adds to the map,
    // failure leaves it alone.
    parse.patterns["OLD"] = {"OLD", "", {}};
    parse.ok = parsePatText(c.text, parse.patterns, parse.stats);
    EXPECT_EQ(parse.ok, c.ok);
    EXPECT_EQ(parse.patterns.contains("KEEP"), c.ok);
    EXPECT_TRUE(parse.patterns.contains("OLD"));
    if (!c.ok) {
      EXPECT_EQ(parse.stats.loaded, 0u);
    }
  }
}

TEST(PatText, AByteOrderMarkHidesTheFirstHeader) {
  // The mark stands before the "*", so the line is not seen as a header. It and its family line
  // are passed over like other lines ahead of the first header.
  const PatParse parse = parsePat("\xEF\xBB\xBF*FIRST\n0,0,0,0,1\n*SECOND\n0,0,0,0,1\n");
  ASSERT_TRUE(parse.ok);
  EXPECT_FALSE(parse.patterns.contains("FIRST"));
  EXPECT_TRUE(parse.patterns.contains("SECOND"));
}

// Every case loads names of its own: the library lives as long as the process.
struct PatFileLoad {
  bool ok = false;
  PatLoadStats stats;
  std::string error;
};

// Loads into the library shared by the whole process, so what one test loads is still there for
// the next.
PatFileLoad loadPat(const fs::path& path) {
  PatFileLoad load;
  load.ok = HatchPatternLibrary::instance().loadPatFile(path, &load.stats, &load.error);
  return load;
}

TEST(PatFile, FailuresNameTheirReasonAndLeaveTheLibraryAsItWas) {
  test::TempDir dir;
  // Comment lines of 4000 bytes fill the file without reaching the line limits.
  std::string exactly4MiB = "*PATFILE_4MIB\n0,0,0,0,1\n";
  // Each round adds exactly 4000 bytes and only while more than that is left, so the unsigned
  // difference cannot wrap. The rest, at most 4000 bytes, goes into one last comment line below
  // the 4096-byte limit.
  while (kMaxPatFileBytes - exactly4MiB.size() > 4000)
    exactly4MiB += ";" + std::string(3998, 'x') + "\n";
  exactly4MiB += std::string(kMaxPatFileBytes - exactly4MiB.size(), ';');
  ASSERT_EQ(exactly4MiB.size(), kMaxPatFileBytes);
  test::writeFileBytes(dir / "exact.pat", exactly4MiB);
  // One byte over the limit, and otherwise the content that loads.
  test::writeFileBytes(dir / "over.pat", exactly4MiB + "\n");
  test::writeFileBytes(dir / "long.pat",
                       "*PATFILE_LONGLINE\n0,0,0,0,1\n;" + std::string(4096, 'x') + "\n");
  // Family lines without a header are ignored, not rejected: the text is valid but yields no
  // pattern, which has an error of its own.
  test::writeFileBytes(dir / "families.pat", "0,0,0,0,1\n45,0,0,0,1\n");
  // The link leads to a file that loads, so its refusal can only come from being a link.
  fs::create_symlink(dir / "exact.pat", dir / "link.pat");
  fs::create_directory(dir / "folder.pat");
  // An ordinary open of a pipe for reading waits for a writer, and none comes here. The file's
  // type has to be checked before such an open, or the test would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe.pat").c_str(), 0600), 0);

  const PatFileLoad exact = loadPat(dir / "exact.pat");
  EXPECT_TRUE(exact.ok) << exact.error;
  EXPECT_EQ(exact.stats.loaded, 1u);
  const struct {
    const char* file;
    const char* error;
  } failures[] = {
      {"over.pat", "PAT file exceeds 4 MiB or is unreadable"},
      {"long.pat", "Invalid or oversized PAT text"},
      {"families.pat", "PAT has no valid line patterns"},
      {"link.pat", "PAT file must be a regular, non-symlink file"},
      {"folder.pat", "PAT file must be a regular, non-symlink file"},
      {"pipe.pat", "PAT file must be a regular, non-symlink file"},
      {"missing.pat", "PAT file must be a regular, non-symlink file"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.file);
    const PatFileLoad load = loadPat(dir / c.file);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.error, c.error);
  }
  // The pattern ahead of the overlong line was well formed, yet it did not reach the library.
  EXPECT_FALSE(HatchPatternLibrary::instance().find("PATFILE_LONGLINE").has_value());
}

TEST(PatFile, ReplacementsCountTheLibrarysNamesToo) {
  test::TempDir dir;
  test::writeFileBytes(dir / "a.pat",
                       "*PATFILE_REPL,one\n0,0,0,0,1\n*PATFILE_REPL,two\n0,0,0,0,2\n");
  const PatFileLoad first = loadPat(dir / "a.pat");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.stats.loaded, 2u);
  EXPECT_EQ(first.stats.replaced, 1u);
  const PatFileLoad second = loadPat(dir / "a.pat");
  // The first load replaced one name within the file itself. Now the library already holds the
  // name, so both definitions count as replacements.
  EXPECT_EQ(second.stats.replaced, 2u);
  EXPECT_EQ(HatchPatternLibrary::instance().find("patfile_repl")->description, "two");
}

TEST(PatFile, AFolderLoadsItsPatFilesInNameOrder) {
  test::TempDir dir;
  test::writeFileBytes(dir / "a.pat", "*PATDIR_SHARED,from a\n0,0,0,0,1\n*PATDIR_A\n0,0,0,0,1\n");
  // The extension matches in any letter case. Coming after a.pat, this file has the last word on
  // the shared name.
  test::writeFileBytes(dir / "b.PAT", "*PATDIR_SHARED,from b\n0,0,0,0,1\n");
  test::writeFileBytes(dir / "c.pat", "no patterns\n");
  test::writeFileBytes(dir / "d.txt", "*PATDIR_TXT\n0,0,0,0,1\n");
  fs::create_directory(dir / "other");
  test::writeFileBytes(dir / "other" / "e.pat", "*PATDIR_LINKED\n0,0,0,0,1\n");
  fs::create_symlink(dir / "other" / "e.pat", dir / "e.pat");
  HatchPatternLibrary& library = HatchPatternLibrary::instance();
  // Counts definitions: two from a.pat and one from b.PAT, the shared name twice. The file without
  // patterns adds nothing and does not stop the rest; the link and the subfolder are passed over.
  EXPECT_EQ(library.loadPatFolder(dir.path()), 3u);
  EXPECT_EQ(library.find("PATDIR_SHARED")->description, "from b");
  EXPECT_TRUE(library.find("PATDIR_A").has_value());
  EXPECT_FALSE(library.find("PATDIR_TXT").has_value());
  EXPECT_FALSE(library.find("PATDIR_LINKED").has_value());
  // A path that is a file or does not exist loads nothing and gives 0.
  EXPECT_EQ(library.loadPatFolder(dir / "a.pat"), 0u);
  EXPECT_EQ(library.loadPatFolder(dir / "missing"), 0u);
}

TEST(PatLibraryInChild, ListsAnsi31AloneThenOnceBeforeLoadedNames) {
  KV_ONLY_IN_FRESH_PROCESS();
  HatchPatternLibrary& library = HatchPatternLibrary::instance();
  // The exact list holds only while nothing has been loaded, which other tests in the same process
  // would break.
  EXPECT_EQ(library.listNames(), (std::vector<std::string>{"ANSI31"}));
  test::TempDir dir;
  test::writeFileBytes(dir / "lib.pat", "*ANSI31\n0,0,0,0,1\n*OTHER\n0,0,0,0,1\n");
  ASSERT_TRUE(library.loadPatFile(dir / "lib.pat"));
  EXPECT_EQ(library.listNames(), (std::vector<std::string>{"ANSI31", "OTHER"}));
}

TEST(PatLibrary, ListsAnsi31AloneThenOnceBeforeLoadedNames) {
  // The filter selects the suite above by name, so renaming that suite means changing this text
  // too.
  EXPECT_PASSES_IN_FRESH_PROCESS("PatLibraryInChild.*");
}

}  // namespace
}  // namespace kv
