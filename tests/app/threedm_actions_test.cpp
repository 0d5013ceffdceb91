// IMPORT3DM, EXPORT3DM, ORTHO5 and MAKE2D in the window: the dialogs, the status lines, the
// tab's path kept, and one undo removing what each added.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "exchange/threedm/threedm_bridge.h"
#include "platform/process/restricted_process.h"
#include "tests/app/created_window.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Runs the 3DM commands against real model files and checks the status line, the drawing and what
// one undo takes away. A Node script writes each model into the test's folder, choose queues its
// path for the next file dialog, and submit runs the command, which reaches openNURBS through the
// bridge program named in an environment variable. The model must be written and queued before the
// command, because an empty queue means a cancelled dialog. The folder is declared before the two
// variables, since the data folder's path is built from it and it must outlive both.
struct ThreeDmWindow : CreatedWindow {
  // The bridge the tests built; a model rhino3dm wrote into the test's folder.
  std::filesystem::path writeModel(const std::string& name) {
    platform::RestrictedProcess writer;
    const std::filesystem::path path = dir / (name + ".3dm");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a path.
    EXPECT_TRUE(platform::launchRestrictedProcess(
        writer,
        {KV_NODE_EXECUTABLE, KV_SOURCE_DIR "/tests/exchange/threedm/write_models.js", name,
         path.string()},
        dir.path()));
    // Waiting for the exit is what makes the file ready to import; a script still running after a
    // minute counts as a failure.
    EXPECT_EQ(writer.wait(std::chrono::seconds(60)), 0);
    return path;
  }
  void choose(const std::filesystem::path& path) {
    host.fileAnswers.push_back(msg::FileChoice{path.string(), 1});
  }
  // The second argument is the control character the keyboard sends along with the key: Z is the
  // 26th letter, hence 0x1A.
  void undo() { press('Z', 0x1A, msg::kModifierControl); }

  test::TempDir dir;
  // Set for the window's whole life, so that a command submitted at any point in a test finds the
  // bridge.
  test::ScopedVariable bridge{kThreeDmBridgeVariable, KV_3DM_BRIDGE_PROGRAM};
  // Imported models are recorded among the recent previews, here instead of the user's.
  test::ScopedVariable dataHome{"XDG_DATA_HOME", (dir / "data").c_str()};
};

TEST(ThreeDmActions, ImportMergesTheModelAndOneUndoRemovesIt) {
  ThreeDmWindow w;
  const std::filesystem::path model = w.writeModel("import_mix");
  // Importing merges into the open drawing, so the tab must go on pointing at whatever it was
  // saved as, not at the model.
  const std::filesystem::path tabPath = w.window.activeTabPath();
  w.choose(model);
  w.submit("IMPORT3DM");
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  const msg::FileDialogRequest& dialog = w.host.fileDialogs[0];
  ASSERT_EQ(dialog.filters.size(), 2u);
  EXPECT_EQ(dialog.filters[0].name, "Rhino 3DM (*.3dm)");
  EXPECT_EQ(dialog.filters[0].pattern, "*.3dm");
  EXPECT_EQ(dialog.filters[1].name, "All Files");
  EXPECT_EQ(dialog.filters[1].pattern, "*.*");
  EXPECT_EQ(w.window.statusText,
            "3DM model: 8 direct, 2 block defs, 6 instances; 1 XY wireframe proxies, 0 "
            "unsupported");
  EXPECT_FALSE(w.window.progress.active);
  EXPECT_EQ(w.window.activeTabPath(), tabPath);
  EXPECT_FALSE(w.window.document.store.entityIds().empty());
  // Unlike the PDF import, this one leaves nothing selected.
  EXPECT_TRUE(w.window.document.selectedEntities.empty());

  w.undo();
  EXPECT_TRUE(w.window.document.store.entityIds().empty());
  // Block definitions are kept apart from the entities, so an undo that restored only the entities
  // would leave the model's two definitions behind.
  EXPECT_TRUE(w.window.document.blocks.definitions().empty());
}

