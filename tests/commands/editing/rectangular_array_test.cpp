// The rectangular array, its copy limit and the point-distance test.
#include "commands/editing/rectangular_array.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addLine;
using test::liveIds;

// Tables of points feed pointsFartherThan, and small GeometryStore drawings feed arrayRectangular.
// The array tests share one pattern: add sources through the fixtures, pass their ids with rows,
// columns and spacing, then look the returned ids up in the same store. The order of those ids is
// part of what is checked, since the tests index into the list to find a given copy. Refused grids
// are compared with a snapshot or entity count, and the failing call with the live ids, taken
// before it.
TEST(PointsFartherThan, ComparesTheDistanceWithTheTolerance) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Vec2 a;
    Vec2 b;
    double tolerance;
    bool farther;
  };
  // The 3-4-5 triangle makes the distance exactly 5, so the first row shows that equality is not
  // farther. In the overflow rows the points are 2e200 apart; the squares of that and of 1.5e200
  // are both infinite, so comparing squares would lose the answer. A NaN tolerance gives true and
  // a NaN coordinate false, which a single plain comparison cannot produce.
  const Case cases[] = {
      {"exactly the tolerance apart", {0, 0}, {3, 4}, 5.0, false},
      {"just beyond it", {0, 0}, {3, 4}, 4.999, true},
      {"negative tolerance", {0, 0}, {0, 0}, -1.0, true},
      {"infinite tolerance", {0, 0}, {3, 4}, inf, false},
      {"NaN tolerance", {0, 0}, {0, 0}, nan, true},
      {"squares overflow, lengths do not", {-1e200, 0}, {1e200, 0}, 1.5e200, true},
      {"squares overflow, within tolerance", {-1e200, 0}, {1e200, 0}, 2.5e200, false},
      {"a NaN coordinate is never farther", {nan, 0}, {0, 0}, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pointsFartherThan(c.a, c.b, c.tolerance), c.farther);
  }
}

TEST(ArrayRectangular, CopiesRowByRowColumnByColumnInSelectionOrder) {
  GeometryStore store;
  const std::uint64_t first = addLine(store, {0, 0}, {1, 0});
  const std::uint64_t second = addLine(store, {0, 1}, {1, 2});
  const std::uint64_t ids[] = {first, second};
  // Two rows by three columns are six cells; the originals fill one, so five cells of two lines
  // give ten copies.
  const std::vector<std::uint64_t> copies = arrayRectangular(store, ids, 2, 3, {10, 5});
  ASSERT_EQ(copies.size(), 10u);
  // The cell in row r, column c lies at (10c, 5r). Cell (0, 0) belongs to the originals, so the
  // first row starts at {10, 0} but the second at {0, 5}.
  const Vec2 offsets[] = {{10, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}};
  for (std::size_t cell = 0; cell < 5; ++cell) {
    SCOPED_TRACE(cell);
    // The copies of one cell sit side by side in selection order: cell 3 owns copies[6] and
    // copies[7].
    const LineRecord a = *store.findLine(copies[2 * cell]);
    const LineRecord b = *store.findLine(copies[2 * cell + 1]);
    EXPECT_EQ(a.a, offsets[cell]);
    EXPECT_EQ(a.b, offsets[cell] + Vec2(1, 0));
    EXPECT_EQ(b.a, offsets[cell] + Vec2(0, 1));
    EXPECT_EQ(b.b, offsets[cell] + Vec2(1, 2));
  }
  for (std::size_t i = 1; i < copies.size(); ++i)
    EXPECT_GT(copies[i], copies[i - 1]);
  EXPECT_GT(copies[0], second);
  // The originals stay where they are.
  EXPECT_EQ(store.findLine(first)->a, (Vec2{0, 0}));
}

