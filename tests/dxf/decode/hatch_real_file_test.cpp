// HATCH entities written by ezdxf decode into the expected loops and families, and the ANSI31
// hatch generates the same total line length as ezdxf's own hatching of it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/hatch/hatch_segments.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/decode/internal/entities/hatch.h"
#include "dxf/parsed_dxf.h"
#include "platform/process/restricted_process.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Runs the fixture generator under Debian's interpreter, which sees python3-ezdxf.
void writeFixtures(const test::TempDir& folder) {
  platform::RestrictedProcess process;
  const std::string script = std::string(KV_DXF_TEST_SCRIPTS) + "/make_hatch_fixtures.py";
  ASSERT_TRUE(platform::launchRestrictedProcess(
      process, {"/usr/bin/python3", script, folder.path().string()}, folder.path()));
  ASSERT_EQ(process.wait(std::chrono::seconds(60)), 0) << "make_hatch_fixtures.py failed";
}

double expectedValue(const test::TempDir& folder, const std::string& name) {
  std::ifstream in(folder / "hatches_expected.txt");
  std::string key;
  std::string value;
  while (in >> key >> value) {
    if (key == name) return std::stod(value);
  }
  ADD_FAILURE() << name << " missing from hatches_expected.txt";
  return 0.0;
}

Aabb2 boxOf(const std::vector<Vec2>& loop) {
  Aabb2 box;
  for (const Vec2 point : loop)
    box.expand(point);
  return box;
}

TEST(HatchRealFile, EzdxfHatchesDecodeAndMatchItsHatching) {
  const test::TempDir folder;
  ASSERT_NO_FATAL_FAILURE(writeFixtures(folder));
  ParsedDxf parsed;
  std::string error;
  ASSERT_TRUE(parseDxfSections(folder / "hatches.dxf", parsed, &error)) << error;
  std::vector<DxfAreaGeometry> hatches;
  for (const DxfRecord& record : parsed.records) {
    if (record.type != "HATCH") continue;
    DecodedDxfEntity decoded;
    decodeHatchEntity(record, 1.0, decoded);
    ASSERT_EQ(decoded.status, DecodedDxfStatus::kGeometry) << decoded.message;
    hatches.push_back(std::get<DxfAreaGeometry>(decoded.geometry));
  }
  ASSERT_EQ(hatches.size(), 3u);

  // A bulge of 1 on the first side: a half circle of 72 segments below it, then two corners.
  const DxfAreaGeometry& bulged = hatches[0];
  EXPECT_EQ(bulged.material.kind, kMaterialSolidFill);
  ASSERT_EQ(bulged.loops.size(), 1u);
  EXPECT_EQ(bulged.loops[0].size(), 75u);
  const Aabb2 bulgedBox = boxOf(bulged.loops[0]);
  EXPECT_NEAR(bulgedBox.minY, -5.0, 1e-9);
  EXPECT_NEAR(bulgedBox.maxX, 10.0, 1e-9);

  // Line (2 points), half-circle arc and half ellipse (72 new points each), spline (96 new
  // points, its last closing the loop).
  const DxfAreaGeometry& edges = hatches[1];
  EXPECT_EQ(edges.material.kind, kMaterialSolidFill);
  ASSERT_EQ(edges.loops.size(), 1u);
  EXPECT_EQ(edges.loops[0].size(), 2u + 72u + 72u + 95u);
  const Aabb2 edgesBox = boxOf(edges.loops[0]);
  EXPECT_NEAR(edgesBox.minX, -2.25, 1e-9);
  EXPECT_NEAR(edgesBox.maxX, 25.0, 1e-9);
  EXPECT_NEAR(edgesBox.minY, 0.0, 1e-9);
  EXPECT_NEAR(edgesBox.maxY, 15.0, 1e-9);

  const DxfAreaGeometry& ansi31 = hatches[2];
  EXPECT_EQ(ansi31.material.kind, kMaterialPatternHatch);
  EXPECT_EQ(ansi31.material.patternName, "ANSI31");
  ASSERT_EQ(ansi31.loops.size(), 2u);
  EXPECT_EQ(ansi31.loops[0], (std::vector<Vec2>{{1, 2}, {101, 3}, {97, 77}, {4, 71}}));
  EXPECT_EQ(ansi31.loops[1], (std::vector<Vec2>{{30, 30.5}, {60, 31}, {61, 52}, {29, 50}}));
  ASSERT_EQ(ansi31.material.patternLines.size(), 1u);
  const HatchLineFamily& family = ansi31.material.patternLines[0];
  EXPECT_NEAR(family.angle, std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(length(family.offset), 6.35, 1e-9);
  EXPECT_TRUE(family.dashes.empty());

  double total = 0.0;
  for (const HatchSegment& segment :
       hatchPatternSegments(ansi31.loops, ansi31.material, nullptr, 250000))
    total += distance(segment.start, segment.end);
  const double expected = expectedValue(folder, "ansi31_length");
  ASSERT_GT(expected, 0.0);
  EXPECT_NEAR(total / expected, 1.0, 1e-6) << total << " against ezdxf's " << expected;
}

}  // namespace
}  // namespace kv
