// The console program: built-in file commands, lines for the runtime, the banner, input edge
// cases, and the program's exit codes.
#include "cli/cli_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "platform/sysinfo/process_memory.h"
#include "tests/exchange/svg/png_pixels.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/missing_peer.h"
#include "tests/support/scoped_variable.h"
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

// The answers in a session's output, one per line, without banner and prompts.
std::vector<std::string> answerLines(const std::string& output) {
  std::vector<std::string> lines = outputLines(output);
  lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(3, lines.size()));
  for (std::string& line : lines) {
    while (line.starts_with("Command: ") || line.starts_with("Specify next point"))
      line = line.substr(line.find(": ") + 2);
  }
  // The last prompt, which no answer follows.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The built program, through a shell that arranges its standard streams.
test::ToolResult shell(const std::string& script) {
  return test::runTool({"/bin/sh", "-c", script});
}

constexpr char kScalarBanner[] =
    "Kalvenor Vintorela v1.5.50f CLI\nCursor SIMD: Scalar\n"
    "Type commands; Enter repeats last command; QUIT exits.\n";

class CliSessionTest : public ::testing::Test {
 protected:
  CliSessionTest() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~CliSessionTest() override { fs::current_path(previous_); }

  std::vector<std::string> run(const std::string& input, int* exitCode = nullptr) {
    std::istringstream in(input);
    std::ostringstream out;
    const int code = runCliSession(in, out);
    if (exitCode) *exitCode = code;
    return answerLines(out.str());
  }

