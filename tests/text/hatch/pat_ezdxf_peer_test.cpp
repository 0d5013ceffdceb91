// The PAT reader against ezdxf's pattern parser on a generated library: every pattern both
// accept has the same families (angle, base, offset and dashes).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/parse_double.h"
#include "platform/process/restricted_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"
#include "text/hatch/pat_text.h"

namespace kv {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
// The exit code by which the script reports that ezdxf is missing, which skips the test where any
// other nonzero code fails it.
constexpr int kNoEzdxfExitCode = 3;

// Values with at most four decimals, so both readers see the same doubles.
std::string patValue(std::mt19937& random, int low, int high) {
  // Drawing whole ten-thousandths bounds the decimals: 12345 becomes 1.2345. The stream writes six
  // significant digits, so 123.4567 comes out as 123.457; both readers get that same text.
  const int tenThousandths = std::uniform_int_distribution<int>(low * 10000, high * 10000)(random);
  std::ostringstream text;
  text << tenThousandths / 10000.0;
  return text.str();
}

// Patterns of one to four families with up to six dashes; a few have a step along their lines,
// which only ezdxf accepts.
std::string generatedLibrary(int patterns) {
  // The fixed seed makes each run of a build test the same library, so a mismatch can be repeated.
  std::mt19937 random(20261218);
  std::string text = ";; generated\n";
  for (int p = 0; p < patterns; ++p) {
    text += "*PEER_" + std::to_string(p) + ", generated pattern " + std::to_string(p) + "\n";
    const int families = std::uniform_int_distribution<int>(1, 4)(random);
    for (int f = 0; f < families; ++f) {
      // A family line is angle, base x and y, then the offset along and across the lines. Every
      // 17th pattern from number 5 has 0 across, a step along the lines; the others have at least
      // 1 and so a real spacing.
      text += patValue(random, -360, 360) + ", " + patValue(random, -50, 50) + "," +
              patValue(random, -50, 50) + ", " + patValue(random, -20, 20) + "," +
              (p % 17 == 5 ? std::string("0") : patValue(random, 1, 20));
      const int dashes = std::uniform_int_distribution<int>(0, 6)(random);
      for (int d = 0; d < dashes; ++d)
        text += "," + patValue(random, -5, 5);
      text += "\n";
    }
  }
  return text;
}

struct PeerFamily {
  std::vector<double> values;  // angle in degrees, base, offset, dashes
};

// Each line is one family: the pattern's name, then its numbers. Lines with the same name gather
// in their order, which the comparison by index relies on. A field that is no number becomes NaN,
// which fails any EXPECT_NEAR.
std::map<std::string, std::vector<PeerFamily>> readPeerOutput(const std::string& text) {
  std::map<std::string, std::vector<PeerFamily>> peer;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    PeerFamily family;
    for (std::string field; fields >> field;)
      family.values.push_back(parseDouble(field).value_or(NAN));
    peer[name].push_back(family);
  }
  return peer;
}

TEST(PatEzdxfPeer, SameFamiliesForEveryPatternBothAccept) {
  if (!std::filesystem::exists(kPython)) KV_SKIP_WITHOUT_PEER() << "no " << kPython;
  test::TempDir dir;
  const std::string library = generatedLibrary(200);
  test::writeFileBytes(dir / "peer.pat", library);
  platform::RestrictedProcess process;
  ASSERT_TRUE(
      platform::launchRestrictedProcess(process,
                                        {kPython, KV_TEXT_TEST_SCRIPTS "/ezdxf_pattern_peer.py",
                                         (dir / "peer.pat").string(), (dir / "peer.txt").string()},
                                        dir.path()));
  // The output is read only after the script has ended, and the code for a missing ezdxf is looked
  // at before anything but 0 counts as a failure.
  const int exitCode = process.wait(std::chrono::seconds(60));
  if (exitCode == kNoEzdxfExitCode) KV_SKIP_WITHOUT_PEER() << "python3-ezdxf is not installed";
  ASSERT_EQ(exitCode, 0);
  const auto peer = readPeerOutput(test::readFileBytes(dir / "peer.txt"));

  std::map<std::string, HatchPatternDefinition> ours;
  PatLoadStats stats;
  ASSERT_TRUE(parsePatText(library, ours, stats));
  EXPECT_GT(stats.rejected, 0u);  // the steps along their lines
  std::size_t compared = 0;
  // Going through our patterns leaves out those only ezdxf accepts, while one that only we accept
  // fails at the lookup.
  for (const auto& [name, pattern] : ours) {
    SCOPED_TRACE(name);
    const auto found = peer.find(name);
    ASSERT_NE(found, peer.end());
    ASSERT_EQ(found->second.size(), pattern.families.size());
    for (std::size_t i = 0; i < pattern.families.size(); ++i) {
      const HatchLineFamily& family = pattern.families[i];
      const std::vector<double>& expected = found->second[i].values;
      // Five fixed values come before the dashes; the size is asserted first because the lines
      // below index into it.
      ASSERT_EQ(expected.size(), 5 + family.dashes.size());
      EXPECT_NEAR(family.angle * 180.0 / std::numbers::pi, expected[0], 1e-9);
      EXPECT_NEAR(family.base.x, expected[1], 1e-9);
      EXPECT_NEAR(family.base.y, expected[2], 1e-9);
      EXPECT_NEAR(family.offset.x, expected[3], 1e-9);
      EXPECT_NEAR(family.offset.y, expected[4], 1e-9);
      for (std::size_t d = 0; d < family.dashes.size(); ++d)
        EXPECT_NEAR(family.dashes[d], expected[5 + d], 1e-9);
    }
    ++compared;
  }
  // Guards against passing with little compared. Of 200 patterns, 12 have the step along their
  // lines, which leaves at most 188.
  EXPECT_GT(compared, 150u);
}

}  // namespace
}  // namespace kv
