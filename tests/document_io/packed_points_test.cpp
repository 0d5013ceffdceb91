// Point lists of the packed entity records: every list comes back bit for bit, in the form that
// suits it, and the samples of curves take a few bytes a point.
#include "document_io/kvbin/packed_points.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/geometry/quantize.h"
#include "document_io/kvbin/packed_values.h"

namespace kv::test {
namespace {

using Limits = std::numeric_limits<double>;

// The forms of a list, as its count's low two bits give them.
constexpr std::uint8_t kDelta = 0;
// Bit 0 marks the forms chosen for evenly sampled curves and lines, bit 1 those that write grid
// steps. The last form, 3, has both bits set.
constexpr std::uint8_t kStepped = 1;
constexpr std::uint8_t kGrid = 2;
constexpr std::uint8_t kGridStepped = 3;

// Samples a full turn at even angles without repeating the first point at the end: with n = 8 the
// angles run from 0 to 315 degrees. Rounding to the grid comes after the sum, so center and radius
// need not lie on it.
std::vector<Vec2> circle(Vec2 center, double radius, std::size_t n, bool onGrid) {
  std::vector<Vec2> points;
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = static_cast<double>(i) * (2.0 * std::numbers::pi) / static_cast<double>(n);
    const Vec2 point{center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
    points.push_back(onGrid ? quantizePoint(point) : point);
  }
  return points;
}

std::vector<Vec2> randomWalk(std::size_t n, double step, bool onGrid) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> move(-step, step);
  std::vector<Vec2> points;
  Vec2 at{1234.5, -987.25};
  for (std::size_t i = 0; i < n; ++i) {
    at = {at.x + move(random), at.y + move(random)};
    // Only the stored copy is rounded. The walk goes on from the exact position, so rounding does
    // not add up over the steps.
    points.push_back(onGrid ? quantizePoint(at) : at);
  }
  return points;
}

struct Written {
  std::vector<std::byte> bytes;
  std::uint8_t form = 0;
};

// Returns the bytes together with the form, which is read back from the list's own head and so is
// the one a reader will see. The bytes are copied, as the writer ends with this function.
Written writeList(const std::vector<Vec2>& points) {
  PackedWriter out;
  PackedPointsWriter lists;
  lists.write(out, points);
  Written written{{out.body().begin(), out.body().end()}, 0};
  PackedReader in(written.bytes);
  written.form = readPackedPointsHead(in).form;
  return written;
}

// Compares bit patterns because == would call two equal NaNs different and take -0.0 for 0.0. A
// failed ASSERT ends only this helper, not the test that called it.
void expectSameBits(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a[i].x), std::bit_cast<std::uint64_t>(b[i].x)) << i;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a[i].y), std::bit_cast<std::uint64_t>(b[i].y)) << i;
  }
}

// Every list reads back bit for bit in the form the writer chose for it, and takes no more than
// the bytes given (a control byte a point included).
TEST(PackedPoints, ListsRoundTripBitForBitInTheFormThatSuitsThem) {
  const double tiny = Limits::denorm_min();
  std::vector<Vec2> farApart = randomWalk(40, 1.0, true);
  // One grid step is 0.000001, so a shift of 5000 is 5,000,000,000 steps against a 2^30 of
  // 1,073,741,824. Shifting every second point makes x jump out or back at each step of the list.
  for (std::size_t i = 0; i < farApart.size(); i += 2)
    farApart[i] =
        quantizePoint({farApart[i].x + 5000.0, farApart[i].y});  // more than 2^30 steps on
  const struct {
    const char* name;
    std::vector<Vec2> points;
    std::uint8_t form;
    // The limit covers the whole list, count included, divided by its points. An empty list is
    // treated as one point, which allows it the single byte of its count.
    double bytesPerPoint;
  } cases[] = {
      {"no points", {}, kDelta, 1.0},
      {"one point on the grid", {quantizePoint({3.25, -7.125})}, kDelta, 7.0},
      {"five samples, too few for a factor", circle({10, 20}, 3, 5, true), kGrid, 12.0},
      {"a stored circle far from the origin", circle({5230, 1240}, 2.5, 32, true), kGridStepped,
       4.0},
      {"a stored circle of 144 samples around the origin", circle({0, 0}, 7.5, 144, true),
       kGridStepped, 3.5},
      {"a regular octagon off the grid", circle({40, 10}, 4, 8, false), kStepped, 8.5},
      {"a circle off the grid", circle({-3.5, 1e4}, 0.75, 64, false), kStepped, 4.0},
      {"an ellipse off the grid",
       [] {
         std::vector<Vec2> points = circle({5.0, 5.0}, 1.0, 48, false);
         for (Vec2& p : points)
           p = {3.0 * p.x + p.y, p.y};
         return points;
       }(),
       kStepped, 4.5},
      {"even steps along a line on the grid",
       [] {
         // In grid steps each point is 100,000 right and 300,000 down from the last, without a
         // rounding remainder.
         std::vector<Vec2> points;
         for (int i = 0; i < 50; ++i)
           points.push_back(quantizePoint({0.1 * i, 100.0 - 0.3 * i}));
         return points;
       }(),
       kGridStepped, 3.5},
      {"a random walk on the grid", randomWalk(200, 0.02, true), kGrid, 5.5},
      {"a random walk off the grid", randomWalk(200, 0.5, false), kDelta, 15.0},
      {"whole numbers", {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}, {20, 20}}, kDelta, 4.5},
      {"points too far apart for the grid's prediction", farApart, kGrid, 12.0},
      {"values of every kind",
       {{Limits::quiet_NaN(), -0.0},
        {Limits::infinity(), -Limits::infinity()},
        {tiny, -tiny},
        {Limits::max(), Limits::min()},
        {1.0, 2.0},
        {3.0, 4.0},
        {5.0, 6.0}},
       kDelta,
       17.0},
      {"a curve crossing a subnormal coordinate",
       [&] {
         // A single subnormal y is enough to turn the whole list to form 0, although the other
         // fifteen points still lie on the circle.
         std::vector<Vec2> points = circle({1, 1}, 1, 16, false);
         points[9].y = tiny;
         return points;
       }(),
       kDelta, 17.0},
      {"coordinates beyond the grid's steps", circle({3e9, -4e9}, 2, 24, false), kStepped, 6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Written written = writeList(c.points);
    EXPECT_EQ(written.form, c.form);
    EXPECT_LE(static_cast<double>(written.bytes.size()),
              c.bytesPerPoint * static_cast<double>(std::max<std::size_t>(c.points.size(), 1)));
    PackedReader in(written.bytes);
    const PackedPointsHead head = readPackedPointsHead(in);
    // Checked before the points are read, since the head alone decides how many readPackedPoints
    // produces.
    ASSERT_EQ(head.count, c.points.size());
    std::vector<Vec2> read;
    readPackedPoints(in, head, read);
    expectSameBits(read, c.points);
    // Nothing may be left over: in a record, the next field starts right after the list.
    EXPECT_EQ(in.left(), 0u);
  }
}