  // The built program in the test's folder with the input on its standard input and the
  // variables (NAME=value words) set: its whole output, and its exit code in exitCode.
  std::string runProgram(const std::string& input, int& exitCode,
                         const std::string& variables = "") {
    test::writeFileBytes(dir_ / "input.txt", input);
    const test::ToolResult result =
        shell("cd '" + dir_.path().string() + "' && " + variables + " KALVENOR_CURSOR_SIMD=0 '" +
              KV_CLI_PROGRAM + "' < input.txt; echo \"rc=$?\"");
    const std::size_t code = result.output.rfind("rc=");
    exitCode = code == std::string::npos ? -1 : std::stoi(result.output.substr(code + 3));
    return result.output.substr(0, code);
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
  // The lines of the new layer, white by default, print black on the page.
  EXPECT_NE(text.find("stroke=\"#000000\""), std::string::npos);
  EXPECT_EQ(text.find("stroke=\"#FFFFFF\""), std::string::npos);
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
      {"unsafe svg keeps the drawing",
       "LINE 0,0 1,1\n\nIMPORTSVG unsafe.svg\nSAVE k.kvbin\nLOAD k.kvbin\n",
       {"LINE created #1; Specify next point [Undo] <Enter/Space to finish>:", "LINE finished",
        "Error: Rejected unsafe SVG element: <script>", "Saved.",
        "Loaded 1 model-space entities."}},
      {"export of nothing",
       "EXPORTSVG out.svg\n",
       {"Error: No visible/plottable geometry to export"}},
      {"dwg export usage", "EXPORTDWG\n", {"Usage: EXPORTDWG \"file path\""}},
      {"dxf usage",
       "IMPORTDXF\nimportdwg a b\n",
       {"Usage: IMPORTDWG/IMPORTDXF \"file path\"", "Usage: IMPORTDWG/IMPORTDXF \"file path\""}},
      {"dxf that is not there", "IMPORTDXF none.dxf\n", {"Error: cannot open canonical DXF"}},
      {"SAVE alone goes to the runtime", "SAVE\n", {"Error: Unknown command: SAVE"}},
      {"a quit with a blank goes to the runtime", "QUIT \n", {"Error: Unknown command: QUIT"}},
      {"window commands",
       "PLOT\n",
       {"Error: this command requires a graphical frontend; no action was executed"}},
      {"CR LF input", "LAYER NEW A\r\nQUIT\r\n", {"Layer created: A"}},
      {"an empty line repeats the last runtime command, never a built-in",
       "LAYER NEW R\nSAVE r.kvbin\n\n",
       {"Layer created: R", "Saved.", "Layer created: R"}},
      {"an overlong line",
       std::string(kMaxCliLineBytes + 1, 'x') + "\nLAYER NEW B\n",
       {"Error: command line too long", "Layer created: B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.input), c.answers);
  }
  for (const char* file : {"out.dwg", "out", "out.svg", "plan.dwg"})
    EXPECT_FALSE(fs::exists(dir_ / file)) << file;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kalvenor-")) << entry.path();
}

TEST_F(CliSessionTest, DxfFilesImportAsDxfUnderEitherCommandAndReplaceTheDrawing) {
  run("LINE 0,0 5,5\n\nSAVE plan.DXF\n");
  fs::copy_file(dir_ / "plan.DXF", dir_ / "plan.dwg");
  for (const char* import : {"IMPORTDWG plan.DXF", "IMPORTDXF plan.dwg"}) {
    SCOPED_TRACE(import);
    const std::vector<std::string> lines = run(std::string("LINE 1,1 2,2\n\nLINE 3,3 4,4\n\n") +
                                               import + "\nSAVE n.kvbin\nLOAD n.kvbin\n");
    ASSERT_EQ(lines.size(), 7u);
    const std::string path = std::string(import).substr(10);
    EXPECT_EQ(lines[4], "Imported " + path + " (Kalvenor canonical DXF import)");
    EXPECT_EQ(lines[6], "Loaded 1 model-space entities.");
  }
}

// The hostile seeds of the DXF import's fuzz target: a few kilobytes of nested blocks, arrays of
// millions of cells, a reference cycle and a binary file whose chunk runs past its end are
// refused, each naming its cause.
TEST_F(CliSessionTest, HostileDxfSeedsAreRefusedNamingTheirCause) {
  const fs::path seeds = fs::path(KV_SOURCE_DIR) / "tests/fuzz/corpus/dxf_import_fuzz";
  const std::string nesting = "Error: DXF block nesting expands to ";
  const struct {
    const char* file;
    std::string error;
  } cases[] = {
      {"nested_24_deep_two_wide.dxf",
       nesting + "33554431 instances (limit 10000000) under block L0"},
      {"nested_100_levels_two_wide.dxf",
       nesting + "36893488147419103231 instances (limit 10000000) under block L0"},
      {"nested_1000_levels_two_wide.dxf",
       nesting + "36893488147419103231 instances (limit 10000000) under block L0"},
      {"minsert_five_million_cells.dxf",
       "Error: MINSERT array of 5000000 cells (limit 1000000) under block B"},
      {"three_minserts_five_million_cells.dxf",
       "Error: MINSERT array of 5000000 cells (limit 1000000) under block B"},
      {"block_reference_cycle.dxf", "Error: block reference cycle: A -> B -> A"},
      {"binary_chunk_past_the_end.dxf",
       "Error: truncated binary DXF value of group 310 at byte 164"},
  };
  for (const auto& [file, error] : cases) {
    SCOPED_TRACE(file);
    const std::vector<std::string> lines =
        run("IMPORTDXF \"" + (seeds / file).string() + "\"\nLAYER NEW A\n");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), error);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning: " + error.substr(7)), 0)
        << "the refusal is said once, as the error";
    // The session goes on.
    EXPECT_EQ(lines.back(), "Layer created: A");
  }
}

