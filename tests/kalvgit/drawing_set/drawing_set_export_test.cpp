// Exporting the drawing-set batch: the published folder (copies, manifest, CTB, PDFs), the
// refusals before anything is written, and that every later failure publishes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/hash/sha256.h"
#include "document/document.h"
#include "kalvgit/drawing_set/drawing_set.h"
#include "kalvgit/drawing_set/internal/set_export.h"
#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_style_table.h"
#include "tests/document_io/line_drawings.h"
#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/kalvgit/test_files.h"
#include "tests/plot/pdf_test_files.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/temp_dir.h"
#include "xref/source_drawing/source_drawing.h"

namespace kv::drawing_binder {
namespace {

using kalvgit::test::countEntriesContaining;
using kalvgit::test::readFile;
using kalvgit::test::writeFile;
using Paths = std::vector<std::filesystem::path>;

// A drawing of one line from x0 to x0 + 1, with a reference block per path.
std::string lineDxf(int x0, const std::vector<std::string>& references = {}) {
  // In a DXF block record, flag 4 marks an external reference and group 1 carries its path. The
  // path also goes into the block's name, which keeps several references apart.
  kv::test::DxfDrawingText drawing;
  for (const std::string& path : references)
    drawing.blocks += kv::test::dxfBlock("R" + path, {{70, "4"}, {1, path}, {10, "0"}, {20, "0"}});
  drawing.entities = kv::test::lineRecord(std::to_string(x0), std::to_string(x0 + 1));
  return drawing.text();
}

// Inputs and output share one temporary directory, so a search through it finds a staging folder
// left anywhere beside the output.
class DrawingSetExport : public ::testing::Test {
 protected:
  // Ten drawings: eight plain ones, then a "plan.dxf" from each of two folders at sheets 9
  // and 10; the eighth is native and the first has a capital extension.
  Batch tenSheets() {
    // Writes the source files afresh on each call, so a test may call it again after a run that
    // altered one of them.
    Batch batch;
    Paths paths;
    for (int i = 1; i <= 8; ++i) {
      const std::string name = i == 1 ? "FIRST.DXF" : "s" + std::to_string(i) + ".dxf";
      paths.push_back(dir_ / "in" / name);
      if (i == 8) {
        paths.back() = dir_ / "in" / "s8.kvbin";
        std::filesystem::create_directories(paths.back().parent_path());
        EXPECT_TRUE(kv::test::documentWithLines(2).saveKvbinFile(paths.back()));
      } else {
        writeFile(paths.back(), lineDxf(i));
      }
    }
    // Two equal file names show that the sheet number keeps the copies apart, and the quote in the
    // second folder's name forces escaping in the manifest.
    for (const char* folder : {"east", "we\"st"}) {
      paths.push_back(dir_ / "in" / folder / "plan.dxf");
      // The size is already 9 or 10 here, so each plan.dxf holds a different line and a mix-up
      // between them would show in the comparison of contents.
      writeFile(paths.back(), lineDxf(static_cast<int>(paths.size())));
    }
    const Result added = batch.addFiles(paths);
    EXPECT_TRUE(added.ok) << added.message;
    return batch;
  }

  // For failures where the destination did not exist beforehand: neither it nor a staging folder
  // may remain.
  void expectNothingPublished(const std::filesystem::path& destination) const {
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_EQ(countEntriesContaining(dir_.path(), ".binder-stage-"), 0);
  }

  kv::test::TempDir dir_;
  // Must stay declared after dir_, since members are initialised in declaration order and this one
  // uses it.
  std::filesystem::path out_ = dir_ / "set";
};

TEST_F(DrawingSetExport, CopiesManifestAndCtbWithoutPdfs) {
  const Batch batch = tenSheets();
  // Export must leave the batch's list alone: the paths stay those of the sources and are not
  // redirected to the copies.
  const Paths before = batch.files;
  const Result result = batch.exportSet(out_, false);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "Exported CAD copies and CTB");
  EXPECT_EQ(result.outputFolder, out_);
  EXPECT_EQ(result.sheetCount, 10u);
  EXPECT_EQ(batch.files, before);

