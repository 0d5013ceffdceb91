// LAYERIMPORT and its siblings in the window: the dialog, the report of the merge counts, the
// refusal while a CAD import runs, and a source that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dwg/convert/fallback_converters.h"
#include "platform/process/restricted_process.h"
#include "tests/app/cad_import_window.h"
#include "tests/support/missing_peer.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

std::vector<std::string> layerNames(const Document& drawing) {
  std::vector<std::string> names;
  for (const LayerRecord& layer : drawing.layers.records())
    names.push_back(layer.name);
  return names;
}

// Runs a writer program into dir; false when it could not run.
int runWriter(const std::vector<std::string>& arguments, const std::filesystem::path& dir) {
  platform::RestrictedProcess writer;
  if (!platform::launchRestrictedProcess(writer, arguments, dir)) return -1;
  return writer.wait(std::chrono::seconds(60));
}

struct LayerImportWindow : CadImportWindow {
  LayerImportWindow() { window.document.layers.ensureLayer("A"); }
  // Layers A and B written by ezdxf; empty when ezdxf is not installed.
  std::filesystem::path writeEzdxfLayers() {
    const std::filesystem::path path = dir / "layers.dxf";
    const int code = runWriter(
        {"/usr/bin/python3", KV_SOURCE_DIR "/tests/app/ezdxf_drawing.py", "layers", path.string()},
        dir.path());
    if (code == 3) return {};
    EXPECT_EQ(code, 0);
    return path;
  }
  void choose(const std::filesystem::path& path) {
    host.fileAnswers.push_back(msg::FileChoice{path.string(), 1});
  }
};

TEST(LayerImportDialog, ReportsTheCountsAndJournalsTheImport) {
  LayerImportWindow w;
  const std::filesystem::path source = w.writeEzdxfLayers();
  if (source.empty()) KV_SKIP_WITHOUT_PEER() << "ezdxf is not installed for /usr/bin/python3";
  w.choose(source);
  w.submit("LAYERIMPORT");
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  ASSERT_EQ(w.host.fileDialogs[0].filters.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].name, "AutoCAD DWG/DXF (*.dwg;*.dxf)");
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].pattern, "*.dwg;*.dxf");
  // Layer 0 is in both drawings and counts among the kept ones.
  EXPECT_EQ(w.window.statusText, "DWG layers: added=1 replaced=0 kept=2 renamed=0");
  EXPECT_EQ(layerNames(w.window.document), (std::vector<std::string>{"0", "A", "B"}));
  bool journaled = false;
  for (const DocumentCheckpoint& entry : w.journal().entries())
    journaled = journaled || entry.label == "LAYERIMPORT";
  EXPECT_TRUE(journaled);
}

// The three commands choose the merge mode.
TEST(LayerImportDialog, EachCommandMergesInItsMode) {
  const struct {
    const char* command;
    const char* status;
  } cases[] = {
      {"LAYERIMPORT", "DWG layers: added=1 replaced=0 kept=2 renamed=0"},
      {"LAYERIMPORTREPLACE", "DWG layers: added=1 replaced=2 kept=0 renamed=0"},
      {"LAYERIMPORTRENAME", "DWG layers: added=3 replaced=0 kept=0 renamed=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    LayerImportWindow w;
    Document source;
    source.layers.addLayers({"A", "B"});
    Vec2 start{0, 0};
    Vec2 end{10, 0};
    source.store.addLine(start, end, source.defaultEntityStyle());
    std::string error;
    ASSERT_TRUE(source.exportDxf(w.dir / "source.dxf", &error)) << error;
    w.choose(w.dir / "source.dxf");
    w.submit(c.command);
    EXPECT_EQ(w.window.statusText, c.status);
  }
}

TEST(LayerImportDialog, ACancelledDialogOrABrokenFileChangesNothing) {
  LayerImportWindow w;
  const std::size_t entries = w.journal().entries().size();
  w.submit("LAYERIMPORT");  // no answer: cancelled
  EXPECT_EQ(layerNames(w.window.document), (std::vector<std::string>{"0", "A"}));
  EXPECT_FALSE(w.window.statusText.starts_with("DWG layers"));

  // An entity cut out of a drawing, no drawing itself: the reader refuses the file.
  std::ofstream(w.dir / "broken.dxf") << "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";
  w.choose(w.dir / "broken.dxf");
  w.submit("LAYERIMPORTRENAME");
  EXPECT_TRUE(w.window.statusText.starts_with("LAYERIMPORT failed: ")) << w.window.statusText;
  EXPECT_GT(w.window.statusText.size(), std::string("LAYERIMPORT failed: ").size());
  EXPECT_EQ(layerNames(w.window.document), (std::vector<std::string>{"0", "A"}));
  for (std::size_t i = entries; i < w.journal().entries().size(); ++i)
    EXPECT_NE(w.journal().entries()[i].label, "LAYERIMPORT");
}

TEST(LayerImportDialog, IsRefusedWhileACadImportRuns) {
  LayerImportWindow w;
  w.window.importCadFile(w.writeRectangleDxf("d.dxf"));
  ASSERT_TRUE(w.window.cadImport.cadImportProgress.running());
  w.submit("LAYERIMPORT");
  EXPECT_EQ(w.window.statusText, "DWG layer importer is busy");
  EXPECT_TRUE(w.host.fileDialogs.empty());
}

// A DWG goes through the real bridge; its layer Walls arrives.
TEST(LayerImportDialog, ReadsTheLayersOfADwg) {
  if (!std::filesystem::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
    KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  const std::filesystem::path node = findExecutableOnPath("node");
  ASSERT_FALSE(node.empty());
  LayerImportWindow w;
  const std::filesystem::path source = w.dir / "plan.dwg";
  ASSERT_EQ(runWriter({node.string(), KV_SOURCE_DIR "/tests/dwg/bridge/write_test_dwg.mjs",
                       "end-to-end", source.string(), KV_DWG_BRIDGE_PROGRAM},
                      w.dir.path()),
            0);
  const test::ScopedVariable bridge("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM);
  w.choose(source);
  w.submit("LAYERIMPORT");
  EXPECT_TRUE(w.window.statusText.starts_with("DWG layers: added=1 ")) << w.window.statusText;
  EXPECT_TRUE(w.window.document.layers.findIdByName("Walls").has_value());
}

}  // namespace
}  // namespace kv::ui