// A list's count is checked against the bytes left before its points are allocated, and a
// forged factor or forged steps decode into some points without a fault.
TEST(PackedPoints, ForgedListsAreBoundedByTheirBytes) {
  PackedWriter out;
  // Claims a million points of form 3, with a single byte after the count to hold them.
  out.count(4 * 1000000 + kGridStepped);
  out.u8(0);
  const std::vector<std::byte> bytes(out.body().begin(), out.body().end());
  PackedReader in(bytes);
  const PackedPointsHead head = readPackedPointsHead(in);
  std::vector<Vec2> read;
  EXPECT_THROW(readPackedPoints(in, head, read), std::runtime_error);
  // An untouched vector shows that the refusal came before any room was made for the points.
  EXPECT_TRUE(read.empty());

  for (std::uint8_t form : {kStepped, kGridStepped}) {
    SCOPED_TRACE(form);
    PackedWriter forged;
    forged.count(4 * 8 + form);
    forged.endReals();
    // Seventeen values are two for each of the eight points and one more for the factor. They sit
    // at the ends of the 64-bit range, where a plain signed difference or sum overflows.
    for (int i = 0; i < 17; ++i)
      forged.steps(std::numeric_limits<std::int64_t>::max() - i,
                   std::numeric_limits<std::int64_t>::min());
    PackedReader from(forged.body());
    const PackedPointsHead forgedHead = readPackedPointsHead(from);
    readPackedPoints(from, forgedHead, read);
    // The vector is used for both forms, so a size of 8 the second time also shows that reading
    // replaces its contents and does not append.
    EXPECT_EQ(read.size(), 8u);
  }
}

TEST(PackedPoints, PlacesTakeTheShorterOfGridStepsAndReals) {
  const struct {
    const char* name;
    std::vector<Vec2> points;
    // The form the writer should choose, not whether the points lie on the grid. The whole numbers
    // of the first case do lie on it, but are shorter as reals.
    bool onGrid;
  } cases[] = {
      {"a line between whole numbers", {{5000, 1240}, {5005, 1243}}, false},
      {"a line of stored millimetres",
       {quantizePoint({1234.5678, 98.7654}), quantizePoint({1240.0125, 101.5})},
       true},
      {"a line off the grid", {{0.1 + 1e-12, 2}, {3, 4}}, false},
      {"a dimension's three points",
       {quantizePoint({10.01, 0}), quantizePoint({20.02, 0}), quantizePoint({15.015, 5.005})},
       true},
      {"a text's position on the grid", {quantizePoint({-12.345678, 0.000001})}, true},
      {"-0.0 is off the grid", {{-0.0, 0.5}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackedWriter out;
    EXPECT_EQ(writePackedPlaces(out, c.points), c.onGrid);
    // Places carry no count of their own, so the caller sizes the vector beforehand. It also
    // passes on the form that writePackedPlaces returned.
    std::vector<Vec2> read(c.points.size());
    PackedReader in(out.body());
    readPackedPlaces(in, c.onGrid, read);
    expectSameBits(read, c.points);
    EXPECT_EQ(in.left(), 0u);
  }
}

}  // namespace
}  // namespace kv::test