TEST(ArrayRectangular, GridsWithoutCopiesLeaveTheStoreUntouched) {
  struct Case {
    const char* name;
    int rows;
    int columns;
  };
  // The product of two int maxima does not fit an int, so that row must be refused without relying
  // on such a product. In the last row 25001 copies of each of two ids make 50002.
  const Case cases[] = {
      {"one cell", 1, 1},
      {"no rows", 0, 3},
      {"negative columns", 2, -3},
      {"both at the int limit", std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
      {"one copy past the limit per id", 1, 25002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryStore store;
    const std::uint64_t ids[] = {addLine(store, {0, 0}, {1, 0}), addLine(store, {0, 1}, {1, 1})};
    const test::StoreSnapshot before = test::snapshot(store);
    EXPECT_TRUE(arrayRectangular(store, ids, c.rows, c.columns, {1, 1}).empty());
    test::expectUnchanged(store, before);
  }
}

TEST(ArrayRectangular, MakesUpToTheCopyLimit) {
  GeometryStore store;
  const std::uint64_t ids[] = {addLine(store, {0, 0}, {1, 0})};
  const auto limit = static_cast<int>(kMaxArrayCopies);
  // With one source and one row, n columns make n - 1 copies. So limit + 2 columns are one copy
  // too many, and limit + 1 columns hit the limit exactly, which is allowed.
  EXPECT_TRUE(arrayRectangular(store, ids, 1, limit + 2, {1, 0}).empty());
  EXPECT_EQ(store.entityIds().size(), 1u);
  EXPECT_EQ(arrayRectangular(store, ids, 1, limit + 1, {1, 0}).size(), kMaxArrayCopies);
}

TEST(ArrayRectangular, ZeroSpacingMakesCoincidentCopies) {
  GeometryStore store;
  const std::uint64_t ids[] = {addLine(store, {0, 0}, {1, 0})};
  const std::vector<std::uint64_t> copies = arrayRectangular(store, ids, 2, 2, {0, 0});
  ASSERT_EQ(copies.size(), 3u);
  for (const std::uint64_t copy : copies)
    EXPECT_EQ(store.findLine(copy)->b, (Vec2{1, 0}));
}

TEST(ArrayRectangular, SkipsWhatCannotBeCopiedAndKeepsWhatEachKindCarries) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {1, 0});
  // A block-instance key names no entity record; a legacy hatch has no record the store reads.
  const std::uint64_t blockInstance = 9000;
  const std::uint64_t legacyHatch = 500;
  // Writing the index directly gives an id that is listed but has nothing to copy.
  store.entityIndex[legacyHatch] = EntityRef{EntityKind::kLegacyHatch, 0};
  const std::vector<PolylineVertex> vertices = {{{0, 0}, 0.5, 1.0, 2.0}, {{4, 0}, 0.0, 2.0, 0.5}};
  const std::uint64_t polyline = store.addPolyline(vertices, false, {});
  const std::uint64_t ray = test::addRay(store, {1, 1}, {0, 2});
  // The ids that cannot be copied stand between the others, so skipping one must neither end the
  // run nor leave a gap in the result.
  const std::uint64_t ids[] = {blockInstance, line, legacyHatch, polyline, ray};

  const std::vector<std::uint64_t> copies = arrayRectangular(store, ids, 1, 2, {10, 0});
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(store.findLine(copies[0])->a, (Vec2{10, 0}));
  const PathRecord path = *store.findPath(copies[1]);
  ASSERT_EQ(path.vertices.size(), 2u);
  EXPECT_EQ(path.vertices[0], (PolylineVertex{{10, 0}, 0.5, 1.0, 2.0}));
  EXPECT_EQ(path.vertices[1], (PolylineVertex{{14, 0}, 0.0, 2.0, 0.5}));
  const LineRecord rayCopy = *store.findLine(copies[2]);
  EXPECT_EQ(rayCopy.isRay, 1);
  EXPECT_EQ(rayCopy.a, (Vec2{11, 1}));
  // A ray's b is its direction. Adding the offset to it would turn the ray, so just the base point
  // moves, from (1, 1) to (11, 1).
  EXPECT_EQ(rayCopy.b, (Vec2{0, 2}));
  EXPECT_EQ(store.cadSource(copies[2])->placement, AffineFunction2D::translation({10, 0}));
}

TEST(ArrayRectangular, AnExhaustedIdSpaceTakesBackEveryCopy) {
  GeometryStore store;
  const std::uint64_t ids[] = {addLine(store, {0, 0}, {1, 0}), addLine(store, {0, 1}, {1, 1})};
  test::leaveOneId(store);
  const std::vector<std::uint64_t> before = liveIds(store);
  try {
    // This grid needs six new ids, so one free id cannot be enough.
    arrayRectangular(store, ids, 2, 2, {5, 5});
    FAIL() << "no exception";
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "entity id space exhausted");
  }
  // Just the live ids are compared; the test makes no claim about the id counter after the
  // failure.
  EXPECT_EQ(liveIds(store), before);
}

}  // namespace
}  // namespace kv
