// LIN linetype libraries read into the custom linetype registry: the text's rules, the unit
// scale, the limits and the file checks.
#include "text/linetypes/lin_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "text/linetypes/linetype_registry.h"

namespace kv {
namespace {

// The registry lives as long as the process, so every test registers names of its own.
std::vector<double> registeredPattern(const std::string& name) {
  const LinetypeDefinition* linetype = resolveLinetype(name);
  // A missing name becomes a value that no test expects, so a failed lookup shows as a mismatch.
  // It also stays distinct from the empty pattern of a continuous linetype.
  if (!linetype) return {-999.0};
  return {linetype->pattern.begin(), linetype->pattern.end()};
}

struct LinLoad {
  bool ok = false;
  LinLoadReport report;
  std::string error;
};

// Writes the text to a real file and loads that, because the automatic unit choice depends on the
// file name. What the load registers outlives the folder, so the definitions can still be resolved
// after this returns.
LinLoad loadLinText(const test::TempDir& dir, const std::string& fileName, const std::string& text,
                    LinUnits units = LinUnits::kAutomatic) {
  const std::filesystem::path path = dir / fileName;
  test::writeFileBytes(path, text);
  LinLoad load;
  // The preset text lets a test see that a successful load clears the error: it must come back as
  // "", not as this word.
  load.error = "untouched";
  load.ok = loadLinFile(path, &load.report, &load.error, units);
  return load;
}

TEST(LinFile, ByteOrderMarkAndCrLfReadLikePlainText) {
  test::TempDir dir;
  const LinLoad plain = loadLinText(dir, "plain.lin", "*LT_PLAIN,Plain one\nA,2,-1\n");
  // The three escaped bytes are the UTF-8 byte order mark. Left in place, they would keep the
  // first line from starting with the star that marks a header, and a carriage return left at the
  // line end would show up in the description.
  const LinLoad marked =
      loadLinText(dir, "marked.lin", "\xEF\xBB\xBF*LT_MARKED,Plain one\r\nA,2,-1\r\n");
  ASSERT_TRUE(plain.ok) << plain.error;
  ASSERT_TRUE(marked.ok) << marked.error;
  EXPECT_EQ(marked.error, "");
  EXPECT_EQ(marked.report.loaded, 1u);
  EXPECT_EQ(registeredPattern("LT_MARKED"), registeredPattern("LT_PLAIN"));
  EXPECT_EQ(resolveLinetype("LT_MARKED")->description, "Plain one");
  EXPECT_EQ(resolveLinetype("LT_MARKED")->name, "LT_MARKED");
}

TEST(LinFile, HeadersNamesDescriptionsAndContinuousPatterns) {
  test::TempDir dir;
  // Seven bytes plus 293 make a 300-byte name, which the loader cuts to 255 instead of refusing
  // the definition.
  const std::string longName = "LT_LONG" + std::string(293, 'N');
  const LinLoad load = loadLinText(dir, "headers.lin",
                                   "; comment\n\n"
                                   "*LT_NOCOMMA\nA,1,-1\n"
                                   "*" +
                                       longName +
                                       ", long\nA,1\n"
                                       "*LT_CONTINUOUS,solid\nA\n"
                                       "*LT_CASE, lower alignment \na,3,-3\n"
                                       "A,9,-9\n");
  ASSERT_TRUE(load.ok) << load.error;
  // The four headers are counted. The comment, the blank line and the second pattern line under
  // LT_CASE are not.
  EXPECT_EQ(load.report.definitionsSeen, 4u);
  EXPECT_EQ(load.report.loaded, 4u);
  EXPECT_EQ(resolveLinetype("LT_NOCOMMA")->description, "");
  // The lookup uses the cut name, the first 255 bytes, since that is the name the entry is
  // registered under.
  const LinetypeDefinition* cut = resolveLinetype(longName.substr(0, 255));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->name.size(), 255u);
  // An alignment letter with no numbers after it gives an empty pattern. A name that was not
  // registered would give -999 here, so this also proves the registration.
  EXPECT_TRUE(registeredPattern("LT_CONTINUOUS").empty());
  // The blanks on both sides of the description are trimmed, and the lower-case alignment letter
  // is accepted.
  EXPECT_EQ(resolveLinetype("LT_CASE")->description, "lower alignment");
  // Only the first pattern line after a header counts.
  EXPECT_EQ(registeredPattern("LT_CASE"), (std::vector<double>{3, -3}));
}

TEST(LinFile, BadDefinitionsAreSkippedWithTheirLineAndTheLoadGoesOn) {
  test::TempDir dir;
  // Builds 257 values, one more than the 256 that a pattern may hold.
  std::string tooMany = "A";
  for (int i = 0; i < 257; ++i)
    tooMany += ",1";
  const LinLoad load = loadLinText(dir, "bad.lin",
                                   "*LT_ALIGN_B\nB,1,-1\n"   // lines 1-2
                                   "*LT_HUGE\nA,1e10\n"      // 3-4
                                   "*LT_LETTERS\nA,12abc\n"  // 5-6
                                   "*LT_MANY\n" +
                                       tooMany +
                                       "\n"  // 7-8
                                       "*LT_GOOD_AFTER\nA,4,-2\n");
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(load.report.definitionsSeen, 5u);
  EXPECT_EQ(load.report.loaded, 1u);
  // The totals add up: five headers seen are one loaded and four skipped. A skipped definition
  // gives a warning and leaves the result of the load true.
  EXPECT_EQ(load.report.skipped, 4u);
  EXPECT_EQ(load.report.warnings,
            (std::vector<std::string>{"line 2: unsupported LIN alignment; expected A",
                                      "line 4: malformed or oversized numeric pattern",
                                      "line 6: malformed or oversized numeric pattern",
                                      "line 8: malformed or oversized numeric pattern"}));
  // A skipped definition leaves nothing behind in the registry, not even its name.
  EXPECT_EQ(resolveLinetype("LT_ALIGN_B"), nullptr);
  EXPECT_EQ(resolveLinetype("LT_MANY"), nullptr);
  EXPECT_EQ(registeredPattern("LT_GOOD_AFTER"), (std::vector<double>{4, -2}));
}

TEST(LinFile, ComplexElementsAreCountedAndDropped) {
  test::TempDir dir;
  // The bracketed element holds commas of its own, one of them inside quotes, yet it must count as
  // one field. The fields after A are then 1, -0.5, the element and -0.5.
  const LinLoad load =
      loadLinText(dir, "complex.lin", "*LT_COMPLEX,text\nA,1,-0.5,[\"X,Y\",STD,S=1],-0.5\n");
  ASSERT_TRUE(load.ok) << load.error;
  // Dropping the element leaves its neighbours as they are: the two gaps of -0.5 stay separate
  // values and are not merged into -1.
  EXPECT_EQ(registeredPattern("LT_COMPLEX"), (std::vector<double>{1, -0.5, -0.5}));
  EXPECT_EQ(load.report.complexSkipped, 1u);
  EXPECT_EQ(load.report.warnings,
            (std::vector<std::string>{
                "1 complex text/shape element(s) skipped; numeric dash pattern remains active"}));
}

TEST(LinFile, UnitsFollowTheFileNameOrTheCaller) {
  // Each case loads the value 0.5. Read as inches it is stored as 0.5 * 25.4 = 12.7, and read as
  // millimetres it stays 0.5. The first three cases leave the choice to the file name, where
  // letter case does not matter; the last two show that a unit given by the caller overrides the
  // name.
  const struct {
    const char* folder;
    const char* file;
    LinUnits units;
    double stored;
  } cases[] = {
      {"acad", "acad.lin", LinUnits::kAutomatic, 12.7},
      {"acadlt", "ACADLT.LIN", LinUnits::kAutomatic, 12.7},
      {"iso", "acadiso.lin", LinUnits::kAutomatic, 0.5},
      {"mm", "acad.lin", LinUnits::kMillimetres, 0.5},
      {"inch", "mine.lin", LinUnits::kInches, 12.7},
  };
  test::TempDir dir;
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::filesystem::create_directory(dir / c.folder);
    // A new name for each case keeps a pattern registered by an earlier case from answering the
    // lookup.
    const std::string name = "LT_UNITS_" + std::to_string(index++);
    const LinLoad load =
        loadLinText(dir, std::string(c.folder) + "/" + c.file, "*" + name + "\nA,0.5\n", c.units);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_DOUBLE_EQ(registeredPattern(name).at(0), c.stored);
    // The reported scale is the stored value over the written one: 12.7 / 0.5 = 25.4 for inches
    // and 0.5 / 0.5 = 1 for millimetres.
    EXPECT_DOUBLE_EQ(load.report.unitScale, c.stored / 0.5);
  }
}

