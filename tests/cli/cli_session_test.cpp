// The console program: built-in file commands, lines for the runtime, the banner, input edge
// cases, and the program's exit codes.
#include "cli/cli_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class CliSessionTest : public ::testing::Test {
 protected:
  CliSessionTest() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~CliSessionTest() override { fs::current_path(previous_); }

  // The answers to the input, one per line, without banner and prompts.
  std::vector<std::string> run(const std::string& input, int* exitCode = nullptr) {
    std::istringstream in(input);
    std::ostringstream out;
    const int code = runCliSession(in, out);
    if (exitCode) *exitCode = code;
    std::vector<std::string> lines = outputLines(out.str());
    lines.erase(lines.begin(), lines.begin() + 3);
    for (std::string& line : lines) {
      while (line.starts_with("Command: ") || line.starts_with("Specify next point"))
        line = line.substr(line.find(": ") + 2);
    }
    // The last prompt, which no answer follows.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  test::TempDir dir_;
  fs::path previous_;
};

TEST_F(CliSessionTest, DrawSaveLoadAndExport) {
  const std::vector<std::string> lines =
      run("LAYER NEW Walls\nLAYER SET Walls\nLINE 0,0 50,50\n\nSAVE a.kvbin\nSAVE \"b c.kvbin\"\n"
          "LINE 10,10 20,20\n\nSAVE c.kvbin\nLOAD a.kvbin\nLOAD \"c.kvbin\"\nEXPORTSVG out.svg\n"
          "save x.kvbin\nQuit\nLINE 0,0 1,1\n");
  const std::vector<std::string> expected = {
      "Layer created: Walls",
      "Current layer: Walls",
      "LINE created #1; Specify next point [Undo] <Enter/Space to finish>:",
      "LINE finished",
      "Saved.",
      "Saved.",
      "LINE created #2; Specify next point [Undo] <Enter/Space to finish>:",
      "LINE finished",
      "Saved.",
      "Loaded 1 model-space entities.",
      "Loaded 2 model-space entities.",
      "SVG exported.",
      "Saved.",
  };
  EXPECT_EQ(lines, expected);
  for (const char* file : {"a.kvbin", "b c.kvbin", "c.kvbin", "out.svg", "x.kvbin"})
    EXPECT_TRUE(fs::is_regular_file(dir_ / file)) << file;
  std::ifstream svg(dir_ / "out.svg");
  const std::string text((std::istreambuf_iterator<char>(svg)), {});
  EXPECT_NE(text.find("stroke=\"#FFFFFF\""), std::string::npos);
}

TEST_F(CliSessionTest, BuiltInsAndTheirEdgeCases) {
  std::ofstream(dir_ / "unsafe.svg") << "<svg><script>alert(1)</script></svg>";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"artwork without a path",
       "IMPORTPDF\nimportai a b\n",
       {"Usage: IMPORTPDF/IMPORTAI \"file path\"", "Usage: IMPORTPDF/IMPORTAI \"file path\""}},
      {"artwork that is not there",
       "IMPORTPDF \"no such.pdf\"\n",
       {"Error: Artwork file not found"}},
      {"svg usage",
       "EXPORTSVG\nIMPORTSVG a b\n",
       {"Usage: IMPORTSVG/EXPORTSVG \"file path\"", "Usage: IMPORTSVG/EXPORTSVG \"file path\""}},
      {"unsafe svg", "IMPORTSVG unsafe.svg\n", {"Error: Rejected unsafe SVG element: <script>"}},
      {"export of nothing",
       "EXPORTSVG out.svg\n",
       {"Error: No visible/plottable geometry to export"}},
      {"dwg export",
       "EXPORTDWG out\nEXPORTDWG\n",
       {"Error: DWG export is not available in this build", "Usage: EXPORTDWG \"file path\""}},
      {"dxf through SAVE", "SAVE plan.DXF\n", {"Error: DXF export is not available in this build"}},
      {"SAVE alone goes to the runtime", "SAVE\n", {"Error: Unknown command: SAVE"}},
      {"a quit with a blank goes to the runtime", "QUIT \n", {"Error: Unknown command: QUIT"}},
      {"window commands",
       "PLOT\n",
       {"Error: this command requires a graphical frontend; no action was executed"}},
      {"CR LF input", "LAYER NEW A\r\nQUIT\r\n", {"Layer created: A"}},
      {"an overlong line",
       std::string(kMaxCliLineBytes + 1, 'x') + "\nLAYER NEW B\n",
       {"Error: command line too long", "Layer created: B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.input), c.answers);
  }
  for (const char* file : {"out.dwg", "out", "plan.DXF", "out.svg"})
    EXPECT_FALSE(fs::exists(dir_ / file)) << file;
}

TEST_F(CliSessionTest, ReplacingTheDrawingEndsTheRunningCommand) {
  run("LINE 0,0 5,5\n\nSAVE a.kvbin\n");
  // LOAD in the middle of a LINE: the next point starts nothing and the prompt is idle again.
  std::istringstream in("LINE 1,1\nLOAD a.kvbin\n");
  std::ostringstream out;
  runCliSession(in, out);
  const std::vector<std::string> lines = outputLines(out.str());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "Specify next point [Undo] <Enter/Space to finish>: Loaded 1 model-space entities.");
  EXPECT_EQ(lines.back(), "Command: ");
}

TEST(CliSimdLevelName, Names) {
  EXPECT_EQ(cliSimdLevelName(0), "Scalar");
  EXPECT_EQ(cliSimdLevelName(1), "AVX2");
  EXPECT_EQ(cliSimdLevelName(2), "AVX-512");
  EXPECT_EQ(cliSimdLevelName(7), "Scalar");
}

// The built program, through a shell that arranges its standard streams.
test::ToolResult shell(const std::string& script) {
  return test::runTool({"/bin/sh", "-c", script});
}

TEST(CliProgram, BannerExitCodesAndNoWindowToolkit) {
  const std::string program = KV_CLI_PROGRAM;
  const test::ToolResult banner =
      shell("printf 'quit\\n' | KALVENOR_CURSOR_SIMD=0 '" + program + "'; echo \"rc=$?\"");
  EXPECT_EQ(banner.output,
            "Kalvenor Vintorela v1.5.50f CLI\nCursor SIMD: Scalar\n"
            "Type commands; Enter repeats last command; QUIT exits.\nCommand: rc=0\n");

  // A closed standard output or a reader that went away: exit code 1, no signal.
  EXPECT_EQ(shell("printf 'PLOT\\n' | '" + program + "' >&-; echo \"rc=$?\"").output, "rc=1\n");
  EXPECT_EQ(
      shell("( yes PLOT | '" + program + "'; echo \"rc=$?\" >&2 ) | head -c 10 >/dev/null").output,
      "rc=1\n");

  const test::ToolResult libraries = test::runTool({"ldd", program});
  EXPECT_EQ(libraries.exitCode, 0);
  EXPECT_EQ(libraries.output.find("gtk"), std::string::npos) << libraries.output;
}

}  // namespace
}  // namespace kv
