// Loading drawings of the three kinds whole: the reader chosen by extension, reader failures,
// and the refusal of a drawing whose reference graph did not load completely.
#include "xref/source_drawing/source_drawing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "tests/document_io/line_drawings.h"
#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// One line and a reference block per (name, path); flags 4 make each block an attachment.
std::string dxfWithReferences(const std::vector<std::pair<std::string, std::string>>& references) {
  test::DxfDrawingText drawing;
  for (const auto& [name, path] : references)
    drawing.blocks += test::dxfBlock(name, {{70, "4"}, {1, path}, {10, "0"}, {20, "0"}});
  // The line is there even without references, so the drawing is never empty.
  drawing.entities = test::lineRecord("0", "1");
  return drawing.text();
}

TEST(SourceDrawing, NativeDrawingIsReadWithItsExtensionInAnyCase) {
  test::TempDir dir;
  // The capitals in the extension are the point: the three lines come back only if the native
  // reader is chosen.
  const auto path = dir / "plan.KVBIN";
  ASSERT_TRUE(test::documentWithLines(3).saveKvbinFile(path));
  Document loaded;
  std::string error;
  ASSERT_TRUE(loadSourceDrawing(path, loaded, &error)) << error;
  EXPECT_EQ(loaded.store.entityIndex.size(), 3u);
}

TEST(SourceDrawing, DxfReferencesResolveBesideTheFileAndOnlyCompleteGraphsLoad) {
  test::TempDir dir;
  test::writeFile(dir / "part.dxf", dxfWithReferences({}));
  // a.dxf and b.dxf refer to each other, which gives the cycle case its loop.
  test::writeFile(dir / "a.dxf", dxfWithReferences({{"B", "b.dxf"}}));
  test::writeFile(dir / "b.dxf", dxfWithReferences({{"A", "a.dxf"}}));
  struct Case {
    std::string file;
    std::string content;
    bool loads;
    // Counts every node of the tree, not files. cycle.dxf gives three: a.dxf, b.dxf below it, and
    // a.dxf again, where the cycle is cut. The count is not checked for a drawing that fails to
    // load.
    std::size_t referenceNodes;
  } cases[] = {
      {"plain.DXF", dxfWithReferences({}), true, 0},
      {"host.dxf", dxfWithReferences({{"P", "part.dxf"}}), true, 1},
      // A cut cycle leaves the drawing complete.
      {"cycle.dxf", dxfWithReferences({{"A", "a.dxf"}}), true, 3},
      {"missing.dxf", dxfWithReferences({{"M", "gone.dxf"}}), false, 0},
  };
  for (const Case& c : cases) {
    // Written into the same directory as the parts, because the relative reference names resolve
    // beside the host file.
    test::writeFile(dir / c.file, c.content);
    Document loaded;
    std::string error;
    EXPECT_EQ(loadSourceDrawing(dir / c.file, loaded, &error), c.loads) << c.file << ' ' << error;
    if (c.loads) {
      EXPECT_EQ(loaded.xrefTree.nodes.size(), c.referenceNodes) << c.file;
    } else {
      EXPECT_EQ(error, "Incomplete XREF graph in source drawing") << c.file;
    }
  }
}

TEST(SourceDrawing, ReaderFailuresKeepTheReadersReasonAndOtherExtensionsSayNothing) {
  test::TempDir dir;
  for (const char* name : {"broken.dxf", "broken.kvbin", "absent.dxf"}) {
    // absent.dxf is left unwritten, so its reader fails on opening the file and not on its
    // content.
    if (std::string(name) != "absent.dxf") test::writeFile(dir / name, "not a drawing");
    Document loaded;
    std::string error;
    EXPECT_FALSE(loadSourceDrawing(dir / name, loaded, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    // The graph check must not replace the reader's own reason with its message.
    EXPECT_NE(error, "Incomplete XREF graph in source drawing") << name;
  }
  // The content is a valid DXF drawing, so the refusal can only come from the extension.
  test::writeFile(dir / "template.dwt", dxfWithReferences({}));
  Document loaded;
  // Preset to show that an unsupported extension leaves the caller's text untouched.
  std::string error = "earlier";
  EXPECT_FALSE(loadSourceDrawing(dir / "template.dwt", loaded, &error));
  EXPECT_EQ(error, "earlier");
  // The error pointer may be left out.
  EXPECT_FALSE(loadSourceDrawing(dir / "template.dwt", loaded));
}

// What the DWG road handed to the driver and what the driver reports back.
struct FakeDwgImport {
  // The state is static because run is passed as a plain function and has no object to keep it in.
  // It therefore carries over between cases and must be reset before each one.
  static inline bool called = false;
  static inline bool snapshotOriginal = true;
  static inline std::filesystem::path source;
  static inline bool succeed = true;
  static inline DwgValidationReport report;

  static bool run(Document&, const std::filesystem::path& path, const DwgImportOptions& options,
                  DwgValidationReport* out, std::string* error) {
    called = true;
    snapshotOriginal = options.snapshotOriginal;
    source = path;
    // The report is handed out even when the run fails, as in the last case, where the driver's
    // error has to win.
    if (out) *out = report;
    if (!succeed && error) *error = "DWG bridge failed";
    return succeed;
  }
};

TEST(SourceDrawing, DwgRoadRunsTheDriverWithoutSnapshotAndChecksItsReport) {
  test::TempDir dir;
  // The content is never parsed, since the fake driver only notes the path. The mixed-case
  // extension is enough to choose this road.
  const auto path = test::writeFile(dir / "site.Dwg", "AC1032");
  Document loaded;
  std::string error;
  struct Case {
    bool succeed;
    // Points at the report counter that the case sets to 1; null leaves the report all zero. A cut
    // cycle still counts as complete, while the other four counters each make the load fail.
    std::uint64_t DwgValidationReport::*counter;
    bool loads;
    std::string error;
  } cases[] = {
      {true, nullptr, true, ""},
      {true, &DwgValidationReport::xrefsCycles, true, ""},
      {true, &DwgValidationReport::xrefsMissing, false, "Incomplete XREF graph in source drawing"},
      {true, &DwgValidationReport::xrefsLoadFailed, false,
       "Incomplete XREF graph in source drawing"},
      {true, &DwgValidationReport::xrefsAmbiguous, false,
       "Incomplete XREF graph in source drawing"},
      {true, &DwgValidationReport::xrefTraversalBudgetStops, false,
       "Incomplete XREF graph in source drawing"},
      {false, nullptr, false, "DWG bridge failed"},
  };
  for (const Case& c : cases) {
    FakeDwgImport::called = false;
    // Set to true beforehand, so finding it false afterwards proves that the loader switched it
    // off.
    FakeDwgImport::snapshotOriginal = true;
    FakeDwgImport::succeed = c.succeed;
    FakeDwgImport::report = {};
    if (c.counter) FakeDwgImport::report.*c.counter = 1;
    error.clear();
    // The fourth argument puts the fake in place of the real driver.
    EXPECT_EQ(loadSourceDrawing(path, loaded, &error, &FakeDwgImport::run), c.loads);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(FakeDwgImport::called);
    EXPECT_FALSE(FakeDwgImport::snapshotOriginal);
    EXPECT_EQ(FakeDwgImport::source, path);
  }
}

}  // namespace
}  // namespace kv