TEST(LinFile, FailuresNameTheirReason) {
  test::TempDir dir;
  // The last line is a valid pattern, but with no header before it there is nothing to define, so
  // the file counts as empty.
  const LinLoad comments = loadLinText(dir, "comments.lin", ";only\n; notes\n\nA,1\n");
  EXPECT_FALSE(comments.ok);
  EXPECT_EQ(comments.error, "LIN file contained no loadable linetype definitions");

  // 5u << 20 is 5 MiB, above the limit of 4 MiB. The content is one long comment, so the size
  // message shows that the size is judged before the lack of definitions.
  const LinLoad large = loadLinText(dir, "large.lin", std::string(5u << 20, ';'));
  EXPECT_FALSE(large.ok);
  EXPECT_EQ(large.error, "LIN file exceeds 4 MiB safety limit");

  LinLoadReport report;
  std::string error;
  // Called directly because the helper would create the file. The report gets its path even though
  // the load fails at the first check.
  EXPECT_FALSE(loadLinFile(dir / "missing.lin", &report, &error, LinUnits::kAutomatic));
  EXPECT_EQ(error, "cannot stat LIN file");
  EXPECT_EQ(report.path, dir / "missing.lin");
}

// A pipe or a device at the path must neither block the window nor be read without end.
TEST(LinFile, PipesAndDevicesAreRefusedAtOnce) {
  test::TempDir dir;
  // Nothing opens the other end of the pipe, so a plain blocking open for reading would wait here
  // for good.
  ASSERT_EQ(::mkfifo((dir / "pipe.lin").c_str(), 0600), 0);
  for (const std::filesystem::path& path : {dir / "pipe.lin", std::filesystem::path("/dev/zero")}) {
    std::string error;
    // The report pointer may be null when the caller wants only the error.
    EXPECT_FALSE(loadLinFile(path, nullptr, &error, LinUnits::kAutomatic)) << path;
    // Both paths exist, so the message differs from the one for a missing file.
    EXPECT_EQ(error, "cannot open LIN file") << path;
  }
}

