// The check a user makes with outside files: DXF drawings ezdxf writes in every version from R12
// to R2018, the drawing of every kind DWG export carries, and the project's own DXF fixtures of
// every kind go through the console program (IMPORTDXF, SAVE as DWG, IMPORTDWG, SAVE as DXF),
// and ezdxf must find the result clean, with the entity counts per kind that the same drawing
// has when saved as DXF without the DWG round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

constexpr char kVersionsScript[] = KV_SOURCE_DIR "/tests/dwg/export/ezdxf_versions.py";
// DXF drawings of every kind the import reads, kept as the import fuzzer's seeds.
constexpr char kFixtures[] = KV_SOURCE_DIR "/tests/fuzz/corpus/dxf_import_fuzz";

TEST(DwgExportChain, DrawingsOfEveryVersionAndKindSurviveTheDwgRound) {
  if (!std::filesystem::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
    KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  // Either the script's arguments before the file name (a mixed drawing in one version, or every
  // kind: wide polylines, hatches and paper-space content among them) or a fixture's name.
  struct Drawing {
    std::vector<std::string> script;
    const char* fixture;
  };
  const Drawing drawings[] = {{{"write", "R12"}, nullptr},
                              {{"write", "R2000"}, nullptr},
                              {{"write", "R2004"}, nullptr},
                              {{"write", "R2007"}, nullptr},
                              {{"write", "R2010"}, nullptr},
                              {{"write", "R2013"}, nullptr},
                              {{"write", "R2018"}, nullptr},
                              {{"every"}, nullptr},
                              {{}, "areas.dxf"},
                              {{}, "blocks_layers_references.dxf"},
                              {{}, "curves.dxf"},
                              {{}, "lines_points_inserts.dxf"},
                              {{}, "polylines.dxf"},
                              {{}, "texts_dimensions.dxf"}};
  for (const Drawing& drawing : drawings) {
    SCOPED_TRACE(drawing.fixture ? drawing.fixture : drawing.script.back());
    test::TempDir dir;
    if (drawing.fixture) {
      std::filesystem::copy_file(std::filesystem::path(kFixtures) / drawing.fixture,
                                 dir / "src.dxf");
    } else {
      std::vector<std::string> command{"/usr/bin/python3", kVersionsScript};
      command.insert(command.end(), drawing.script.begin(), drawing.script.end());
      command.push_back((dir / "src.dxf").string());
      const test::ToolResult written = test::runTool(command);
      if (written.exitCode == 3) KV_SKIP_WITHOUT_PEER() << "no Python with ezdxf";
      ASSERT_EQ(written.exitCode, 0) << written.output;
    }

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
