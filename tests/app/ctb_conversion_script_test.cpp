// Our CTB converter alone, run by the system interpreter through the restricted launcher: the
// native table it writes is the one the program writes for what its own CTB reader reads.
#include "app/ctb_conversion_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwg/convert/bridge_supervision.h"
#include "exchange/artwork/artwork_import.h"
#include "platform/paths/executable_path.h"
#include "plot/plot_styles/plot_table_file.h"
#include "tests/app/ctb_fixture.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Runs the converter script on prepared CTB files and holds its result against what the program
// itself reads and writes. A test builds its input in a temporary folder, converts it through
// runCtbConversionScript or starts the script directly through exitCode, then compares bytes,
// entries or the files left behind. The interpreter variable is overridden for the fixture's whole
// life, so a value from the environment does not decide which Python runs.
class CtbScriptTest : public ::testing::Test {
 protected:
  CtbScriptTest() : python_("KALVENOR_PYTHON", nullptr) {}

  // What the program writes for the table its reader reads from the CTB.
  std::string programTable(const std::filesystem::path& ctb) {
    // The checks are EXPECT because a function that returns a value cannot use ASSERT. The output
    // name is fixed, so a test must not use program.kvplot for a file of its own.
    PlotStyleTable table;
    std::string reason;
    EXPECT_TRUE(readCtbFile(table, ctb, &reason)) << reason;
    const std::filesystem::path out = dir_ / "program.kvplot";
    EXPECT_TRUE(writePlotTableFile(table, out));
    return test::readFileBytes(out);
  }
  // The script's exit code on these arguments.
  std::uint32_t exitCode(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = pythonInterpreterCommand();
    // The script is looked up in tools beside the test executable, so the build has to place it
    // there.
    argv.push_back((executableDirectory() / "tools" / "ctb_to_kvplot.py").string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Each caller expects a nonzero code, so a run that leaves this at 0 fails there as well.
    std::uint32_t code = 0;
    EXPECT_TRUE(runProcessAndWait(argv, dir_.path(), code, std::chrono::seconds(30)));
    return code;
  }

  test::ScopedVariable python_;
  test::TempDir dir_;
};

TEST_F(CtbScriptTest, WritesTheProgramsTableForAFixtureAndItsLfHeaderTwin) {
  const std::filesystem::path crlf = dir_ / "fixture.ctb";
  test::writeCtbFixture(crlf);
  const std::filesystem::path out = dir_ / "script.kvplot";
  ASSERT_TRUE(runCtbConversionScript(crlf, out));
  const std::string expected = programTable(crlf);
  EXPECT_EQ(expected.size(), kPlotTableFileBytes);
  EXPECT_EQ(test::readFileBytes(out), expected);

  const std::filesystem::path lf = dir_ / "lf.ctb";
  test::writeLfHeaderTwin(crlf, lf);
  PlotStyleTable refused;
  EXPECT_FALSE(readCtbFile(refused, lf));
  const std::filesystem::path lfOut = dir_ / "lf.kvplot";
  ASSERT_TRUE(runCtbConversionScript(lf, lfOut));
  // The expected bytes come from the CRLF file, because the program's reader gives no table for
  // the LF one.
  EXPECT_EQ(test::readFileBytes(lfOut), expected);
}

TEST_F(CtbScriptTest, ReadsKeysFallbacksAndCapsAsTheProgramsReaderDoes) {
  const std::filesystem::path ctb = dir_ / "odd.ctb";
  // The values sit on the edges of number parsing: unclosed quotes, nan, overflow, a hex float, a
  // unit suffix, and the key 4294967297, which is 2^32 + 1 and becomes 1 if cut to 32 bits. Block
  // 5 is still open when block 6 starts. The colour -1006632961 is 0xC3FFFFFF in 32 bits, so its
  // low 24 bits are FFFFFF.
  test::writeCtbOfBody(ctb,
                       "description=\"odd\r\n"
                       "custom_lineweight_table{\n"
                       " 0=0.000000\n"
                       " 1=  \"0.35 (remark)\n"
                       " 2=nan\n"
                       " 3=1e999\n"
                       " 4=0x1.8p-1\n"
                       " 5=2.5mm\n"
                       " 1023=0.7\n"
                       " 1024=9\n"
                       " 4294967297=0.9\n"
                       " -1=3\n"
                       "}\n"
                       "plot_style{\n"
                       " 0{\n  color=-1006632961\n  lineweight=1\n  screen=+50\n }\n"
                       " 1{\n  color=16711935\n  color_policy=3\n  lineweight=2\n }\n"
                       " 2{\n  mode_color=-1\n  lineweight=3\n  linetype=70000\n }\n"
                       " 3{\n  lineweight=4\n  end_style=x\n  join_style=-40000\n }\n"
                       " 4{\n  lineweight=5\n  fill_style=99999999999999999999\n }\n"
                       " 5{\n  lineweight=1023\n  screen=-4\n 6{\n  color=7\n }\n"
                       " 254{\n  lineweight=4294967297\n }\n"
                       " 255{\n  color=1\n }\n"
                       " 0007{\n\tcolor=\"255 (red)\n }\n"
                       "}\n");
  const std::filesystem::path out = dir_ / "odd.kvplot";
  ASSERT_TRUE(runCtbConversionScript(ctb, out));
  // No expected values are spelled out: a change in how the program's reader treats one of these
  // cases needs the same change in the script.
  EXPECT_EQ(test::readFileBytes(out), programTable(ctb));
}

TEST_F(CtbScriptTest, AWrongDeclaredSizeIsInflatedAnyway) {
  const std::filesystem::path ctb = dir_ / "declared.ctb";
  // The body is 33 characters and a NUL, 34 bytes in all, while the header declares 3.
  test::writeCtbOfBody(ctb, "plot_style{\n 0{\n  color=255\n }\n}\n", 3);
  PlotStyleTable refused;
  std::string reason;
  EXPECT_FALSE(readCtbFile(refused, ctb, &reason));
  const std::filesystem::path out = dir_ / "declared.kvplot";
  ASSERT_TRUE(runCtbConversionScript(ctb, out));
  PlotStyleTable converted;
  ASSERT_TRUE(readPlotTableFile(converted, out));
  // Block 0 of the CTB lands in entry 1, as ACI numbers start at 1; its colour 255 is 0x0000FF.
  EXPECT_FALSE(converted.entries[1].useObjectColor);
  EXPECT_EQ(converted.entries[1].rgb, 0x0000FFu);
}

TEST_F(CtbScriptTest, RefusalsAndBadArgumentsLeaveNoOutputAndKeepAnExistingFile) {
  const std::filesystem::path garbage = dir_ / "garbage.ctb";
  test::writeFileBytes(garbage, std::string(200, 'x'));
  EXPECT_EQ(exitCode({garbage.string(), (dir_ / "g.kvplot").string()}), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "g.kvplot"));