// A ".dwg" goes through the DWG import with its default options: without a bridge it fails and
// keeps the drawing; through the real bridge the file's drawing replaces it. Neither writes over
// the DWG nor leaves a JSON report beside it; only the import that succeeds snapshots its source.
TEST_F(CliSessionTest, DwgFilesGoThroughTheDwgImport) {
  const test::ScopedVariable noDwgread("KALVENOR_DWGREAD", "");
  const fs::path dwg = dir_ / "plan.dwg";
  const std::string before = "AC1032 and nothing a bridge could read";
  test::writeFileBytes(dwg, before);
  {
    const test::ScopedVariable noBridge("KALVENOR_DWG_BRIDGE", nullptr);
    const std::vector<std::string> expected = {
        "LINE created #1; Specify next point [Undo] <Enter/Space to finish>:",
        "LINE finished",
        "Error: Native DWG pipeline bridge unavailable (set KALVENOR_DWG_BRIDGE or install the "
        "Node.js kalvenor-dwg-bridge)",
        "Saved.",
        "Loaded 1 model-space entities.",
    };
    EXPECT_EQ(run("LINE 0,0 5,5\n\nIMPORTDWG plan.dwg\nSAVE n.kvbin\nLOAD n.kvbin\n"), expected);
    EXPECT_EQ(test::readFileBytes(dwg), before);
    EXPECT_FALSE(fs::exists(dir_ / ".kalvgit")) << "a failed import snapshots nothing";
  }

  if (!fs::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
    KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  // Seven model-space entities (a line, a text, two polylines, an ellipse, two block
  // references) and a circle in paper space.
  const test::ToolResult written =
      test::runTool({"node", KV_SOURCE_DIR "/tests/dwg/bridge/write_test_dwg.mjs", "end-to-end",
                     dwg.string(), KV_DWG_BRIDGE_PROGRAM},
                    60);
  ASSERT_EQ(written.exitCode, 0) << written.output;
  const std::string drawing = test::readFileBytes(dwg);
  const test::ScopedVariable bridge("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM);
  std::vector<std::string> lines =
      run("LINE 0,0 5,5\n\nIMPORTDWG \"plan.dwg\"\nSAVE n.kvbin\nLOAD n.kvbin\n");
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("Warning: "); });
  const std::vector<std::string> expected = {
      "LINE created #1; Specify next point [Undo] <Enter/Space to finish>:",
      "LINE finished",
      "Imported plan.dwg (Kalvenor Native DWG Pipeline (LibreDWG decoder fallback))",
      "Saved.",
      "Loaded 7 model-space entities.",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(test::readFileBytes(dwg), drawing);
  EXPECT_TRUE(fs::exists(dir_ / ".kalvgit")) << "the imported drawing's source is snapshotted";
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().extension(), ".json") << entry.path();
}

// EXPORTDWG and SAVE with a ".dwg" name write a DWG through the bridge (EXPORTDWG adds the
// extension a bare name lacks), which the DWG import reads back; without a bridge both fail and
// write nothing.
TEST_F(CliSessionTest, DwgExportThroughExportDwgAndSave) {
  {
    const test::ScopedVariable noBridge("KALVENOR_DWG_BRIDGE", nullptr);
    const std::string missing =
        "Error: kalvenor-dwg-bridge is missing; repair the Kalvenor installation";
    EXPECT_EQ(run("EXPORTDWG out\nSAVE plan.dwg\n"), (std::vector<std::string>{missing, missing}));
    EXPECT_TRUE(fs::is_empty(dir_.path()));
  }
  if (!fs::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
    KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  const test::ScopedVariable noDwgread("KALVENOR_DWGREAD", "");
  const test::ScopedVariable bridge("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM);
  std::vector<std::string> lines =
      run("LINE 0,0 5,5\n\nLINE 1,1 2,3\n\nEXPORTDWG \"plan.dwg\"\nSAVE other.dwg\nEXPORTDWG out\n"
          "IMPORTDWG other.dwg\nSAVE n.kvbin\nLOAD n.kvbin\n");
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("Warning: "); });
  const std::vector<std::string> expected = {
      "LINE created #1; Specify next point [Undo] <Enter/Space to finish>:",
      "LINE finished",
      "LINE created #2; Specify next point [Undo] <Enter/Space to finish>:",
      "LINE finished",
      "DWG exported: plan.dwg",
      "Saved.",
      "DWG exported: out.dwg",
      "Imported other.dwg (Kalvenor Native DWG Pipeline (LibreDWG decoder fallback))",
      "Saved.",
      "Loaded 2 model-space entities.",
  };
  EXPECT_EQ(lines, expected);
  for (const char* file : {"plan.dwg", "other.dwg", "out.dwg"})
    EXPECT_EQ(test::readFileBytes(dir_ / file).substr(0, 6), "AC1015") << file;
}

