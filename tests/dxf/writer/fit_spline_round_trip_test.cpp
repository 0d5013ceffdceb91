// SPLINEs that ezdxf gives only by their fit points: imported as the curve through every fit
// point, and saved as that curve, which ezdxf reads back with the same length.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dxf/import/dxf_import.h"
#include "platform/process/restricted_process.h"
#include "tests/support/curve_distance.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

constexpr const char* kFitPython = "/usr/bin/python3";
constexpr const char* kFitScript = KV_DXF_WRITER_TEST_SCRIPTS "/ezdxf_fit_spline.py";
// The script exits with this code when ezdxf does not import.
constexpr int kFitScriptWithoutEzdxf = 3;

// Hands back the script's own exit code, or -1 when the process does not start, so a failed launch
// matches neither success (0) nor the skip code. In "write" mode the script makes both the drawing
// and the text; in "read" mode it reads the drawing and reports to the text.
int runFitScript(const TempDir& dir, const char* mode, const std::filesystem::path& dxf,
                 const std::filesystem::path& text) {
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(
          process, {kFitPython, kFitScript, mode, dxf.string(), text.string()}, dir.path()))
    return -1;
  return process.wait(std::chrono::seconds(60));
}

// Gives one inner vector per line, with the numbers up to the first token that does not parse. A
// blank line still adds an empty vector, so indices stay in step with the lines, and a file that
// cannot be opened gives an empty result, which the callers' size checks catch.
std::vector<std::vector<double>> numberLines(const std::filesystem::path& path) {
  std::vector<std::vector<double>> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream numbers(line);
    lines.emplace_back();
    for (double value; numbers >> value;)
      lines.back().push_back(value);
  }
  return lines;
}

TEST(FitPointSpline, ImportsThroughEveryFitPointAndSavesTheSameCurve) {
  if (!std::filesystem::exists(kFitPython)) KV_SKIP_WITHOUT_PEER() << "no " << kFitPython;
  TempDir dir;
  const int written = runFitScript(dir, "write", dir / "fit.dxf", dir / "fit.txt");
  // Has to come before the assertion below, which would turn a missing ezdxf into a failure.
  if (written == kFitScriptWithoutEzdxf) KV_SKIP_WITHOUT_PEER() << "ezdxf does not import";
  ASSERT_EQ(written, 0);
  const std::vector<std::vector<double>> fits = numberLines(dir / "fit.txt");
  ASSERT_EQ(fits.size(), 3u);

  Document document;
  std::string error;
  ASSERT_TRUE(
      importCanonicalDxf(document, dir / "fit.dxf", DwgImportOptions{}, {}, nullptr, &error))
      << error;
  // These point into the document's own path records, so the document must outlive them and its
  // paths must stay in place until the last comparison. Entry s is paired with line s of the fit
  // points by order alone.
  std::vector<const NurbsCurveData*> splines;
  for (const PathRecord& path : document.store.paths)
    if (path.alive && path.spline) splines.push_back(&*path.spline);
  ASSERT_EQ(splines.size(), fits.size());

  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const std::vector<double>& fit : fits) {
    // The numbers are x, y pairs. Writing the bound as i + 1 < size keeps an empty line from
    // wrapping the unsigned size below zero.
    for (std::size_t i = 0; i + 1 < fit.size(); i += 2) {
      minX = std::min(minX, fit[i]);
      maxX = std::max(maxX, fit[i]);
      minY = std::min(minY, fit[i + 1]);
      maxY = std::max(maxY, fit[i + 1]);
    }
  }
  // The diagonal around the fit points of all the splines together makes the tolerance follow the
  // drawing's scale: points spanning 3 by 4 give 5, so a curve may miss a point by 5e-6.
  const double size = std::hypot(maxX - minX, maxY - minY);
  std::vector<double> lengths;
  for (std::size_t s = 0; s < fits.size(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_GE(splines[s]->degree, 2u);  // a curve, not the polyline through the points
    for (std::size_t i = 0; i + 1 < fits[s].size(); i += 2)
      EXPECT_LE(distanceToCurve(*splines[s], {fits[s][i], fits[s][i + 1]}), 1e-6 * size)
          << fits[s][i] << ", " << fits[s][i + 1];
    lengths.push_back(curveLength(*splines[s]));
  }

  ASSERT_TRUE(document.exportDxf(dir / "saved.dxf", &error)) << error;
  ASSERT_EQ(runFitScript(dir, "read", dir / "saved.dxf", dir / "read.txt"), 0);
  const std::vector<std::vector<double>> read = numberLines(dir / "read.txt");
  ASSERT_EQ(read.size(), fits.size());
  for (std::size_t s = 0; s < read.size(); ++s) {
    SCOPED_TRACE(s);
    ASSERT_EQ(read[s].size(), 4u);
    // The same curve by its control points, not by fit points left to the reader.
    EXPECT_EQ(read[s][0], static_cast<double>(splines[s]->degree));
    EXPECT_EQ(read[s][1], static_cast<double>(splines[s]->controlPoints.size()));
    EXPECT_EQ(read[s][2], 0.0);
    // The tolerance is relative: a curve of length 200 may come back 0.2 longer or shorter.
    EXPECT_NEAR(read[s][3], lengths[s], 1e-3 * lengths[s]);
  }
}

}  // namespace
}  // namespace kv::test
