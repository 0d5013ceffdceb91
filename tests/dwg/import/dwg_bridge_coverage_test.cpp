// The bridge's coverage file: counts, the diagnostic lines read when entities were omitted,
// their number and their cut at a UTF-8 boundary.
#include "dwg/import/dwg_bridge_coverage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kv {
namespace {

// Reads the text through the parser, checks its return value against expectRead and prints the
// text on a mismatch. The coverage comes back even after a refusal.
DwgBridgeCoverage read(const std::string& text, bool expectRead = true) {
  std::istringstream in(text);
  DwgBridgeCoverage coverage;
  EXPECT_EQ(readDwgBridgeCoverage(in, coverage), expectRead) << text;
  return coverage;
}

TEST(DwgBridgeCoverage, ReadsTheCountsAndDiagnosticsOnlyWhenEntitiesWereOmitted) {
  // Words after the second number, the blank line and the carriage return must all be dropped,
  // which leaves A and B.
  const DwgBridgeCoverage partial = read("100 97 trailing words\nA\n\nB\r\n");
  EXPECT_EQ(partial.total, 100u);
  EXPECT_EQ(partial.normalized, 97u);
  EXPECT_EQ(partial.diagnostics, (std::vector<std::string>{"A", "B"}));
  // A normalized count equal to or above the total means nothing was omitted, so line A is not
  // kept.
  EXPECT_TRUE(read("97 100\nA\n").diagnostics.empty());
  EXPECT_TRUE(read("5\t5\nA\n").diagnostics.empty());
}

TEST(DwgBridgeCoverage, RefusesAFirstLineWithoutTwoNumbers) {
  for (const char* text : {"", "100\n", "x 1\n", "-1 2\n", "100 x\n", "1,5 2\n"})
    read(text, false);
}

TEST(DwgBridgeCoverage, KeepsAtMostThirtyTwoLinesOf450BytesOfWholeCharacters) {
  std::string text = "40 0\n";
  // The two-byte character fills bytes 450 and 451, so a cut at 450 would split it and must fall
  // back to 449.
  for (int i = 0; i < 40; ++i)
    text += std::string(449, 'a') + "\xC3\xA9" + "tail\n";
  const DwgBridgeCoverage coverage = read(text);
  ASSERT_EQ(coverage.diagnostics.size(), kMaxCoverageDiagnostics);
  for (const std::string& line : coverage.diagnostics)
    EXPECT_EQ(line, std::string(449, 'a'));
  EXPECT_EQ(cutUtf8("ab\xC3\xA9", 4), "ab\xC3\xA9");
  EXPECT_EQ(cutUtf8("ab\xC3\xA9", 3), "ab");
  EXPECT_EQ(cutUtf8("abc", 0), "");
  // A found fault: a line of stray continuation bytes was cut to nothing.
  EXPECT_EQ(cutUtf8(std::string(500, '\xB1'), 450).size(), 447u);
}

TEST(DwgBridgeCoverage, AVeryLongLineIsReadBounded) {
  // With 2 against 1 an entity counts as omitted, so lines are read. The rest of the long line
  // must be skipped, or it would take the place of "next".
  const std::string text = "2 1\n" + std::string(kCoverageLineReadLimit * 3, 'x') + "\nnext\n";
  const DwgBridgeCoverage coverage = read(text);
  ASSERT_EQ(coverage.diagnostics.size(), 2u);
  EXPECT_EQ(coverage.diagnostics[0].size(), kMaxCoverageLineBytes);
  EXPECT_EQ(coverage.diagnostics[1], "next");
}

}  // namespace
}  // namespace kv