  std::string manifest = "Kalvenor.DrawingBinder.1\nSTYLE Technical\n";
  // Each copy gets its sheet number in two digits, then the original name with its extension and
  // case kept. The two plan.dxf files become 09_plan.dxf and 10_plan.dxf.
  const std::vector<std::string> copies{"01_FIRST.DXF", "02_s2.dxf",  "03_s3.dxf", "04_s4.dxf",
                                        "05_s5.dxf",    "06_s6.dxf",  "07_s7.dxf", "08_s8.kvbin",
                                        "09_plan.dxf",  "10_plan.dxf"};
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const std::filesystem::path copy = out_ / "sources" / copies[i];
    EXPECT_EQ(readFile(copy), readFile(batch.files[i])) << copies[i];
    std::string quotedSource = "\"";
    for (const char c : batch.files[i].string()) {
      // Quotes and backslashes in a source path are preceded by a backslash, so the folder we"st
      // is written as we\"st and the quoted field does not end early.
      if (c == '"' || c == '\\') quotedSource += '\\';
      quotedSource += c;
    }
    // A sheet's line holds its number, quoted source path, quoted copy name and the SHA-256 of the
    // source, which ties the copy to the exact bytes exported.
    manifest += "SHEET " + std::to_string(i + 1) + ' ' + quotedSource + "\" \"" + copies[i] +
                "\" " + sha256FileHex(batch.files[i]).value() + '\n';
  }
  EXPECT_EQ(readFile(out_ / "Drawing_Set.kvbinder"), manifest);
  // Guards the expected text itself: had the source path lost its quote, the escaping would go
  // untested while the comparison above still passed.
  EXPECT_NE(manifest.find("/we\\\"st/plan.dxf\""), std::string::npos);
  // rfind with position 0 tests for a prefix only. The compressed data after it is checked by the
  // read-back test.
  EXPECT_EQ(readFile(out_ / "Drawing_Set.ctb").rfind("PIAFILEVERSION_2.0,CTBVER1,compress", 0), 0u);
  // Without PDFs no pdf folder and no book may appear, not even empty ones.
  EXPECT_EQ(kv::test::folderEntries(out_),
            (std::set<std::string>{"Drawing_Set.ctb", "Drawing_Set.kvbinder", "sources"}));
  EXPECT_EQ(countEntriesContaining(dir_.path(), ".binder-stage-"), 0);

  // The same batch exports again to another folder, so a first export leaves nothing behind that
  // blocks a second.
  const Result again = batch.exportSet(dir_ / "second", false);
  EXPECT_TRUE(again.ok) << again.message;
}

TEST_F(DrawingSetExport, MonochromeCtbReadsBackBlackAtAQuarterMillimetre) {
  Batch batch = tenSheets();
  batch.style = Style::Monochrome;
  ASSERT_TRUE(batch.exportSet(out_, false).ok);
  EXPECT_EQ(readFile(out_ / "Drawing_Set.kvbinder")
                .rfind("Kalvenor.DrawingBinder.1\nSTYLE Monochrome\n", 0),
            0u);
  PlotStyleTable table;
  std::string reason;
  ASSERT_TRUE(readCtbFile(table, out_ / "Drawing_Set.ctb", &reason)) << reason;
  // Entry 0 comes back as the default, which is why the loop starts at 1.
  EXPECT_EQ(table.entries[0], PlotStyleEntry{});
  for (std::size_t aci = 1; aci < kPlotStyleEntryCount; ++aci) {
    EXPECT_FALSE(table.entries[aci].useObjectColor) << aci;
    EXPECT_EQ(table.entries[aci].rgb, 0u) << aci;
    EXPECT_DOUBLE_EQ(table.entries[aci].lineweightMm, 0.25) << aci;
  }
}