// A number attribute of the exported SVG's root, such as width="100mm".
double rootNumber(const std::string& svg, const std::string& name) {
  const std::size_t at = svg.find(" " + name + "=\"");
  if (at == std::string::npos) return 0.0;
  const char* first = svg.data() + at + name.size() + 3;
  double value = 0.0;
  std::from_chars(first, svg.data() + svg.size(), value);
  return value;
}

// librsvg renders the plan's export: the LINE (0,0)-(50,50) drawn on Walls is red where nothing
// else of the plan lies, and the inside of the plan's rectangle stays transparent. Strokes are
// hairlines of a thousandth of the drawing, a fraction of a pixel here: faint, not absent.
void expectRsvgDrawsTheLineRed(const fs::path& svg, const std::string& svgText) {
  const fs::path png = svg.parent_path() / "out.png";
  const test::ToolResult rendered = test::runTool(
      {"rsvg-convert", "--dpi-x=254", "--dpi-y=254", "-o", png.string(), svg.string()}, 30);
  ASSERT_TRUE(rendered.started) << "rsvg-convert is not installed (librsvg2-bin)";
  ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
  const std::optional<test::RgbaImage> image = test::readRgbaPng(png);
  ASSERT_TRUE(image);
  const double left = rootNumber(svgText, "data-kalvenor-origin-x");
  const double bottom = rootNumber(svgText, "data-kalvenor-origin-y");
  const double width = rootNumber(svgText, "width");
  const double height = rootNumber(svgText, "height");
  ASSERT_GT(width, 0.0);
  ASSERT_GT(height, 0.0);
  const auto pixel = [&](double x, double y) {
    const auto column = static_cast<std::size_t>((x - left) / width * image->width);
    const auto row = static_cast<std::size_t>((bottom + height - y) / height * image->height);
    return &image->pixels[(row * image->width + column) * 4];
  };
  for (const double along : {25.0, 45.0}) {
    SCOPED_TRACE(along);
    const std::uint8_t* ink = pixel(along, along);
    EXPECT_GT(ink[0], 150);
    EXPECT_LT(ink[1], 100);
    EXPECT_LT(ink[2], 100);
    EXPECT_GT(ink[3], 40);
  }
  EXPECT_EQ(pixel(25, 15)[3], 0);
}

