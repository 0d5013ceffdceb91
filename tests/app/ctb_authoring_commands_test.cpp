// CTBCREATE and CTBEDIT typed in the window: the plot-style editor on a new table or a copy of
// the drawing's, the save dialog, the file written as a native table or a CTB, and the drawing's
// table replaced only once the file is saved.
#include <gtest/gtest.h>

#include <string>

#include "app/plot_style_editor/ctb_editor_dialog.h"
#include "app/plot_style_editor/ctb_editor_layout.h"
#include "app/plot_style_editor/plot_style_presets.h"
#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_table_file.h"
#include "tests/app/created_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

// The recording host plays both dialogs: formScript acts inside the editor and fileAnswers
// supplies the path for saving, so a test sets them before submit runs the command. The drawing
// starts with a recognisable table, kept in before, and shown receives the table the editor opened
// with. Comparing these tells a new table from a copy, and comparing the drawing with before shows
// whether a cancelled or failed save left it alone.
struct AuthoringWindow : CreatedWindow {
  AuthoringWindow() {
    PlotStyleTable table = window.document.plotStyles;
    // 0.61 differs from the 0.25 of a new table, so entry 2 reveals which table an edit began
    // with.
    table.entries[2].lineweightMm = 0.61;
    table.name = "drawing.ctb";
    window.document.plotStyles = table;
    window.document.plotStyleDisplay = 0;
    before = table;
  }
  void saveAs(const std::filesystem::path& path) {
    host.fileAnswers.push_back(platform::ui::FileChoice{path.string(), 1});
  }
  // The editor: the lineweight of ACI 1 typed, then SAVE CTB; the editor's table seen first.
  void editAndSave(const std::string& lineweight) {
    // The script runs later, inside submit, so lineweight is captured by value. The captured this
    // requires the window to outlive the script.
    host.formScript = [this, lineweight](test::RecordingFormWindow& form) {
      // The cast is valid only for the plot-style editor's form, so this script must not be left
      // set when another form opens.
      auto& dialog = static_cast<CtbEditorDialog&>(form.handler);
      // Copied before anything is typed, because the typed lineweight ends up in the dialog's
      // table.
      shown = dialog.state().table;
      form.type(kCtbLineweightField, lineweight);
      dialog.command(form, kCtbOk);
    };
  }

  test::TempDir dir;
  PlotStyleTable before;
  PlotStyleTable shown;
};

TEST(CtbAuthoring, CreateStartsFromQuarterMillimetreEntriesAndSavesANativeTable) {
  AuthoringWindow w;
  w.editAndSave("0.7");
  w.saveAs(w.dir / "x.kvplot");
  w.submit("CTBCREATE");
  EXPECT_EQ(w.shown, newPlotStyleTable());
  EXPECT_EQ(w.host.formTitles.back(), kCtbEditorTitle);
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  const platform::ui::FileDialogRequest& request = w.host.fileDialogs[0];
  EXPECT_EQ(request.initialName, "Kalvenor.ctb");
  EXPECT_EQ(request.defaultExtension, "ctb");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[1].name, "Kalvenor Native (*.kvplot)");

  EXPECT_EQ(w.window.statusText, "New plot style saved: x.kvplot");
  EXPECT_EQ(w.window.document.plotStyleDisplay, 1);
  // The file holds the drawing's new table (in the native file's single precision).
  ASSERT_TRUE(writePlotTableFile(w.window.document.plotStyles, w.dir / "expected.kvplot"));
  EXPECT_EQ(test::readFileBytes(w.dir / "x.kvplot"),
            test::readFileBytes(w.dir / "expected.kvplot"));
  // Entry 1 has the typed value and entry 2 the new table's 0.25; the drawing's earlier 0.61 has
  // been replaced.
  EXPECT_DOUBLE_EQ(w.window.document.plotStyles.entries[1].lineweightMm, 0.7);
  EXPECT_DOUBLE_EQ(w.window.document.plotStyles.entries[2].lineweightMm, 0.25);
}

TEST(CtbAuthoring, EditStartsFromACopyAndAnyOtherNameIsACtb) {
  AuthoringWindow w;
  w.editAndSave("1.2");
  // The name contains .CTB but ends in .txt. Its last extension is not .kvplot, so the file is
  // written as a CTB.
  w.saveAs(w.dir / "Plan.CTB.txt");
  w.submit("CTBEDIT");
  EXPECT_EQ(w.shown, w.before);
  EXPECT_EQ(w.window.statusText, "New plot style saved: Plan.CTB.txt");
  PlotStyleTable saved;
  std::string reason;
  ASSERT_TRUE(readCtbFile(saved, w.dir / "Plan.CTB.txt", &reason)) << reason;
  EXPECT_DOUBLE_EQ(saved.entries[1].lineweightMm, 1.2);
  EXPECT_DOUBLE_EQ(saved.entries[2].lineweightMm, 0.61);
  // The drawing's table keeps its own name and does not take that of the saved file.
  EXPECT_EQ(w.window.document.plotStyles.name, "drawing.ctb");
  EXPECT_DOUBLE_EQ(w.window.document.plotStyles.entries[1].lineweightMm, 1.2);

  w.editAndSave("0.5");
  w.saveAs(w.dir / "UPPER.KVPLOT");
  w.submit("ctbedit");
  // The native reader accepts the file, so the upper-case extension selects the native format just
  // as .kvplot does.
  EXPECT_TRUE(readPlotTableFile(saved, w.dir / "UPPER.KVPLOT"));
}

TEST(CtbAuthoring, CancelInTheEditorOrTheSaveDialogChangesNothing) {
  AuthoringWindow w;
  w.host.formScript = [](test::RecordingFormWindow& form) {
    form.type(kCtbLineweightField, "3");
    form.click(kCtbCancel);
  };
  // This answer is meant to stay unused: if the save dialog opened after the cancel, it would
  // receive this path and never.ctb would appear.
  w.saveAs(w.dir / "never.ctb");
  w.submit("CTBEDIT");
  EXPECT_EQ(w.window.document.plotStyles, w.before);
  EXPECT_TRUE(w.host.fileDialogs.empty());

  // The unused answer has to go, or the second run would save to it. With none queued, the save
  // dialog counts as cancelled.
  w.host.fileAnswers.clear();
  w.editAndSave("3");
  w.submit("CTBCREATE");
  // The single request belongs to CTBCREATE, since the cancelled editor never reached the save
  // dialog.
  EXPECT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.window.document.plotStyles, w.before);
  EXPECT_EQ(w.window.document.plotStyleDisplay, 0);
  EXPECT_FALSE(std::filesystem::exists(w.dir / "never.ctb"));
}

TEST(CtbAuthoring, ALinkAtTheTargetFailsAndKeepsTheTable) {
  AuthoringWindow w;
  const std::filesystem::path victim = w.dir / "victim.txt";
  test::writeFileBytes(victim, "victim");
  const std::filesystem::path link = w.dir / "link.ctb";
  // The chosen name is a link to an existing file, so a save that followed it would overwrite
  // victim.txt.
  std::filesystem::create_symlink(victim, link);
  w.editAndSave("0.35");
  w.saveAs(link);
  w.submit("CTBCREATE");
  EXPECT_EQ(w.window.statusText, "CTB creation failed: cannot create CTB");
  // The drawing takes the edited table only after a successful save, so the typed 0.35 must not
  // show up here.
  EXPECT_EQ(w.window.document.plotStyles, w.before);
  EXPECT_EQ(w.window.document.plotStyleDisplay, 0);
  EXPECT_EQ(test::readFileBytes(victim), "victim");
}

}  // namespace
}  // namespace kv::ui
