// Meshes come in as the visible edges of their faces seen from above: a polyface mesh, whose
// negative vertex indices hide edges, a polygon mesh by its rows and columns, and MESH by the
// faces of its level 0. Every count a mesh gives is checked against what the record holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dxf/decode/decode_test_records.h"
#include "tests/dxf/import/ezdxf_kind_drawing.h"

namespace kv {
namespace {

using test::dxfRecord;

// Holds a stored path as plain values so that two lists can be compared. The defaulted equality
// goes point by point, in order and with exact doubles, so a ring that starts at another corner or
// runs the other way round counts as different. The small whole-number coordinates of the fixtures
// let this work without a tolerance.
struct StoredPath {
  std::vector<Vec2> points;
  bool closed = false;
  friend bool operator==(const StoredPath&, const StoredPath&) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a mismatch as, for example, (10,
// 0)(12, 0) open instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const StoredPath& path) {
  for (const Vec2& p : path.points)
    out << "(" << p.x << ", " << p.y << ")";
  return out << (path.closed ? " closed" : " open");
}

// Follows the order of entityIds(), which makes that order part of what the tests compare.
// Entities without a path record are passed over, so an extra entity of another kind would not
// show up in the result.
std::vector<StoredPath> storedPaths(Document& document) {
  std::vector<StoredPath> paths;
  for (const std::uint64_t id : document.store.entityIds()) {
    const std::optional<PathRecord> path = document.store.findPath(id);
    if (!path) continue;
    const std::span<const Vec2> points = document.store.pathPoints(id);
    // The points are copied out of the span, so the returned list stays valid whatever later
    // happens to the document.
    paths.push_back({{points.begin(), points.end()}, path->closed != 0});
  }
  return paths;
}

// The two squares of the polyface, the second without its edge at x = 1; the rows of the polygon
// mesh and its columns, closed across its three rows; the square and the triangle of the MESH.
const std::vector<StoredPath> kMeshEdges = {
    {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
    {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}, false},
    {{{10, 0}, {12, 0}}, false},
    {{{11, 3}, {13, 3}}, false},
    {{{10, 6}, {12, 6}}, false},
    {{{10, 0}, {11, 3}, {10, 6}}, true},
    {{{12, 0}, {13, 3}, {12, 6}}, true},
    {{{20, 0}, {22, 0}, {22, 2}, {20, 2}}, true},
    {{{22, 0}, {24, 0}, {22, 2}}, true},
};

TEST(DxfMeshes, ComeInAsTheVisibleEdgesOfTheirFaces) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "meshes"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "meshes.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;
  // Nine paths: two from the polyface, three rows and two columns from the polygon mesh, two from
  // the MESH.
  EXPECT_EQ(storedPaths(drawing.document), kMeshEdges);

  const std::vector<std::string> notes =
      test::warningsWith(drawing.report, "not as an editable mesh");
  // Fatal on a mismatch, because the checks below index notes[0] to notes[2] and would read past
  // the end if a warning were missing.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_NE(notes[0].find("POLYLINE polyface mesh kept as the visible edges of its 2 faces"),
            std::string::npos);
  EXPECT_NE(notes[1].find("POLYLINE polygon mesh kept as the visible edges of its 3 x 2 vertices"),
            std::string::npos);
  EXPECT_NE(notes[2].find("MESH kept as the visible edges of its 2 faces seen from above, not as "
                          "an editable mesh; drawn without the smoothing of its subdivision "
                          "level 1"),
            std::string::npos);

  // What a save writes is read back as the same edges, and ezdxf finds nothing to repair.
  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(folder / "saved.dxf", &error)) << error;
  test::EzdxfReading reading;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::readWithEzdxf(folder / "saved.dxf", reading));
  // Compared with an empty list rather than tested for emptiness, so that a failure prints the
  // audit messages themselves.
  EXPECT_EQ(reading.auditErrors, std::vector<std::string>{});
  // A fresh import, so the comparison sees what the saved file holds and not what the first
  // document kept in memory.
  test::ImportedKind again = test::importKindDrawing(folder / "saved.dxf");
  ASSERT_TRUE(again.imported) << again.error;
  EXPECT_EQ(storedPaths(again.document), kMeshEdges);
}

