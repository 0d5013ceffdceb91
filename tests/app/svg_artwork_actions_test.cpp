// IMPORTSVG, EXPORTSVG and IMPORTPDF typed in the window: the dialogs, the status lines, the
// report boxes, the tab named after an imported file, the fitted view, and Cancel or a failure
// leaving the drawing, the tab and the view as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/app/created_window.h"
#include "tests/exchange/artwork/artwork_file_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Types SVG and PDF commands into a window whose host answers the file dialogs from a queue and
// records dialogs, message boxes and repaints. Each test writes its input into a private folder,
// queues the path with choose, submits the command and then checks the status text, boxes, tab
// name, view scale and drawing. An answer must be queued before its command, since an empty queue
// counts as a cancelled dialog. The PDF and AI tests also put a shell script in the converter's
// place. The SVG text here lacks its closing tag, so that a test can append further elements
// before it.
constexpr char kOneLine[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
    "<line x1=\"10\" y1=\"10\" x2=\"190\" y2=\"90\" stroke=\"red\"/>";

// The window and its temporary folder live together, so a file written here exists for as long as
// the window may read it.
struct ImportWindow : CreatedWindow {
  std::filesystem::path write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir / name;
    test::writeFileBytes(path, text);
    return path;
  }
  // Queues one answer for one dialog. A test that runs two commands must call it before each of
  // them, or the second dialog is cancelled.
  void choose(const std::filesystem::path& path) {
    host.fileAnswers.push_back(msg::FileChoice{path.string(), 1});
  }
  // Returns a copy, so a name taken before an import can be compared with the name after it.
  std::string tabName() { return window.sessions.findTab()->displayName; }

  test::TempDir dir;
};

TEST(SvgActions, ImportNamesTheTabFitsTheViewAndReportsWarnings) {
  ImportWindow w;
  const std::string tabBefore = w.tabName();
  // Without warnings there is no box; an unsupported element gives one line in it.
  w.choose(w.write("plain.svg", std::string(kOneLine) + "</svg>"));
  w.submit("IMPORTSVG");
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].name, "Scalable Vector Graphics (*.svg)");
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].pattern, "*.svg");
  // The single line element is the one entity counted; the svg root adds none.
  EXPECT_EQ(w.window.statusText, "SVG imported: 1 entities");
  EXPECT_TRUE(w.host.messageBoxes.empty());
  EXPECT_EQ(w.tabName(), "plain.svg");
  EXPECT_NE(w.tabName(), tabBefore);
  EXPECT_TRUE(w.window.activeTabPath().empty());  // SAVE still asks where to write
  // The drawing is 200 by 100 units, and fitting it to the window moves the scale away from its
  // starting 1.0.
  EXPECT_NE(w.window.viewScale, 1.0);

  // The same line plus one element the importer skips: the count stays at 1 entity, and the
  // skipped element appears only in the report box.
  w.choose(w.write("warned.svg", std::string(kOneLine) + "<a/></svg>"));
  w.submit("IMPORTSVG");
  EXPECT_EQ(w.window.statusText, "SVG imported: 1 entities");
  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].caption, "SVG safe import report");
  EXPECT_EQ(w.host.messageBoxes[0].icon, msg::MessageBoxIcon::kInformation);
  EXPECT_EQ(w.host.messageBoxes[0].text,
            "SVG import completed with these limitations:\n\n"
            "- Unsupported SVG element skipped: <a>\n");
  EXPECT_EQ(w.tabName(), "plain.svg");  // a named tab keeps its name
}

TEST(SvgActions, CancelAndFailureChangeNothing) {
  ImportWindow w;
  const std::string tab = w.tabName();
  const double scale = w.window.viewScale;
  // Taken before the commands, because an equal revision afterwards shows that the store was not
  // touched at all, which an entity count could miss.
  const std::uint64_t revision = w.window.document.store.revision;
  w.submit("IMPORTSVG");  // no answer: cancelled
  EXPECT_TRUE(w.host.messageBoxes.empty());

  // The text breaks off inside a tag, so parsing fails after the dialog has already been answered.
  w.choose(w.write("broken.svg", "<svg><line"));
  w.submit("IMPORTSVG");
  EXPECT_TRUE(w.window.statusText.starts_with("SVG import failed: ")) << w.window.statusText;
  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].caption, "SVG safe import");
  EXPECT_EQ(w.host.messageBoxes[0].icon, msg::MessageBoxIcon::kError);
  // The reason is worded by the importer, so the test checks only its prefix in the status line
  // and then that the box repeats the whole line.
  EXPECT_EQ(w.host.messageBoxes[0].text, w.window.statusText);
  EXPECT_EQ(w.tabName(), tab);
  EXPECT_EQ(w.window.viewScale, scale);
  EXPECT_EQ(w.window.document.store.revision, revision);
}