TEST_F(DrawingSetExport, SheetPdfsAndTheA3Book) {
  const Batch batch = tenSheets();
  const Result result = batch.exportSet(out_, true);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "Exported CAD copies, CTB, individual PDFs and Drawing_Set_A3.pdf");
  const std::set<std::string> pdfs = kv::test::folderEntries(out_ / "pdf");
  EXPECT_EQ(pdfs.size(), 10u);
  // Sheet PDFs take the copy's numbered name with the extension replaced, so the two plans stay
  // separate here too.
  EXPECT_TRUE(pdfs.count("01_FIRST.pdf"));
  EXPECT_TRUE(pdfs.count("09_plan.pdf"));
  EXPECT_TRUE(pdfs.count("10_plan.pdf"));
  const kv::test::ToolResult book =
      kv::test::runTool({"pdfinfo", (out_ / "Drawing_Set_A3.pdf").string()});
  ASSERT_EQ(book.exitCode, 0) << book.output;
  EXPECT_EQ(kv::test::pdfinfoField(book.output, "Pages"), "10");
  // A3 landscape is 420 by 297 mm; at 72 points to 25.4 mm that gives 1190.55 by 841.89 points.
  EXPECT_EQ(kv::test::pdfinfoField(book.output, "Page size").rfind("1190.55 x 841.89 pts", 0), 0u);
  const kv::test::ToolResult sheet =
      kv::test::runTool({"pdfinfo", (out_ / "pdf" / "09_plan.pdf").string()});
  EXPECT_EQ(kv::test::pdfinfoField(sheet.output, "Pages"), "1");
}

TEST_F(DrawingSetExport, RefusalsBeforeAnythingIsWritten) {
  const Batch batch = tenSheets();
  std::filesystem::create_directory(dir_ / "taken");
  // addFiles accepts only files that exist, so brief.dxf is created, added and then deleted to
  // leave a batch with a missing source.
  Batch withMissing = batch;
  writeFile(dir_ / "in" / "brief.dxf", lineDxf(0));
  ASSERT_TRUE(withMissing.addFiles({dir_ / "in" / "brief.dxf"}).ok);
  std::filesystem::remove(dir_ / "in" / "brief.dxf");
  // A null batch stands for the empty one. An existing folder is refused even when it is empty, as
  // are an existing file and an empty path.
  struct Case {
    const Batch* batch;
    std::filesystem::path destination;
    std::string message;
  } cases[] = {
      {nullptr, out_, "Add CAD drawings before exporting"},
      {&batch, dir_ / "taken", "Choose a new, unused output folder"},
      {&batch, dir_ / "in" / "s2.dxf", "Choose a new, unused output folder"},
      {&batch, {}, "Choose a new, unused output folder"},
      {&withMissing, out_, "Input CAD file is missing: " + withMissing.files.back().string()},
      {&batch, dir_ / "absent" / "set", "Output parent folder must exist"},
  };
  const Batch empty;
  for (const Case& c : cases) {
    // The checks come before the two modes part ways, so the message must be the same with and
    // without PDFs.
    for (const bool withPdf : {false, true}) {
      const Result result = (c.batch ? *c.batch : empty).exportSet(c.destination, withPdf);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, c.message);
      EXPECT_TRUE(result.outputFolder.empty());
      EXPECT_EQ(result.sheetCount, 0u);
    }
  }
  expectNothingPublished(out_);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "taken"));
}

TEST_F(DrawingSetExport, DrawingsWithReferencesAreRefusedInBothModes) {
  writeFile(dir_ / "refs" / "part.dxf", lineDxf(5));
  // The reference to part.dxf resolves, so host.dxf is refused for having a reference at all.
  // broken.dxf points to a file that does not exist and fails earlier, while it is being loaded.
  writeFile(dir_ / "refs" / "host.dxf", lineDxf(1, {"part.dxf"}));
  writeFile(dir_ / "refs" / "broken.dxf", lineDxf(1, {"gone.dxf"}));
  Batch batch = tenSheets();
  ASSERT_TRUE(batch.addFiles({dir_ / "refs" / "host.dxf"}).ok);
  // The two modes word the same refusal differently, so each is matched separately.
  EXPECT_EQ(batch.exportSet(out_, false).message,
            "XREF dependency bundling unavailable; no incomplete CAD archive published: host.dxf");
  expectNothingPublished(out_);
  EXPECT_EQ(batch.exportSet(out_, true).message,
            "XREF CAD bundle cannot be exported portably yet; refusing broken relative "
            "references: host.dxf");
  expectNothingPublished(out_);

  // Swaps the last entry directly in the list, so the ten plain sheets still come first and the
  // failure arises only at the eleventh.
  batch.files.back() = dir_ / "refs" / "broken.dxf";
  EXPECT_EQ(batch.exportSet(out_, false).message,
            "CAD validation failed: Incomplete XREF graph in source drawing");
  EXPECT_EQ(batch.exportSet(out_, true).message,
            "CAD import failed (no partial publish): Incomplete XREF graph in source drawing");
  expectNothingPublished(out_);
}