// Every case must end as kUnsupported with its exact message, whose numbers show which limit
// stopped the decoding. The MESH limits are taken from the groups that follow a count, so a record
// cannot announce more data than it carries.
TEST(DecodeDxfMesh, RefusesCountsTheRecordCannotHold) {
  struct Case {
    const char* name;
    std::vector<DxfRecord> records;
    const char* message;
  };
  // Builds a polyface of three vertices and one face record. Face indices count from 1 and a minus
  // sign hides the edge that starts there, so -2 still names vertex 2, while 4 is one past the
  // end.
  const auto polyface = [](std::initializer_list<std::pair<std::int32_t, std::string>> face) {
    return std::vector<DxfRecord>{dxfRecord("POLYLINE", {{70, "64"}}),
                                  dxfRecord("VERTEX", {{70, "192"}, {10, "0"}, {20, "0"}}),
                                  dxfRecord("VERTEX", {{70, "192"}, {10, "1"}, {20, "0"}}),
                                  dxfRecord("VERTEX", {{70, "192"}, {10, "1"}, {20, "1"}}),
                                  dxfRecord("VERTEX", face),
                                  dxfRecord("SEQEND", {})};
  };
  // Puts a group 92 of 999 ahead of the AcDbSubDMesh marker in each record it builds, then appends
  // the groups of the case. A decoder that took the first 92 it met would report 999 in place of
  // the expected count.
  const auto mesh = [](std::initializer_list<std::pair<std::int32_t, std::string>> groups) {
    DxfRecord record = dxfRecord(
        "MESH",
        {{100, "AcDbEntity"}, {92, "999"}, {100, "AcDbSubDMesh"}, {71, "2"}, {72, "0"}, {91, "0"}});
    for (const auto& [code, value] : groups)
      record.groups.push_back({code, value});
    return std::vector<DxfRecord>{std::move(record)};
  };
  // The grid of 2147483647 x 2147483647 has a product that wraps to 1 in 32 bits, exactly the one
  // vertex present, so the check needs wider arithmetic. In the MESH cases a face list of 3 starts
  // with its corner count, which leaves 2 indices for 3 corners. MESH indices count from 0, so
  // index 1 is already outside a mesh of one vertex. An edge takes two indices, so 2 edges need 4
  // groups and the 2 present are too few.
  const Case cases[] = {
      {"a polyface face past the vertices",
       polyface({{70, "128"}, {71, "1"}, {72, "-2"}, {73, "4"}}),
       "POLYLINE polyface face 1 names vertex 4 of 3"},
      {"a polyface face of hidden edges only",
       polyface({{70, "128"}, {71, "-1"}, {72, "-2"}, {73, "-3"}}),
       "POLYLINE polyface mesh has no visible edge seen from above"},
      {"a polygon mesh short of its grid",
       {dxfRecord("POLYLINE", {{70, "16"}, {71, "2"}, {72, "2"}}),
        dxfRecord("VERTEX", {{70, "64"}, {10, "0"}, {20, "0"}}),
        dxfRecord("VERTEX", {{70, "64"}, {10, "1"}, {20, "0"}}),
        dxfRecord("VERTEX", {{70, "64"}, {10, "1"}, {20, "1"}}), dxfRecord("SEQEND", {})},
       "POLYLINE polygon mesh of 2 x 2 vertices holds 3"},
      {"a polygon mesh whose grid overflows",
       {dxfRecord("POLYLINE", {{70, "16"}, {71, "2147483647"}, {72, "2147483647"}}),
        dxfRecord("VERTEX", {{70, "64"}}), dxfRecord("SEQEND", {})},
       "POLYLINE polygon mesh of 2147483647 x 2147483647 vertices holds 1"},
      // The entity's own group 92 before the mesh's subclass is no vertex count.
      {"more vertices than groups", mesh({{92, "4"}, {10, "0"}, {20, "0"}, {30, "0"}}),
       "MESH vertex count 4 exceeds the 3 groups left"},
      {"a vertex without its y", mesh({{92, "1"}, {10, "0"}, {30, "0"}}), "MESH vertex 1 has no y"},
      {"a longer face list than groups",
       mesh({{92, "1"}, {10, "0"}, {20, "0"}, {93, "5"}, {90, "3"}, {90, "0"}}),
       "MESH face list count 5 exceeds the 2 groups left"},
      {"a face of more corners than its list holds",
       mesh({{92, "1"}, {10, "0"}, {20, "0"}, {93, "3"}, {90, "3"}, {90, "0"}, {90, "0"}}),
       "MESH face of 3 corners exceeds the 2 indices left of its face list"},
      {"a face naming a vertex that is not there",
       mesh({{92, "1"}, {10, "0"}, {20, "0"}, {93, "2"}, {90, "1"}, {90, "1"}}),
       "MESH face names vertex 1 of 1"},
      {"more edges than groups",
       mesh({{92, "1"}, {10, "0"}, {20, "0"}, {93, "0"}, {94, "2"}, {90, "0"}, {90, "0"}}),
       "MESH edge count 2 exceeds the 2 groups left"},
      {"a negative count", mesh({{92, "-1"}}), "MESH vertex count -1 exceeds the 0 groups left"},
      {"no vertex count",
       {dxfRecord("MESH", {{100, "AcDbSubDMesh"}, {71, "2"}})},
       "MESH has no vertex count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // at(0) throws when nothing was decoded, which fails the test instead of reading an element
    // that is not there.
    const DecodedDxfEntity result = test::decodeModelSpace(c.records).at(0);
    EXPECT_EQ(result.status, DecodedDxfStatus::kUnsupported);
    EXPECT_EQ(result.message, c.message);
  }
}

// With no faces, a MESH shows its edge list.
TEST(DecodeDxfMesh, DrawsTheEdgesOfAMeshWithoutFaces) {
  // Three vertices, a face list of length 0 and two edges given as the index pairs 0-1 and 1-2.
  // The vertices carry no group 30, so a missing z is accepted here, unlike the missing y refused
  // above.
  const DecodedDxfEntity result = test::decodeOne(dxfRecord("MESH", {{100, "AcDbSubDMesh"},
                                                                     {92, "3"},
                                                                     {10, "0"},
                                                                     {20, "0"},
                                                                     {10, "2"},
                                                                     {20, "0"},
                                                                     {10, "2"},
                                                                     {20, "2"},
                                                                     {93, "0"},
                                                                     {94, "2"},
                                                                     {90, "0"},
                                                                     {90, "1"},
                                                                     {90, "1"},
                                                                     {90, "2"}}));
  ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
  // The reference points into result, which therefore has to outlive it.
  const DxfCompositeGeometry& edges = test::geometryOf<DxfCompositeGeometry>(result);
  ASSERT_EQ(edges.pieces.size(), 2u);
  // The edges share vertex 1 at (2, 0) but stay separate pieces in list order; they are not joined
  // into one path of three points.
  EXPECT_EQ(std::get<DxfPathGeometry>(edges.pieces[0]).points, (std::vector<Vec2>{{0, 0}, {2, 0}}));
  EXPECT_EQ(std::get<DxfPathGeometry>(edges.pieces[1]).points, (std::vector<Vec2>{{2, 0}, {2, 2}}));
  // A decoded mesh still carries a note in its message. This one counts edges instead of faces,
  // and without a group 91 in the record it has no clause about smoothing.
  EXPECT_EQ(
      result.message,
      "MESH kept as the visible edges of its 2 edges seen from above, not as an editable mesh");
}

}  // namespace
}  // namespace kv