  const std::filesystem::path broken = dir_ / "broken.ctb";
  test::writeCtbFixture(broken);
  std::string bytes = test::readFileBytes(broken);
  // Only the tail is cut, so unlike the garbage file this one still begins as a CTB.
  bytes.resize(bytes.size() - 20);
  test::writeFileBytes(broken, bytes);
  EXPECT_EQ(exitCode({broken.string(), (dir_ / "b.kvplot").string()}), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "b.kvplot"));

  const std::filesystem::path good = dir_ / "good.ctb";
  test::writeCtbFixture(good);
  const std::filesystem::path existing = dir_ / "existing.kvplot";
  test::writeFileBytes(existing, "keep");
  EXPECT_NE(exitCode({good.string(), existing.string()}), 0u);
  EXPECT_EQ(test::readFileBytes(existing), "keep");

  // A link at the output is never followed.
  const std::filesystem::path target = dir_ / "target.txt";
  test::writeFileBytes(target, "target");
  std::filesystem::create_symlink(target, dir_ / "link.kvplot");
  EXPECT_NE(exitCode({good.string(), (dir_ / "link.kvplot").string()}), 0u);
  EXPECT_EQ(test::readFileBytes(target), "target");

  // The script takes exactly two arguments; none, one or three give code 2, apart from the 1 of an
  // unreadable CTB.
  EXPECT_EQ(exitCode({}), 2u);
  EXPECT_EQ(exitCode({good.string()}), 2u);
  EXPECT_EQ(exitCode({good.string(), "a", "b"}), 2u);
}

TEST_F(CtbScriptTest, AMissingScriptStartsNothing) {
  const std::filesystem::path ctb = dir_ / "fixture.ctb";
  test::writeCtbFixture(ctb);
  CtbConversionSettings settings;
  settings.script = dir_ / "no_such_script.py";
  EXPECT_FALSE(runCtbConversionScript(ctb, dir_ / "out.kvplot", settings));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.kvplot"));
}

}  // namespace
}  // namespace kv