// Loads through loadSourceDrawing and, at one numbered call, first rewrites the source, fails,
// or creates the destination.
struct ObservedLoads {
  enum class Action { kRewriteSource, kFail, kCreateDestination };
  // Counted from 1, because the loader increments calls before comparing.
  int at;
  Action action;
  std::filesystem::path destination;
  int calls = 0;

  // The returned loader captures this, so the object must outlive every use of it. It carries the
  // count across all loads of one export.
  internal::SourceLoader loader() {
    return [this](const std::filesystem::path& source, Document& document, std::string* error) {
      if (++calls == at) {
        if (action == Action::kFail) {
          if (error) *error = "reader stopped";
          return false;
        }
        // The rewritten file is still a valid drawing and loads normally below, so only a
        // comparison with the earlier hash can notice the change.
        if (action == Action::kRewriteSource) writeFile(source, lineDxf(40));
        // Loading goes on as usual afterwards; the new folder is met only when the finished output
        // is to be published.
        if (action == Action::kCreateDestination) std::filesystem::create_directory(destination);
      }
      return loadSourceDrawing(source, document, error);
    };
  }
};

TEST_F(DrawingSetExport, FailuresAfterStagingPublishNothing) {
  using Action = ObservedLoads::Action;
  // With PDFs the ten sheets are loaded once each for their own PDF (calls 1 to 10), then
  // again for the book (calls 11 to 20).
  struct Case {
    bool withPdf;
    int at;
    Action action;
    std::string message;
  } cases[] = {
      {false, 2, Action::kFail, "CAD validation failed: reader stopped"},
      {true, 2, Action::kFail, "CAD import failed (no partial publish): reader stopped"},
      {true, 12, Action::kFail, "Combined PDF export failed (no partial publish): reader stopped"},
      {true, 1, Action::kRewriteSource, "Source integrity mismatch: FIRST.DXF"},
      {true, 11, Action::kRewriteSource,
       "Combined PDF export failed (no partial publish): Source integrity mismatch: FIRST.DXF"},
  };
  // Calls 2 and 12 are both the second sheet, first for its own PDF and then for the book; calls 1
  // and 11 are both FIRST.DXF. The message prefix tells which pass failed.
  for (const Case& c : cases) {
    const Batch batch = tenSheets();
    // A fresh counter for each case; a reused one would already be past its numbered call.
    ObservedLoads loads{c.at, c.action, out_};
    const Result result = internal::exportDrawingSet(batch, out_, c.withPdf, loads.loader());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    expectNothingPublished(out_);
  }

  const Batch batch = tenSheets();
  // The destination is free when the export starts and appears during the third load, so the check
  // at the start passes. Publishing must then fail and not merge into or replace the folder.
  ObservedLoads appears{3, Action::kCreateDestination, out_};
  const Result result = internal::exportDrawingSet(batch, out_, false, appears.loader());
  EXPECT_EQ(result.message, "Could not publish Binder output: File exists");
  // expectNothingPublished does not fit here, because the folder now exists. It must still be
  // empty, and the staging folder gone.
  EXPECT_TRUE(std::filesystem::is_empty(out_));
  EXPECT_EQ(countEntriesContaining(dir_.path(), ".binder-stage-"), 0);
}

}  // namespace
}  // namespace kv::drawing_binder