TEST(SvgActions, ExportProposesDrawingSvgAndNamesTheFile) {
  ImportWindow w;
  Vec2 a{0, 0};
  Vec2 b{100, 50};
  w.window.document.store.addLine(a, b, w.window.document.defaultEntityStyle());
  // Nothing is queued, so this run only records what the dialog proposed; the status keeps the
  // command's name "Export SVG" and no file is written.
  w.submit("EXPORTSVG");  // cancelled
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].initialName, "drawing.svg");
  EXPECT_EQ(w.host.fileDialogs[0].defaultExtension, "svg");
  EXPECT_EQ(w.window.statusText, "Export SVG");

  const std::filesystem::path target = w.dir / "out.svg";
  w.choose(target);
  w.submit("EXPORTSVG");
  EXPECT_EQ(w.window.statusText, "SVG exported: out.svg");
  EXPECT_NE(test::readFileBytes(target).find("<svg"), std::string::npos);

  // The folder "missing" is never created, so the file cannot be opened for writing and the
  // command must report that.
  w.choose(w.dir / "missing" / "out.svg");
  w.submit("EXPORTSVG");
  EXPECT_TRUE(w.window.statusText.starts_with("SVG export failed: ")) << w.window.statusText;
}

// The converter is replaced by a stand-in interpreter that copies a prepared interchange file
// where the script would write it.
struct ArtworkWindow : ImportWindow {
  // Writes the body as an executable shell script and points KALVENOR_PYTHON at it. The owner
  // permissions are needed because the file is started as a program. It must be called before the
  // import command is submitted.
  void useStub(const std::string& body) {
    const std::filesystem::path stub = dir / "python-stub";
    test::writeFileBytes(stub, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    python.emplace("KALVENOR_PYTHON", stub.c_str());
  }
  // Optional because the path of the stub is known only once useStub has written it. As a member
  // of the derived struct it is destroyed before the base's folder, so the variable stops pointing
  // at the stub before the stub is deleted.
  std::optional<test::ScopedVariable> python;
};

TEST(ArtworkActions, ImportReportsObjectsAndNotesThenReady) {
  ArtworkWindow w;
  const std::filesystem::path prepared = w.dir / "prepared.bin";
  // Two separate paths, one 100 long and one 50 long, account for the "2 objects" in the status
  // and the two selected entities; the note in the header becomes the single line of the report
  // box.
  test::ArtworkFileBuilder()
      .header(2, {"clipping path ignored"})
      .path(1, 0xFF0000, "A", {{{0, 0}, {100, 0}}})
      .path(1, 0x0000FF, "A", {{{0, 0}, {0, 50}}})
      .write(prepared);
  // The script's third argument is the output path, so copying the prepared file there stands for
  // a successful conversion. The PDF's own content is never looked at by the stub.
  w.useStub("cp '" + prepared.string() + "' \"$3\"");
  w.choose(w.write("plan.pdf", "%PDF-1.4\n"));
  std::vector<std::string> shown;
  // The result line is replaced by "Ready" before submit returns, so it can be seen only by
  // recording the status at each forced repaint.
  w.host.onRepaintNow = [&] { shown.push_back(w.window.statusText); };
  w.submit("IMPORTPDF");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Imported 2 objects; lineweight removed"),
            shown.end());
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].name, "PDF (*.pdf)");
  EXPECT_EQ(w.host.fileDialogs[0].filters[1].name, "Illustrator AI (*.ai)");
  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].caption, "PDF / AI import report");
  EXPECT_EQ(w.host.messageBoxes[0].text,
            "Import completed with these limitations:\n\n- clipping path ignored\n");
  EXPECT_EQ(w.window.statusText, "Ready");
  EXPECT_EQ(w.tabName(), "plan.pdf");
  // The imported objects are left selected, one entity for each of the two paths.
  EXPECT_EQ(w.window.document.selectedEntities.size(), 2u);
  EXPECT_NE(w.window.viewScale, 1.0);
}

TEST(ArtworkActions, AFailedImportShowsTheErrorAndLeavesTheDrawing) {
  ArtworkWindow w;
  // A non-zero exit without any output file is the failure being tested.
  w.useStub("exit 3");
  const std::string tab = w.tabName();
  w.choose(w.write("art.ai", "%!PS\n"));
  std::vector<std::string> shown;
  w.host.onRepaintNow = [&] { shown.push_back(w.window.statusText); };
  w.submit("IMPORTAI");
  // Only the prefix is compared, since the rest of the line is the reason for the failure. As in
  // the successful import, the line is visible only during a repaint.
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
    return line.starts_with("PDF / AI import failed: ");
  }));
  // IMPORTAI lists the AI filter first, where IMPORTPDF lists PDF first and AI second.
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].name, "Illustrator AI (*.ai)");
  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].caption, "PDF / AI import");
  EXPECT_EQ(w.host.messageBoxes[0].icon, msg::MessageBoxIcon::kError);
  EXPECT_FALSE(w.host.messageBoxes[0].text.empty());
  EXPECT_EQ(w.window.statusText, "Ready");
  EXPECT_EQ(w.tabName(), tab);
  EXPECT_TRUE(w.window.document.store.entityIndex.empty());
}

}  // namespace
}  // namespace kv::ui