// The outside DXF through one run of the program: import, draw, save in every form, load, and
// back out as SVG and DXF that ezdxf audits clean; QUIT ends the run before its last line.
TEST_F(CliSessionTest, EzdxfPlanRoundTrip) {
  const std::string script = KV_CLI_TEST_SCRIPTS "/ezdxf_plan.py";
  const test::ToolResult written =
      test::runTool({"/usr/bin/python3", script, "write", dir_.path().string()});
  if (written.exitCode == 3) KV_SKIP_WITHOUT_PEER() << "no Python with ezdxf";
  ASSERT_EQ(written.exitCode, 0) << written.output;

  int exitCode = -1;
  const std::string output = runProgram(
      "IMPORTDXF plan.dxf\nSAVE a.kvbin\nLAYERMETA Walls\nLAYER SET Walls\nLINE 0,0 50,50\n\n"
      "EXPORTSVG out.svg\nSAVE out.dxf\nSAVE \"b c.kvbin\"\nLOAD a.kvbin\nLOAD \"b c.kvbin\"\n"
      "IMPORTDXF out.dxf\nLAYERMETA Walls\nPLOT\nQUIT\nPLOT\n",
      exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(output.starts_with(std::string(kScalarBanner) + "Command: Imported plan.dxf "))
      << output;
  std::vector<std::string> lines = answerLines(output);
  std::string all;
  for (const std::string& line : lines)
    all += line + "\n";
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("Warning: "); });
  ASSERT_GE(lines.size(), 16u) << all;
  EXPECT_EQ(lines[0], "Imported plan.dxf (Kalvenor canonical DXF import)");
  EXPECT_EQ(lines[1], "Saved.");
  EXPECT_EQ(lines[2], "LAYERMETA: Walls");
  const auto at = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) - lines.begin();
  };
  const std::size_t current = at("Current layer: Walls");
  ASSERT_LT(current, lines.size()) << all;
  const std::vector<std::string> rest(lines.begin() + current, lines.end());
  ASSERT_GE(rest.size(), 11u) << all;
  EXPECT_EQ(rest[2], "LINE finished");
  EXPECT_EQ(rest[3], "SVG exported.");
  EXPECT_EQ(rest[4], "Saved.");
  EXPECT_EQ(rest[5], "Saved.");
  ASSERT_TRUE(rest[6].starts_with("Loaded ")) << all;
  const int loaded = std::stoi(rest[6].substr(7));
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(rest[6], "Loaded " + std::to_string(loaded) + " model-space entities.");
  EXPECT_EQ(rest[7], "Loaded " + std::to_string(loaded + 1) + " model-space entities.");
  EXPECT_EQ(rest[8], "Imported out.dxf (Kalvenor canonical DXF import)");
  EXPECT_EQ(rest[9], "LAYERMETA: Walls");
  EXPECT_EQ(rest.back(),
            "Error: this command requires a graphical frontend; no action was executed");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), rest.back()), 1);
  // Both LAYERMETA payloads: Walls keeps its red from the first import through the round.
  ASSERT_NE(all.find("RGB #FF0000 / source ACI: 1"), std::string::npos) << all;
  EXPECT_NE(all.find("RGB #FF0000", all.find("Imported out.dxf")), std::string::npos) << all;

  std::ifstream svg(dir_ / "out.svg");
  const std::string svgText((std::istreambuf_iterator<char>(svg)), {});
  EXPECT_NE(svgText.find("stroke=\"#FF0000\""), std::string::npos);
  expectRsvgDrawsTheLineRed(dir_ / "out.svg", svgText);

  const test::ToolResult audited =
      test::runTool({"/usr/bin/python3", script, "check", (dir_ / "out.dxf").string()});
  ASSERT_EQ(audited.exitCode, 0) << audited.output;
  for (const char* expected :
       {"LINE Walls 0,0 100,0\n", "LINE Walls 100,0 100,60\n", "LINE Walls 0,0 50,50\n",
        "LWPOLYLINE Walls\n", "CIRCLE Walls\n", "TEXT Walls\n", "INSERT ", "layer Walls red\n"})
    EXPECT_NE(audited.output.find(expected), std::string::npos) << expected << audited.output;
}

// MAKE2D in the console program: a saved line standing 5 high, seen from the front, becomes a
// rectangle of four lines beside it that ezdxf reads from the saved DXF.
TEST_F(CliSessionTest, MakeTwoDOfASavedPrismReachesTheDxf) {
  const std::string script = KV_CLI_TEST_SCRIPTS "/ezdxf_plan.py";
  {
    Document prism;
    Vec2 a{0, 0};
    Vec2 b{10, 0};
    prism.solarHeights[prism.store.addLine(a, b, prism.defaultEntityStyle())] = 5;
    std::ofstream out(dir_ / "prism.kvbin", std::ios::binary);
    writeKvbin(prism, out);
  }
  int exitCode = -1;
  const std::string output =
      runProgram("LOAD prism.kvbin\nSELCRV\nMAKE2D FRONT\nSAVE out.dxf\nQUIT\n", exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(output.find("MAKE2D FRONT: 4 visible / 0 hidden native edges"), std::string::npos)
      << output;
  const test::ToolResult audited =
      test::runTool({"/usr/bin/python3", script, "check", (dir_ / "out.dxf").string()});
  if (audited.exitCode == 3) KV_SKIP_WITHOUT_PEER() << "no Python with ezdxf";
  ASSERT_EQ(audited.exitCode, 0) << audited.output;
  for (const char* expected :
       {"LINE MAKE2D_VISIBLE 20,0 30,0\n", "LINE MAKE2D_VISIBLE 20,5 30,5\n",
        "LINE MAKE2D_VISIBLE 20,0 20,5\n", "LINE MAKE2D_VISIBLE 30,0 30,5\n"})
    EXPECT_NE(audited.output.find(expected), std::string::npos) << expected << audited.output;
}

// A quoted artwork path with blanks reaches the converter beside the program whole, absolute and
// without its quotes; the interpreter's exit 3 is the missing-Python answer.
TEST_F(CliSessionTest, ArtworkPathReachesTheConverterWithoutItsQuotes) {
  const fs::path stub = dir_ / "python-stub";
  test::writeFileBytes(
      stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / "args").string() + "'\nexit 3\n");
  fs::permissions(stub, fs::perms::owner_all);
  test::writeFileBytes(dir_ / "my plan.pdf", "%PDF-1.4\n");
  int exitCode = -1;
  const std::string output = runProgram("IMPORTPDF \"my plan.pdf\"\n", exitCode,
                                        "KALVENOR_PYTHON='" + stub.string() + "'");
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(answerLines(output),
            std::vector<std::string>{
                "Error: PDF/AI import requires Python 3.9+ (/usr/bin/python3 or KALVENOR_PYTHON). "
                "Check that python3-pypdf is installed."});
  const std::vector<std::string> args = outputLines(test::readFileBytes(dir_ / "args"));
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0],
            (fs::path(KV_CLI_PROGRAM).parent_path() / "tools" / "pdf_ai_import.py").string());
  EXPECT_EQ(args[1], (fs::canonical(dir_.path()) / "my plan.pdf").string());
  EXPECT_EQ(fs::path(args[2]).filename(), "art.bin");
  EXPECT_FALSE(fs::exists(fs::path(args[2]).parent_path()));
}

