// The heartbeat patterns, the phase progress, the failure summary and the error log's first line.
#include "dwg/convert/bridge_heartbeat.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// A pattern is matched to the letter, with nothing else parsed, so a broken file still yields what
// can be read. A phase that is missing, unclosed or preceded by a space falls back to "startup",
// and a figure that is missing or negative reads as 0.
TEST(BridgeHeartbeat, ReadsOnlyTheExactPatterns) {
  test::TempDir dir;
  struct Case {
    std::string text;
    std::string phase;
    std::uint64_t workingSet;
    std::uint64_t privateBytes;
    std::uint64_t gcHeap;
  };
  // A space is allowed before a number but not before the phase. The phase ends at the first
  // quote, even an escaped one, and the first of two phases wins. Digits stop at the decimal
  // point, so 1.5 gives 1, and a figure past 64 bits wraps: 18446744073709551617 is 2^64 + 1 and
  // gives 1.
  const Case cases[] = {
      {R"({"phase":"decode","workingSet":12,"privateBytes":34,"gcHeap":56})", "decode", 12, 34, 56},
      {R"({"workingSet":7})", "startup", 7, 0, 0},
      {R"({"phase":"open)", "startup", 0, 0, 0},
      {R"({"phase": "open","workingSet": 9})", "startup", 9, 0, 0},
      {R"({"phase":"a\"b","privateBytes":-5,"gcHeap":1.5})", "a\\", 0, 0, 1},
      {R"({"phase":"x","phase":"y","workingSet":18446744073709551617})", "x", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::writeFileBytes(dir / "hb", c.text);
    const BridgeHeartbeatSnapshot snapshot = readBridgeHeartbeat(dir / "hb");
    EXPECT_EQ(snapshot.phase, c.phase);
    EXPECT_EQ(snapshot.workingSetBytes, c.workingSet);
    EXPECT_EQ(snapshot.privateBytes, c.privateBytes);
    EXPECT_EQ(snapshot.gcHeapBytes, c.gcHeap);
  }
  EXPECT_EQ(readBridgeHeartbeat(dir / "missing").phase, "startup");
}

TEST(BridgeHeartbeat, SummaryLeavesOutZeroFiguresAndPutsTheUnitRightAfterTheNumber) {
  test::TempDir dir;
  test::writeFileBytes(dir / "hb", R"({"phase":"decode","workingSet":1073741824,"privateBytes":-3,)"
                                   R"("gcHeap":3221225472})");
  // The figures are 1 and 3 times 2^30 bytes. The private bytes of -3 read as 0, so that field
  // drops out like an absent one.
  EXPECT_EQ(summarizeBridgeHeartbeat(dir / "hb"),
            "; last_phase=decode; working_set=1.00GiB; gc_heap=3.00GiB");
  EXPECT_EQ(summarizeBridgeHeartbeat(dir / "missing"), "; last_phase=startup");
}

TEST(BridgeHeartbeat, PhaseTextsAndFractions) {
  struct Case {
    const char* phase;
    double seconds;
    const char* text;
    double fraction;
  };
  // A finished phase ignores the seconds: "complete" is 0.315 at 0 and at 100000. Names are
  // case-sensitive, so "Open" is unknown; an unknown phase shows its own name, starts at the 0.025
  // of "startup" and still grows with time, to 0.145 after 6000 seconds.
  const Case cases[] = {
      {"open", 300, "Reading DWG object graph", 0.085},
      {"complete", 0, "DWG bridge complete", 0.315},
      {"complete", 100000, "DWG bridge complete", 0.315},
      {"decode_complete", 1200, "DWG object graph decoded", 0.16},
      {"startup", 0, "Starting DWG bridge", 0.025},
      {"staging_write", 10, "Writing DWG staging cache", 0.3},
      {"Open", 0, "Open", 0.025},
      {"mystery", 6000, "mystery", 0.145},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    EXPECT_EQ(bridgePhaseText(c.phase), c.text);
    EXPECT_NEAR(bridgePhaseProgress(c.phase, c.seconds), c.fraction, 1e-12);
  }
}

TEST(BridgeHeartbeat, ProgressTextNamesPhaseSecondsWorkingSetAndLabel) {
  BridgeHeartbeatSnapshot snapshot;
  snapshot.phase = "decode";
  // Seconds are cut, not rounded, and a zero working set or an empty label leaves no separator
  // behind.
  EXPECT_EQ(bridgeProgressText(snapshot, 12.9, ""), "Reading DWG object graph \u00b7 12s");
  snapshot.workingSetBytes = 3ull << 29;  // 1.5 GiB
  EXPECT_EQ(bridgeProgressText(snapshot, 0.5, "safe retry"),
            "Reading DWG object graph \u00b7 0s \u00b7 1.5 GiB \u00b7 safe retry");
}

TEST(BridgeHeartbeat, ErrorLogFirstLineIsCutAtSixHundredBytesOnACharacterBoundary) {
  test::TempDir dir;
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  std::string longEuros;
  for (int i = 0; i < 300; ++i)
    longEuros += euro;
  struct Case {
    std::string text;
    std::optional<std::string> line;
  };
  // An empty file has no line at all, while a file that begins with a line break has an empty one.
  // The carriage return is not part of the line. In the euro case 2 + 199 * 3 is 599 bytes, and
  // one more sign would make 602.
  const Case cases[] = {
      {std::string(1000, 'a'), std::string(600, 'a')},
      {"\nsecond line", std::string()},
      {"boom\r\nmore", std::string("boom")},
      {std::string(599, 'b') + "\n", std::string(599, 'b')},
      // 600 bytes would end inside the 200th euro sign: the cut keeps 199 whole ones.
      {"ab" + longEuros, "ab" + longEuros.substr(0, 199 * 3)},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 10));
    test::writeFileBytes(dir / "log", c.text);
    EXPECT_EQ(readErrorLogFirstLine(dir / "log"), c.line);
  }
  EXPECT_EQ(readErrorLogFirstLine(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace kv
