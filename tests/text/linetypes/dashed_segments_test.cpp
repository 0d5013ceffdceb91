// Tests of dash splitting of straight segments.
#include "text/linetypes/dashed_segments.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/linetypes/builtin_linetypes.h"

namespace kv::render {
namespace {

std::vector<DashPiece> split(Vec2 a, Vec2 b, const char* linetype, double phase, double scale) {
  std::vector<DashPiece> out;
  appendDashedSegment(out, a, b, findStandardLinetype(linetype)->pattern, phase, scale);
  return out;
}

TEST(AppendDashedSegment, DashedAlongOneHundredUnits) {
  const std::vector<DashPiece> pieces = split({0, 0}, {100, 0}, "DASHED", 0.0, 1.0);
  // Period 19.05: six whole dashes in [0, 95.25), then one cut at the end.
  ASSERT_EQ(pieces.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(pieces[i].start.x, 19.05 * static_cast<double>(i), 1e-9);
    EXPECT_NEAR(pieces[i].end.x, 19.05 * static_cast<double>(i) + 12.7, 1e-9);
    EXPECT_FALSE(pieces[i].isDot);
  }
  EXPECT_NEAR(pieces[5].start.x, 95.25, 1e-9);
  EXPECT_EQ(pieces[5].end.x, 100.0);
  for (const DashPiece& piece : pieces)
    EXPECT_EQ(piece.start.y, 0.0);
}

TEST(AppendDashedSegment, PhaseContinuesThePattern) {
  const std::vector<DashPiece> pieces = split({0, 0}, {100, 0}, "DASHED", 12.7, 1.0);
  ASSERT_FALSE(pieces.empty());
  EXPECT_NEAR(pieces[0].start.x, 6.35, 1e-9);
  EXPECT_NEAR(pieces[0].end.x, 19.05, 1e-9);
  // A diagonal segment keeps its direction.
  const std::vector<DashPiece> diagonal = split({1, 1}, {4, 5}, "DASHED", 0.0, 0.1);
  ASSERT_FALSE(diagonal.empty());
  EXPECT_NEAR(diagonal[0].end.x, 1 + 1.27 * 0.6, 1e-12);
  EXPECT_NEAR(diagonal[0].end.y, 1 + 1.27 * 0.8, 1e-12);
}

TEST(AppendDashedSegment, DotsAreZeroLengthPieces) {
  const std::vector<DashPiece> pieces = split({0, 0}, {10, 0}, "DOT", 0.0, 1.0);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(pieces[0].isDot);
  EXPECT_EQ(pieces[0].start, Vec2(0, 0));
  EXPECT_EQ(pieces[0].end, pieces[0].start);
  EXPECT_TRUE(pieces[1].isDot);
  EXPECT_NEAR(pieces[1].start.x, 6.35, 1e-12);
}

TEST(AppendDashedSegment, DegenerateInputs) {
  EXPECT_TRUE(split({3, 3}, {3, 3}, "DASHED", 0.0, 1.0).empty());
  for (const double scale : {0.0, std::nan("")}) {
    const std::vector<DashPiece> whole = split({0, 0}, {50, 0}, "DASHED", 0.0, scale);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].start, Vec2(0, 0));
    EXPECT_EQ(whole[0].end, Vec2(50, 0));
    EXPECT_FALSE(whole[0].isDot);
  }
  EXPECT_EQ(split({0, 0}, {50, 0}, "CONTINUOUS", 0.0, 1.0).size(), 1u);
  // A negative scale counts by its size; a NaN phase starts the pattern at a.
  EXPECT_EQ(split({0, 0}, {100, 0}, "DASHED", std::nan(""), -1.0).size(), 6u);
  // A pattern of dots only has a zero period: the segment is drawn whole.
  std::vector<DashPiece> out;
  const double dots[] = {0.0, 0.0};
  appendDashedSegment(out, {0, 0}, {5, 0}, dots, 0.0, 1.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].isDot);
}

TEST(AppendDashedSegment, StopsAtTheCap) {
  EXPECT_EQ(split({0, 0}, {1e6, 0}, "HIDDEN", 0.0, 1.0).size(), kMaxDashPieces);
  // Pieces already in out count against the cap.
  std::vector<DashPiece> out(kMaxDashPieces - 1);
  appendDashedSegment(out, {0, 0}, {100, 0}, findStandardLinetype("DASHED")->pattern, 0, 1);
  EXPECT_EQ(out.size(), kMaxDashPieces);
  appendDashedSegment(out, {0, 0}, {100, 0}, findStandardLinetype("DASHED")->pattern, 0, 1);
  EXPECT_EQ(out.size(), kMaxDashPieces);
}

}  // namespace
}  // namespace kv::render