// The lines of a DXF text up to the value line "name" of a group 2 (a section's name) and the
// given number of whole group pairs after it.
std::string cutAfterSectionName(const std::string& dxf, const std::string& name,
                                std::size_t pairs) {
  std::vector<std::string> lines = outputLines(dxf);
  std::size_t at = 1;
  while (at < lines.size() && !(lines[at] == name && lines[at - 1].ends_with('2')))
    ++at;
  lines.resize(std::min(lines.size(), at + 1 + 2 * pairs));
  std::string cut;
  for (const std::string& line : lines)
    cut += line + "\n";
  return cut;
}

// Bad input as a careless user or script types it: a NUL byte in any file name (which the system
// would cut short and the extension test would read past), devices and pipes where a drawing
// should be, and DXF files cut short. Every refusal comes at once, within bounded memory, keeps the
// drawing, and leaves every file that was there byte for byte as it was.
TEST_F(CliSessionTest, BadInputIsRefusedOrReported) {
  const test::ScopedVariable noBridge("KALVENOR_DWG_BRIDGE", nullptr);
  const test::ScopedVariable noDwgread("KALVENOR_DWGREAD", "");
  run("LINE 0,0 5,5\n\nLINE 5,5 9,0\n\nLINE 9,0 0,0\n\nSAVE plan.dxf\nSAVE victim.kvbin\n");
  const std::string plan = test::readFileBytes(dir_ / "plan.dxf");
  ASSERT_TRUE(plan.ends_with("\n0\nEOF\n"));
  // ENTITIES holds the three LINE records; the cut comes just before the third.
  const std::vector<std::string> lines = outputLines(plan);
  const std::size_t entities = std::find(lines.begin(), lines.end(), "ENTITIES") - lines.begin();
  std::size_t third = entities;
  for (int found = 0; found < 3;) {
    ASSERT_LT(++third, lines.size());
    if (lines[third] == "LINE") ++found;
  }
  test::writeFileBytes(dir_ / "cut_header.dxf", cutAfterSectionName(plan, "HEADER", 2));
  test::writeFileBytes(dir_ / "cut_tables.dxf", cutAfterSectionName(plan, "TABLES", 3));
  test::writeFileBytes(dir_ / "cut_blocks.dxf", cutAfterSectionName(plan, "BLOCKS", 3));
  test::writeFileBytes(dir_ / "cut_entities.dxf",
                       cutAfterSectionName(plan, "ENTITIES", (third - entities - 2) / 2));
  test::writeFileBytes(dir_ / "no_eof.dxf", plan.substr(0, plan.size() - 6));
  // The third LINE record alone, as a program writes one entity out of a drawing.
  std::string fragment;
  for (std::size_t i = third - 1; i + 1 < lines.size() && lines[i + 1] != "ENDSEC"; ++i)
    fragment += lines[i] + "\n";
  test::writeFileBytes(dir_ / "fragment.dxf", fragment);

  for (const char* name : {"victim.dxf", "victim.dwg", "victim.svg", "victim.pdf"})
    test::writeFileBytes(dir_ / name, std::string("kept: ") + name);
  for (const char* extension : {".dxf", ".dwg", ".svg", ".pdf", ".kvbin"}) {
    fs::create_symlink("/dev/zero", dir_ / ("zero" + std::string(extension)));
    ASSERT_EQ(::mkfifo((dir_ / ("pipe" + std::string(extension))).c_str(), 0600), 0);
  }
  std::map<fs::path, std::string> before;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path()))
    if (entry.is_regular_file()) before[entry.path()] = test::readFileBytes(entry.path());

  const std::string nul(1, '\0');
  const std::string refusedName = "Error: file name contains a NUL byte";
  const auto truncated = [](const char* section) {
    return "Warning: DXF file ends inside section " + std::string(section) +
           "; the file may be truncated";
  };
  const auto importedEmpty = [](const char* name) {
    return "Imported " + std::string(name) + " (Kalvenor canonical DXF import)";
  };
  const std::string emptyModelSpace = "Warning: DXF model space is empty";
  struct Case {
    std::string input;
    std::vector<std::string> answers;
    int entitiesAfter = 3;  // the loaded drawing stays unless an import replaced it
  };
  const Case cases[] = {
      {"SAVE victim.dxf" + nul + ".kvbin", {refusedName}},
      {"SAVE \"victim.dxf" + nul + ".kvbin\"", {refusedName}},
      {"LOAD victim.kvbin" + nul + ".dxf", {refusedName}},
      {"IMPORTDXF victim.dxf" + nul + ".dwg", {refusedName}},
      {"IMPORTDWG victim.dwg" + nul + ".x", {refusedName}},
      {"IMPORTSVG victim.svg" + nul, {refusedName}},
      {"EXPORTSVG victim.svg" + nul + ".x", {refusedName}},
      {"EXPORTDWG \"victim.dwg" + nul + "\"", {refusedName}},
      {"IMPORTPDF victim.pdf" + nul + ".x", {refusedName}},
      {"PDFIMPORT victim.pdf" + nul, {refusedName}},
      {"IMPORTAI victim.pdf" + nul, {refusedName}},
      {"AIIMPORT victim.pdf" + nul, {refusedName}},
      {"IMPORTDXF zero.dxf", {"Error: not a regular file: zero.dxf"}},
      {"IMPORTDXF pipe.dxf", {"Error: not a regular file: pipe.dxf"}},
      {"IMPORTDWG zero.dxf", {"Error: not a regular file: zero.dxf"}},
      {"IMPORTDWG zero.dwg", {"Error: not a regular file: zero.dwg"}},
      {"IMPORTDWG pipe.dwg", {"Error: not a regular file: pipe.dwg"}},
      {"IMPORTSVG zero.svg", {"Error: not a regular file: zero.svg"}},
      {"IMPORTSVG pipe.svg", {"Error: not a regular file: pipe.svg"}},
      {"IMPORTPDF zero.pdf", {"Error: not a regular file: zero.pdf"}},
      {"IMPORTAI pipe.pdf", {"Error: not a regular file: pipe.pdf"}},
      {"LOAD zero.kvbin", {"Error: not a regular file: zero.kvbin"}},
      {"LOAD pipe.kvbin", {"Error: not a regular file: pipe.kvbin"}},
      // The refusal names the version the banner shows.
      {"LOAD plan.dxf", {"Error: unsupported Kalvenor binary: v1.5.50f accepts KVBIN06 only"}},
      // A file cut short opens with what it holds, and says that it was cut and what it holds.
      {"IMPORTDXF cut_header.dxf",
       {importedEmpty("cut_header.dxf"), truncated("HEADER"), emptyModelSpace},
       0},
      {"IMPORTDXF cut_tables.dxf",
       {importedEmpty("cut_tables.dxf"), truncated("TABLES"), emptyModelSpace},
       0},
      // The cut leaves the first BLOCK's head: a block without a name, kept as it was read.
      {"IMPORTDXF cut_blocks.dxf",
       {importedEmpty("cut_blocks.dxf"), truncated("BLOCKS"),
        emptyModelSpace + "; block definitions kept: 1"},
       0},
      {"IMPORTDXF fragment.dxf", {"Error: not a DXF drawing: the file has no ENTITIES section"}},
      {"IMPORTDXF cut_entities.dxf",
       {"Imported cut_entities.dxf (Kalvenor canonical DXF import)", truncated("ENTITIES")},
       2},
      {"IMPORTDXF no_eof.dxf",
       {"Imported no_eof.dxf (Kalvenor canonical DXF import)",
        "Warning: DXF file ends without EOF after its last section; the file may be truncated"}},
      {"IMPORTDXF plan.dxf", {"Imported plan.dxf (Kalvenor canonical DXF import)"}},
  };
  const std::uint64_t peakBefore = platform::readProcessMemory()->peakWorkingSetBytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> expected = {"Loaded 3 model-space entities."};
    expected.insert(expected.end(), c.answers.begin(), c.answers.end());
    expected.push_back("Saved.");
    expected.push_back("Loaded " + std::to_string(c.entitiesAfter) + " model-space entities.");
    EXPECT_EQ(run("LOAD victim.kvbin\n" + c.input + "\nSAVE after.kvbin\nLOAD after.kvbin\n"),
              expected);
  }
  // Reading a device to its limit would have taken gigabytes.
  EXPECT_LT(platform::readProcessMemory()->peakWorkingSetBytes - peakBefore,
            std::uint64_t{256} << 20);
  // Nothing was written but the check's own file; nothing that was there changed.
  std::map<fs::path, std::string> after;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path()))
    if (entry.is_regular_file() && entry.path().filename() != "after.kvbin")
      after[entry.path()] = test::readFileBytes(entry.path());
  EXPECT_TRUE(after == before);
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

