// The check a user makes with outside files: DXF drawings ezdxf writes in every version from R12
// to R2018, and the drawing of every kind DWG export carries, go through the console program
// (IMPORTDXF, SAVE as DWG, IMPORTDWG, SAVE as DXF), and ezdxf must find the result clean, with
// the entity counts per kind that the same drawing has when saved as DXF without the DWG round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

constexpr char kVersionsScript[] = KV_SOURCE_DIR "/tests/dwg/export/ezdxf_versions.py";

TEST(DwgExportChain, EzdxfDrawingsOfEveryVersionSurviveTheDwgRound) {
  if (!std::filesystem::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
    GTEST_SKIP() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  // The script's arguments before the file name: a mixed drawing in one version, or every kind
  // (wide polylines, hatches and paper-space content among them).
  const std::vector<std::vector<std::string>> drawings{
      {"write", "R12"},   {"write", "R2000"}, {"write", "R2004"}, {"write", "R2007"},
      {"write", "R2010"}, {"write", "R2013"}, {"write", "R2018"}, {"every"}};
  for (const std::vector<std::string>& drawing : drawings) {
    SCOPED_TRACE(drawing.back());
    test::TempDir dir;
    std::vector<std::string> command{"/usr/bin/python3", kVersionsScript};
    command.insert(command.end(), drawing.begin(), drawing.end());
    command.push_back((dir / "src.dxf").string());
    const test::ToolResult written = test::runTool(command);
    if (written.exitCode == 3) GTEST_SKIP() << "no Python with ezdxf";
    ASSERT_EQ(written.exitCode, 0) << written.output;

    test::writeFileBytes(dir / "input.txt",
                         "IMPORTDXF src.dxf\nSAVE direct.dxf\nSAVE round.dwg\nIMPORTDWG round.dwg\n"
                         "SAVE round.dxf\nQUIT\n");
    const test::ToolResult run =
        test::runTool({"/bin/sh", "-c",
                       "cd '" + dir.path().string() +
                           "' && KALVENOR_DWG_BRIDGE='" KV_DWG_BRIDGE_PROGRAM
                           "' KALVENOR_DWGREAD= '" KV_CLI_PROGRAM "' < input.txt"},
                      120);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Imported round.dwg"), std::string::npos) << run.output;
    EXPECT_EQ(test::readFileBytes(dir / "round.dwg").substr(0, 6), "AC1015");

    const test::ToolResult checked =
        test::runTool({"/usr/bin/python3", kVersionsScript, "check", (dir / "direct.dxf").string(),
                       (dir / "round.dxf").string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_EQ(checked.output, "ok\n");
  }
}

}  // namespace
}  // namespace kv
