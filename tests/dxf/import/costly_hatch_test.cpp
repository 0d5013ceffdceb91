// A hatch whose pattern would cost far more to draw than it shows: a comb boundary of 400
// vertices under a hundred thousand pattern lines. Each case prints its time and peak memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "exchange/svg/svg_export.h"
#include "platform/sysinfo/process_memory.h"
#include "tests/dxf/dxf_test_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

struct CostlyHatchOutcome {
  DwgValidationReport report;
  std::string svg;
};

// IMPORTDXF and EXPORTSVG of the text, with the time and the growth of the peak memory printed.
CostlyHatchOutcome importAndExportCostlyHatch(const std::string& what, const std::string& dxf) {
  const test::TempDir dir;
  test::writeFileBytes(dir / "hatch.dxf", dxf);
  const std::uint64_t peakBefore = platform::readProcessMemory()->peakWorkingSetBytes;
  const auto started = std::chrono::steady_clock::now();
  CostlyHatchOutcome outcome;
  Document document;
  std::string error;
  EXPECT_TRUE(importCanonicalDxf(document, dir / "hatch.dxf", DwgImportOptions{}, {},
                                 &outcome.report, &error))
      << error;
  EXPECT_TRUE(exportSvgFile(document, dir / "hatch.svg",
                            kSvgExportVisibleOnly | kSvgExportPlottableOnly, &error))
      << error;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  const std::uint64_t peakAfter = platform::readProcessMemory()->peakWorkingSetBytes;
  std::printf("%s: import and SVG export %.3f s, peak memory grew by %.1f MiB (to %.1f MiB)\n",
              what.c_str(), took.count(), static_cast<double>(peakAfter - peakBefore) / 1048576.0,
              static_cast<double>(peakAfter) / 1048576.0);
  outcome.svg = test::readFileBytes(dir / "hatch.svg");
  return outcome;
}

std::size_t occurrencesOf(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

// The pattern's one line is a gap: it draws nothing, so it costs nothing, however many lines
// there are and however many edges each would cross.
TEST(CostlyHatch, APatternOfGapsCostsNothing) {
  const CostlyHatchOutcome outcome = importAndExportCostlyHatch(
      "comb of gaps", test::readFileBytes(test::fixturePath("comb_hatch_of_gaps.dxf")));
  EXPECT_EQ(occurrencesOf(outcome.svg, "<path"), 1u);
  EXPECT_EQ(occurrencesOf(outcome.svg, "<line"), 0u);
  EXPECT_TRUE(outcome.report.warnings.empty());
}

// The same lines drawn as dashes would need more work than one hatch may take: the hatch keeps
// its pattern, is drawn as its boundary, and the import says why, naming the limit.
TEST(CostlyHatch, APatternPastTheWorkLimitIsDrawnAsItsBoundaryWithANote) {
  std::string dxf = test::readFileBytes(test::fixturePath("comb_hatch_of_gaps.dxf"));
  const std::string gaps = "79\n1\n49\n-0.5\n";
  ASSERT_NE(dxf.find(gaps), std::string::npos);
  dxf.replace(dxf.find(gaps), gaps.size(), "79\n2\n49\n0.5\n49\n-0.5\n");
  const CostlyHatchOutcome outcome = importAndExportCostlyHatch("comb of dashes", dxf);
  EXPECT_EQ(occurrencesOf(outcome.svg, "<path"), 1u);
  EXPECT_EQ(occurrencesOf(outcome.svg, "<line"), 0u);
  ASSERT_EQ(outcome.report.warnings.size(), 1u);
  const std::string& note = outcome.report.warnings[0];
  EXPECT_TRUE(note.starts_with("Approximate HATCH row 0: pattern FINE needs at least ")) << note;
  EXPECT_NE(note.find("(limit 4194304)"), std::string::npos) << note;
}

}  // namespace
}  // namespace kv