TEST(LinFile, TheDefinitionLimitKeepsWhatWasRegistered) {
  test::TempDir dir;
  std::string text;
  // The bound is inclusive, which makes 4097 definitions, numbered 0 to 4096: one more than the
  // limit.
  for (int i = 0; i <= 4096; ++i)
    text += "*LT_LIMIT_" + std::to_string(i) + "\nA,1,-1\n";
  const LinLoad load = loadLinText(dir, "limit.lin", text);
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(load.error, "LIN definition count exceeds safety limit");
  // The definition that breaks the limit is not counted. The load returns false, yet the 4096
  // entries before it stay registered and resolvable.
  EXPECT_EQ(load.report.definitionsSeen, 4096u);
  EXPECT_EQ(load.report.loaded, 4096u);
  EXPECT_NE(resolveLinetype("LT_LIMIT_4095"), nullptr);
  EXPECT_EQ(resolveLinetype("LT_LIMIT_4096"), nullptr);
}

TEST(LinFile, ASecondLoadReplacesEveryDefinition) {
  test::TempDir dir;
  const std::string text = "*LT_TWICE_A\nA,1\n*LT_TWICE_B\nA,2\n";
  const LinLoad first = loadLinText(dir, "twice.lin", text);
  const LinLoad second = loadLinText(dir, "twice.lin", text);
  ASSERT_TRUE(first.ok && second.ok);
  // Zero holds only while no other test in this program registers these two names.
  EXPECT_EQ(first.report.replaced, 0u);
  EXPECT_EQ(second.report.loaded, 2u);
  // A replaced definition counts as loaded too, so both totals are 2 for the same two entries.
  EXPECT_EQ(second.report.replaced, 2u);
}

TEST(LinFields, SplitOutsideQuotesAndBracketsAndTrim) {
  EXPECT_EQ(splitLinFields(" A , 1,[\"a,b\",S=1] ,, -2 "),
            (std::vector<std::string>{"A", "1", "[\"a,b\",S=1]", "", "-2"}));
  // Empty text gives one empty field, not an empty list, and a trailing comma adds an empty field
  // in the same way.
  EXPECT_EQ(splitLinFields(""), (std::vector<std::string>{""}));
  EXPECT_EQ(splitLinFields("A,"), (std::vector<std::string>{"A", ""}));
  // An unmatched closing bracket does not open a level below zero.
  EXPECT_EQ(splitLinFields("],1"), (std::vector<std::string>{"]", "1"}));
}

TEST(LinFields, NumbersAreWholeFiniteCLocaleValues) {
  EXPECT_EQ(parseLinNumber(" 0.5 "), std::optional<double>(0.5));
  EXPECT_EQ(parseLinNumber("-1e2"), std::optional<double>(-100.0));
  // 1e400 is well formed but overflows a double, and nan and inf are refused because the value
  // must be finite. In "1,5" the comma is never a decimal sign, whatever the locale.
  for (const char* text : {"", "  ", "12abc", "1,5", "nan", "inf", "1e400"})
    EXPECT_FALSE(parseLinNumber(text).has_value()) << text;
}

}  // namespace
}  // namespace kv