TEST(ThreeDmActions, ImportRefusalsAndACancelledDialog) {
  ThreeDmWindow w;
  const std::size_t entries = w.journal().entries().size();
  w.submit("3DMIMPORT");  // no answer: cancelled
  EXPECT_TRUE(w.window.document.store.entityIds().empty());

  // This model can be read but holds nothing the import can use, which must give an error and not
  // an import of 0 objects.
  w.choose(w.writeModel("annotations_only"));
  w.submit("IMPORT3DM");
  EXPECT_EQ(w.window.statusText,
            "3DM import error: 3DM was read, but no supported root geometry or instance "
            "definitions were found");
  EXPECT_TRUE(w.window.document.store.entityIds().empty());
  EXPECT_GE(w.journal().entries().size(), entries);
}

TEST(ThreeDmActions, ExportWritesAModelOrSaysWhyNot) {
  ThreeDmWindow w;
  const std::filesystem::path target = w.dir / "drawing.3dm";
  w.choose(target);
  // The drawing is empty here; exporting it still writes a valid file and is not refused.
  w.submit("EXPORT3DM");
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].initialName, "drawing.3dm");
  EXPECT_EQ(w.host.fileDialogs[0].defaultExtension, "3dm");
  EXPECT_EQ(w.window.statusText, "3DM exported (openNURBS via rhino3dm 8.35.0)");
  std::ifstream in(target, std::ios::binary);
  // The text every 3DM file opens with is 24 characters long, counting its final space, so exactly
  // that many are read and compared.
  std::string head(24, '\0');
  in.read(head.data(), 24);
  EXPECT_EQ(head, "3D Geometry File Format ");

  // A folder cannot be written over.
  w.choose(w.dir.path());
  w.submit("3DM");
  EXPECT_EQ(w.window.statusText, "3DM export error: openNURBS failed to write 3DM");
}

TEST(ThreeDmActions, Ortho5LaysOutTheCubeAndKeepsTheTabPath) {
  ThreeDmWindow w;
  const std::filesystem::path tabPath = w.window.activeTabPath();
  w.choose(w.writeModel("cube_brep"));
  w.submit("ORTHO5");
  // A cube has 12 edges and each of the 5 views draws all of them, 5 x 12 = 60, with one label for
  // each view.
  EXPECT_EQ(w.window.statusText, "ORTHO5: 60 projected entities + 5 labels");
  EXPECT_EQ(w.window.activeTabPath(), tabPath);
  // Kind 8 is text, so this finds the five labels among the 65 entities.
  const std::vector<std::uint64_t> texts = w.window.document.store.entityIdsOfKind(8);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(w.window.document.store.findText(texts[0])->height, 250.0);
  w.undo();
  EXPECT_TRUE(w.window.document.store.entityIds().empty());

  // The extension is right but the content is not, so the dialog accepts the file and the reading
  // fails. The stream closes with the statement, before the command opens the file.
  std::ofstream(w.dir / "notes.3dm") << "just some text\n";
  w.choose(w.dir / "notes.3dm");
  w.submit("5VIEW");
  EXPECT_EQ(w.window.statusText, "ORTHO5 error: openNURBS failed to read 3DM for ORTHO5");
}

TEST(ThreeDmActions, MakeTwoDIsUndoneInOneStep) {
  ThreeDmWindow w;
  // The empty last line ends LINE; MAKE2D then starts with no command running.
  for (const char* line : {"LINE", "0,0", "10,0", ""})
    w.submit(line);
  Document& drawing = w.window.document;
  ASSERT_EQ(drawing.store.entityIds().size(), 1u);
  const std::uint64_t id = drawing.store.entityIds().front();
  // The height turns the flat line into an upright face 10 long and 5 high, whose four border
  // edges are the 4 visible ones. Without it there would be nothing to extrude.
  drawing.solarHeights[id] = 5;
  drawing.setEntitySelection({id});
  w.submit("MAKE2D");
  EXPECT_EQ(w.window.statusText,
            "MAKE2D created 4 visible and 0 hidden native 2D edges from 1 extruded closed "
            "contour(s).");
  // The source line is kept: 1 + 4 = 5. The single undo must remove the four edges and leave that
  // line.
  EXPECT_EQ(drawing.store.entityIds().size(), 5u);
  w.undo();
  EXPECT_EQ(w.window.document.store.entityIds().size(), 1u);
}

}  // namespace
}  // namespace kv::ui