TEST(CliProgram, BannerExitCodesAndNoWindowToolkit) {
  const std::string program = KV_CLI_PROGRAM;
  const test::ToolResult banner =
      shell("printf 'quit\\n' | KALVENOR_CURSOR_SIMD=0 '" + program + "'; echo \"rc=$?\"");
  EXPECT_EQ(banner.output, std::string(kScalarBanner) + "Command: rc=0\n");

  // A closed standard output or a reader that went away: exit code 1, no signal.
  EXPECT_EQ(shell("printf 'PLOT\\n' | '" + program + "' >&-; echo \"rc=$?\"").output, "rc=1\n");
  EXPECT_EQ(
      shell("( yes PLOT | '" + program + "'; echo \"rc=$?\" >&2 ) | head -c 10 >/dev/null").output,
      "rc=1\n");

  const test::ToolResult libraries = test::runTool({"ldd", program});
  EXPECT_EQ(libraries.exitCode, 0);
  EXPECT_EQ(libraries.output.find("gtk"), std::string::npos) << libraries.output;
}

// The typed leak screen runs in the console as in the window: a drawn room, then its report.
TEST(CliProgram, LeakScreenOfADrawnRoom) {
  const std::string program = KV_CLI_PROGRAM;
  const test::ToolResult run =
      shell("printf 'RECTANGLE\\n0,0\\n1000\\n1000\\nLEAKSIM 500 500\\n' | '" + program + "'");
  EXPECT_NE(run.output.find(
                "Command: LEAKSIM preliminary 2D pathway screen: 0 potential exit(s), exterior "
                "fraction=0.000, closed boundaries=1, open/branched edges=0, BLOCK leaves=0, XREF "
                "placements=0. No pressure/elevation/waterproofing model. Layer #1\n"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace kv
