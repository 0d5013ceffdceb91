// Path data flattening: subpaths, sample counts, reflections, arcs and the strict messages.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/simd/simd_levels.h"
#include "exchange/svg/svg_path_data.h"
#include "tests/support/thrown_message.h"

namespace kv {
namespace {

using test::thrownMessage;

TEST(SvgPathData, BuildsSubpathsFromLinesAndCloses) {
  struct Case {
    const char* d;
    std::vector<std::vector<Vec2>> points;
    std::vector<bool> closed;
  };
  const Case cases[] = {
      {"M0,0 L10,0 10,10 z", {{{0, 0}, {10, 0}, {10, 10}}}, {true}},
      {"m 10 10 20 0", {{{10, 10}, {30, 10}}}, {false}},
      {"M0 0 L10 0 L10 10 Z L0 10", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, {true}},
      {"M0 0 L0 0", {{{0, 0}}}, {false}},
      {"", {}, {}},
      {" \t\r\n,", {}, {}},
      {"M1 1 h 4 v 3 H0 V-1", {{{1, 1}, {5, 1}, {5, 4}, {0, 4}, {0, -1}}}, {false}},
      // After Z a relative move starts from the subpath's start.
      {"M5 5 l 5 0 z m 1 1 l1-2", {{{5, 5}, {10, 5}}, {{6, 6}, {7, 4}}}, {true, false}},
      {"M1e1+2 .5.5", {{{10, 2}, {0.5, 0.5}}}, {false}},
      {"M+1 +2e0", {{{1, 2}}}, {false}},
      {"M0 0 1 1 2 2", {{{0, 0}, {1, 1}, {2, 2}}}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const std::vector<SvgSubpath> subpaths = parseSvgPathData(c.d);
    ASSERT_EQ(subpaths.size(), c.points.size());
    for (std::size_t i = 0; i < subpaths.size(); ++i) {
      EXPECT_EQ(subpaths[i].points, c.points[i]);
      EXPECT_EQ(subpaths[i].closed, c.closed[i]);
    }
  }
}

TEST(SvgPathData, RefusesMalformedData) {
  struct Case {
    const char* d;
    const char* message;
  };
  const Case cases[] = {
      {"M0 0 L5 5 Z 7 7", "SVG path missing command"},
      {"10 10", "SVG path missing command"},
      {"L5 5", "SVG path must begin with M/m"},
      {"B1", "SVG path must begin with M/m"},
      {"M0 0 B1", "Unsupported SVG path command: B"},
      {"M0 0 e1", "Unsupported SVG path command: E"},
      {"Z", "SVG close without subpath"},
      {"M0", "Missing SVG path parameter"},
      {"M0 0 1", "Missing SVG path parameter"},
      {"M0 0 L", "Missing L parameters"},
      {"M0 0 L1", "Missing SVG path parameter"},
      {"M0 0 L1 1 2", "Missing SVG path parameter"},
      {"M0 0 H", "Missing H parameter"},
      {"M0 0 v", "Missing V parameter"},
      {"M0 0 C1 1 2 2 3", "Missing SVG path parameter"},
      {"M0 0 C", "Missing C parameters"},
      {"M0 0 S", "Missing S parameters"},
      {"M0 0 Q", "Missing Q parameters"},
      {"M0 0 T", "Missing T parameters"},
      {"M0 0 A", "Missing A parameters"},
      {"M0 0 A5 5 0 2 1 10 0", "SVG arc flags must be 0 or 1"},
      {"M0 0 A5 5 0 0.5 1 10 0", "SVG arc flags must be 0 or 1"},
      {"M0 0 A5 5 0 0110 0", "SVG arc flags must be 0 or 1"},
      {"M0 0 L1 #", "Invalid SVG path number"},
      {"M0 0 L1 -", "Invalid SVG path number"},
      {"M0 0 L1 1e999", "Invalid SVG path number"},
      {"M0 0 L1 ++1", "Invalid SVG path number"},
      // "inf" and "nan" start with letters, so they are read as commands.
      {"M0 0 L1 inf", "Missing SVG path parameter"},
      {"M0 0 nan", "Unsupported SVG path command: N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(thrownMessage([&] { parseSvgPathData(c.d); }), c.message);
  }
}

TEST(SvgPathData, CubicAddsSixteenPointsEndingExactly) {
  const std::vector<SvgSubpath> subpaths = parseSvgPathData("M0 0 C0 10 10 10 10 0");
  ASSERT_EQ(subpaths.size(), 1u);
  const std::vector<Vec2>& points = subpaths[0].points;
  ASSERT_EQ(points.size(), 17u);
  EXPECT_EQ(points.back(), Vec2(10, 0));
  // The middle sample is the curve's apex: (1/8)(0 + 3*0 + 3*10 + 10) in x, (3/8)(10+10) in y.
  EXPECT_DOUBLE_EQ(points[8].x, 5.0);
  EXPECT_DOUBLE_EQ(points[8].y, 7.5);

  // S reflects the last control: c with (0,10) (10,10) then s 10 -10 20 0 mirrors (10,10)
  // about (10,0) to (10,-10), so the next curve dips below the axis.
  const std::vector<SvgSubpath> smooth = parseSvgPathData("M0 0 C0 10 10 10 10 0 s 10 -10 10 0");
  ASSERT_EQ(smooth[0].points.size(), 33u);
  EXPECT_EQ(smooth[0].points.back(), Vec2(20, 0));
  EXPECT_LT(smooth[0].points[24].y, -5.0);
  // Without a preceding cubic, S takes the current point as its first control.
  const std::vector<SvgSubpath> plain = parseSvgPathData("M0 0 S10 10 10 0");
  const std::vector<SvgSubpath> asCubic = parseSvgPathData("M0 0 C0 0 10 10 10 0");
  EXPECT_EQ(plain[0].points, asCubic[0].points);
}

TEST(SvgPathData, QuadraticAndReflectedT) {
  const std::vector<SvgSubpath> q = parseSvgPathData("M0 0 Q5 10 10 0 T20 0");
  const std::vector<SvgSubpath> explicitControl = parseSvgPathData("M0 0 Q5 10 10 0 Q15 -10 20 0");
  ASSERT_EQ(q[0].points.size(), 25u);
  EXPECT_EQ(q[0].points, explicitControl[0].points);
  EXPECT_EQ(q[0].points[12], Vec2(10, 0));
  EXPECT_DOUBLE_EQ(q[0].points[6].y, 5.0);
  // T after an L has nothing to reflect: a straight run along the chord.
  const std::vector<SvgSubpath> t = parseSvgPathData("M0 0 L1 0 t 11 0");
  ASSERT_EQ(t[0].points.size(), 14u);
  EXPECT_EQ(t[0].points.back(), Vec2(12, 0));
  for (const Vec2 p : t[0].points)
    EXPECT_EQ(p.y, 0.0);
}

TEST(SvgPathData, ArcSegmentCounts) {
  struct Case {
    const char* d;
    std::size_t points;  // the start point included
    Vec2 last;
  };
  const Case cases[] = {
      {"M0 0 A5 5 0 0 1 10 0", 19, {10, 0}},  // 180 degrees: 18 segments
      {"M0 0 a5 5 0 1 0 10 0", 19, {10, 0}},  // the other half
      {"M0 0 A100 100 0 0 1 3.4904812874567 0.0609173", 5, {3.4904812874567, 0.0609173}},
      {"M0 0 A0 5 0 0 1 10 0", 2, {10, 0}},           // zero radius: a straight segment
      {"M0 0 A1 1 0 0 1 10 0", 19, {10, 0}},          // radii scaled up to reach
      {"M3 3 A5 5 0 0 1 3 3", 1, {3, 3}},             // no distance: nothing added
      {"M0 0 A5 5 0 1 1 0.0001 0", 37, {0.0001, 0}},  // nearly a full turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const std::vector<SvgSubpath> subpaths = parseSvgPathData(c.d);
    ASSERT_EQ(subpaths.size(), 1u);
    ASSERT_EQ(subpaths[0].points.size(), c.points);
    EXPECT_NEAR(subpaths[0].points.back().x, c.last.x, 1e-9);
    EXPECT_NEAR(subpaths[0].points.back().y, c.last.y, 1e-9);
  }
  // The half circle through (5, 5) (sweep set, y down) or (5, -5).
  const std::vector<SvgSubpath> half = parseSvgPathData("M0 0 A5 5 0 0 1 10 0");
  EXPECT_NEAR(half[0].points[9].x, 5.0, 1e-9);
  EXPECT_NEAR(half[0].points[9].y, -5.0, 1e-9);
  const std::vector<SvgSubpath> other = parseSvgPathData("M0 0 A5 5 0 0 0 10 0");
  EXPECT_NEAR(other[0].points[9].y, 5.0, 1e-9);
  // A rotated ellipse: the end is met whatever the rotation.
  const std::vector<SvgSubpath> rotated = parseSvgPathData("M0 0 A8 3 30 1 0 10 4");
  EXPECT_NEAR(rotated[0].points.back().x, 10.0, 1e-9);
  EXPECT_NEAR(rotated[0].points.back().y, 4.0, 1e-9);
}

TEST(SvgPathData, SignedVectorAngleAndDistinctPoints) {
  EXPECT_DOUBLE_EQ(signedVectorAngle({1, 0}, {0, 1}), M_PI / 2);
  EXPECT_DOUBLE_EQ(signedVectorAngle({1, 0}, {0, -2}), -M_PI / 2);
  EXPECT_DOUBLE_EQ(signedVectorAngle({1, 0}, {-1, 0}), M_PI);
  EXPECT_DOUBLE_EQ(signedVectorAngle({2, 0}, {1, 0}), 0.0);
  EXPECT_NEAR(signedVectorAngle({1, 1}, {1, 1}), 0.0, 1e-7);  // acos near 1 is coarse

  SvgSubpath subpath;
  appendDistinctPoint(subpath, {1, 1});
  appendDistinctPoint(subpath, {1 + 5e-13, 1});
  appendDistinctPoint(subpath, {1 + 2e-12, 1});
  EXPECT_EQ(subpath.points.size(), 2u);
}

constexpr const char* kCubicRun =
    "M0.3 0.7 C0.1 10.9 10.3 10.1 10.7 0.2 c 3.3 -7.1 9.1 2.2 1.3 -4.4 S 1e3 -7 3.25 9.5";

// The bytes of the flattened cubics in hexadecimal.
std::string cubicSampleBytes() {
  const std::vector<SvgSubpath> subpaths = parseSvgPathData(kCubicRun);
  std::string hex;
  for (const Vec2 p : subpaths[0].points) {
    for (const double v : {p.x, p.y}) {
      unsigned char bytes[sizeof v];
      std::memcpy(bytes, &v, sizeof v);
      for (const unsigned char b : bytes) {
        hex.push_back("0123456789abcdef"[b >> 4]);
        hex.push_back("0123456789abcdef"[b & 15]);
      }
    }
  }
  return hex;
}

// Runs in a fresh child, because KALVENOR_MATH_SIMD is read once per process.
[[noreturn]] void printCubicSamples(const char* level) {
  setenv("KALVENOR_MATH_SIMD", level, 1);
  std::fprintf(stderr, "samples:%s\n", cubicSampleBytes().c_str());
  std::_Exit(0);
}

TEST(SvgPathData, CubicSamplesAreTheSameOnTheScalarAndAvx2Paths) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!cpuSimdFeatures()) GTEST_SKIP() << "this processor has no AVX2";
  const std::string expected = cubicSampleBytes();
  ASSERT_EQ(expected.size(), 49 * sizeof(Vec2) * 2);
  EXPECT_EXIT(printCubicSamples("SCALAR"), testing::ExitedWithCode(0), "samples:" + expected);
  EXPECT_EXIT(printCubicSamples("AVX2"), testing::ExitedWithCode(0), "samples:" + expected);
}

}  // namespace
}  // namespace kv
