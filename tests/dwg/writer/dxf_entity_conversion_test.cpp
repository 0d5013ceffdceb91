// The bridge's reading of the one-record DXF kinds: each group lands in the field the DWG writer
// writes it from, the groups every entity shares included, and a later group of a code replaces
// an earlier one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "dwg/writer/dxf_to_dwg.h"
#include "tests/support/dxf_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::dwg {
namespace {

constexpr double kPi = std::numbers::pi;

// Runs the records through a real file on disk, so a case exercises the whole path from DXF text
// to model space. A failed read is reported with its reason and the function still returns
// whatever the drawing holds; the caller's count check then decides whether the case can go on.
std::vector<Entity> readEntities(const std::vector<std::string>& records) {
  std::vector<std::string> groups = {"0 SECTION", "2 ENTITIES"};
  groups.insert(groups.end(), records.begin(), records.end());
  groups.push_back("0 ENDSEC");
  const test::TempDir dir;
  test::writeFileBytes(dir / "in.dxf", test::dxfFromLines(groups));
  Drawing drawing;
  std::string reason;
  // EXPECT, not ASSERT: gtest's fatal assertions need a function returning void, and this one
  // returns the entities.
  EXPECT_TRUE(readDxfForDwg(dir / "in.dxf", drawing, &reason)) << reason;
  return drawing.modelSpace;
}

TEST(DxfEntityConversion, EachKindReadsItsGroupsIntoTheFieldsTheWriterWrites) {
  // A case must describe exactly one model space entity, though it may take several records to do
  // so, as an insert with its attributes does.
  struct Case {
    const char* label;
    std::vector<std::string> records;
    // A fatal assertion inside a check leaves just that lambda, so the loop still goes on to the
    // next case.
    std::function<void(const Entity&)> check;
  };
  const Case cases[] = {
      {"the groups every entity shares",
       {"0 LINE", "8 Walls", "62 3", "6 DASHED", "48 2.5", "370 35", "60 1", "39 4", "210 0",
        "220 0", "230 -1", "10 1", "20 2", "30 3", "11 4", "21 5", "31 6"},
       [](const Entity& e) {
         EXPECT_EQ(e.kind, EntityKind::kLine);
         EXPECT_EQ(e.layer, "Walls");
         EXPECT_EQ(e.color, 3);
         EXPECT_EQ(e.linetype, "DASHED");
         EXPECT_EQ(e.linetypeScale, 2.5);
         EXPECT_EQ(e.lineweight, 35);
         EXPECT_TRUE(e.invisible);
         EXPECT_EQ(e.thickness, 4.0);
         EXPECT_EQ(e.normal, (Point3{0, 0, -1}));
         EXPECT_EQ(e.points, (std::vector<Point3>{{1, 2, 3}, {4, 5, 6}}));
       }},
      {"a later group of a code replaces an earlier one",
       {"0 LINE", "8 First", "10 1", "8 Second", "10 7", "62 40000"},
       [](const Entity& e) {
         EXPECT_EQ(e.layer, "Second");
         // The second group 10 overwrites x and does not begin another point. The coordinates that
         // were never given read as 0, and the line still has both its ends.
         EXPECT_EQ(e.points, (std::vector<Point3>{{7, 0, 0}, {0, 0, 0}}));
         // The value is clamped, not wrapped: 40000 cut to a signed 16-bit number would come out
         // as -25536.
         EXPECT_EQ(e.color, 32767);  // a DWG colour holds 16 bits
       }},
      {"an arc's angles in degrees",
       {"0 ARC", "10 1", "20 1", "40 2", "50 30", "51 90"},
       [](const Entity& e) {
         EXPECT_EQ(e.radius, 2.0);
         // Degrees become radians: 30 * pi / 180 is pi / 6. The comparison allows for rounding in
         // that product.
         EXPECT_DOUBLE_EQ(e.startAngle, kPi / 6);
         EXPECT_DOUBLE_EQ(e.endAngle, kPi / 2);
         EXPECT_EQ(e.points.size(), 1u);
       }},
      {"an ellipse's axis and parameters",
       {"0 ELLIPSE", "10 0", "20 0", "11 3", "21 4", "40 0.5", "41 0.25", "42 1.5"},
       [](const Entity& e) {
         EXPECT_TRUE(e.hasSecond);
         EXPECT_EQ(e.second, (Point3{3, 4, 0}));
         // The ratio of minor to major axis shares the field that holds an arc's radius.
         EXPECT_EQ(e.radius, 0.5);
         // Ellipse parameters are already in radians, so they pass through unscaled, unlike the
         // arc's groups 50 and 51.
         EXPECT_EQ(e.startAngle, 0.25);
         EXPECT_EQ(e.endAngle, 1.5);
       }},
      {"an ellipse without parameters is whole",
       {"0 ELLIPSE", "10 0", "20 0", "11 3", "21 4", "40 0.5"},
       [](const Entity& e) { EXPECT_DOUBLE_EQ(e.endAngle, 2 * kPi); }},
      {"a text keeps its vertical alignment in group 73",
       {"0 TEXT", "10 1", "20 2", "11 3", "21 4", "40 2.5", "41 0.8", "50 90", "51 15", "1 a^Jb",
        "7 Notes", "71 2", "72 1", "73 2", "74 3", "70 9"},
       [](const Entity& e) {
         EXPECT_EQ(e.kind, EntityKind::kText);
         EXPECT_EQ(e.points, (std::vector<Point3>{{1, 2, 0}}));
         EXPECT_TRUE(e.hasSecond);
         // The alignment point goes to its own field, which leaves the insertion point as the
         // single entry in points.
         EXPECT_EQ(e.second, (Point3{3, 4, 0}));
         EXPECT_EQ(e.height, 2.5);
         EXPECT_EQ(e.widthFactor, 0.8);
         EXPECT_DOUBLE_EQ(e.rotation, kPi / 2);
         EXPECT_DOUBLE_EQ(e.oblique, kPi / 12);
         // ^J is the DXF caret form of a line feed.
         EXPECT_EQ(e.text, "a\nb");
         EXPECT_EQ(e.style, "Notes");
         EXPECT_EQ(e.generation, 2);
         EXPECT_EQ(e.horizontalAlignment, 1);
         // Groups 73 and 74 are both given, with different values, so reading the wrong one would
         // show up as 3.
         EXPECT_EQ(e.verticalAlignment, 2);
         // Group 70 means nothing to a plain text, so its 9 must not leak into the attribute
         // flags.
         EXPECT_EQ(e.attributeFlags, 0);
       }},
      {"an attribute definition keeps it in group 74, and its flags",
       {"0 ATTDEF", "10 0", "20 0", "40 1", "1 7", "2 NUMBER", "3 Which door?", "70 9", "73 2",
        "74 3"},
       [](const Entity& e) {
         EXPECT_EQ(e.kind, EntityKind::kAttributeDefinition);
         EXPECT_EQ(e.tag, "NUMBER");
         EXPECT_EQ(e.prompt, "Which door?");
         EXPECT_EQ(e.attributeFlags, 9);
         // The same pair of groups as in the text case, but here 74 wins over 73.
         EXPECT_EQ(e.verticalAlignment, 3);
       }},
      {"an MTEXT's chunks, box and a rotation as its direction",
       {"0 MTEXT", "10 1", "20 2", "40 3", "41 50", "71 5", "72 3", "73 2", "44 1.5", "50 90",
        "3 one ", "3 two ", "1 three", "7 Notes"},
       [](const Entity& e) {
         EXPECT_EQ(e.kind, EntityKind::kMText);
         // Group 3 is the exception to replacement: its chunks append in order, trailing spaces
         // included, and group 1 supplies the end.
         EXPECT_EQ(e.text, "one two three");
         EXPECT_EQ(e.referenceWidth, 50.0);
         // Groups 71, 72 and 73 carry other meanings here than in a TEXT, so the reading has to
         // depend on the record's kind.
         EXPECT_EQ(e.attachment, 5);
         EXPECT_EQ(e.drawingDirection, 3);
         EXPECT_EQ(e.lineSpacingStyle, 2);
         EXPECT_EQ(e.lineSpacing, 1.5);
         EXPECT_EQ(e.style, "Notes");
         ASSERT_TRUE(e.hasSecond);
         // 90 degrees becomes the direction (cos, sin) = (0, 1). The cosine of a rounded pi / 2 is
         // about 6e-17 and not exactly zero, hence the tolerance.
         EXPECT_NEAR(e.second.x, 0.0, 1e-15);
         EXPECT_DOUBLE_EQ(e.second.y, 1.0);
       }},
      {"an insert's grid and the attributes that follow it",
       {"0 INSERT", "2 DOOR", "10 1", "20 2",     "30 3",  "41 2", "42 3",     "43 4",
        "50 45",    "70 2",   "71 0", "44 10",    "45 20", "66 1", "0 ATTRIB", "10 5",
        "20 6",     "40 1",   "1 7",  "2 NUMBER", "70 1",  "74 2", "0 SEQEND"},
       [](const Entity& e) {
         EXPECT_EQ(e.kind, EntityKind::kInsert);
         EXPECT_EQ(e.block, "DOOR");
         EXPECT_EQ(e.points, (std::vector<Point3>{{1, 2, 3}}));
         EXPECT_EQ(e.scale, (Point3{2, 3, 4}));
         EXPECT_DOUBLE_EQ(e.rotation, kPi / 4);
         EXPECT_EQ(e.columns, 2);
         EXPECT_EQ(e.rows, 1);  // at least one of each
         EXPECT_EQ(e.columnSpacing, 10.0);
         EXPECT_EQ(e.rowSpacing, 20.0);
         // The ATTRIB record is folded into its insert and does not become a model space entity of
         // its own.
         ASSERT_EQ(e.attributes.size(), 1u);
         EXPECT_EQ(e.attributes[0].kind, EntityKind::kAttribute);
         EXPECT_EQ(e.attributes[0].tag, "NUMBER");
         EXPECT_EQ(e.attributes[0].text, "7");
         EXPECT_EQ(e.attributes[0].attributeFlags, 1);
         EXPECT_EQ(e.attributes[0].verticalAlignment, 2);
       }},
      {"a light polyline's vertices, widths and bulges",
       {"0 LWPOLYLINE", "70 129", "43 0.5", "38 2", "10 0", "20 0", "40 0.1", "41 0.2", "42 1",
        "10 5", "20 0", "30 9"},
       [](const Entity& e) {
         // 129 is 128 + 1, and bit 1 marks the polyline closed.
         EXPECT_TRUE(e.closed);
         EXPECT_EQ(e.constantWidth, 0.5);
         EXPECT_EQ(e.elevation, 2.0);
         // Here a repeated group 10 starts a new vertex, and the widths and bulge that follow
         // belong to the vertex just started.
         ASSERT_EQ(e.vertices.size(), 2u);
         EXPECT_EQ(e.vertices[0].startWidth, 0.1);
         EXPECT_EQ(e.vertices[0].endWidth, 0.2);
         EXPECT_EQ(e.vertices[0].bulge, 1.0);
         EXPECT_EQ(e.vertices[1].point, (Point3{5, 0, 0}));  // no heights of their own
       }},
      {"a polyline's vertex records",
       {"0 POLYLINE", "70 9", "30 2", "40 0.5", "0 VERTEX", "10 1", "20 2", "30 3", "40 0.1",
        "41 0.2", "42 0.3", "0 VERTEX", "10 4", "20 5", "0 SEQEND"},
       [](const Entity& e) {
         // 9 is 8 + 1: bit 8 makes the polyline three-dimensional and bit 1 closes it.
         EXPECT_EQ(e.kind, EntityKind::kPolyline3d);
         EXPECT_TRUE(e.closed);
         EXPECT_EQ(e.meshFlags, 9);
         EXPECT_EQ(e.elevation, 2.0);
         // Group 40 ahead of the first VERTEX belongs to the polyline; after it, the same code is
         // that vertex's start width.
         EXPECT_EQ(e.constantWidth, 0.5);
         ASSERT_EQ(e.vertices.size(), 2u);
         EXPECT_EQ(e.vertices[0].point, (Point3{1, 2, 3}));
         EXPECT_EQ(e.vertices[0].startWidth, 0.1);
         EXPECT_EQ(e.vertices[0].endWidth, 0.2);
         EXPECT_EQ(e.vertices[0].bulge, 0.3);
       }},
      {"a rational closed spline by its control points",
       {"0 SPLINE", "70 7", "71 2", "40 0",   "40 0", "40 0", "40 1",
        "40 1",     "40 1", "41 1", "41 0.5", "41 1", "10 0", "20 0",
        "10 1",     "20 1", "30 1", "10 2",   "20 0", "11 9", "21 9"},
       [](const Entity& e) {
         // 7 is 1 + 2 + 4: closed, periodic and rational.
         EXPECT_TRUE(e.closed);
         EXPECT_TRUE(e.periodic);
         EXPECT_EQ(e.degree, 2);
         // Three control points of degree 2 need 3 + 2 + 1 = 6 knots.
         EXPECT_EQ(e.knots.size(), 6u);
         EXPECT_EQ(e.weights, (std::vector<double>{1, 0.5, 1}));
         // The third point has no group 30 and reads z as 0, so the second point's height of 1
         // must not carry over.
         EXPECT_EQ(e.points, (std::vector<Point3>{{0, 0, 0}, {1, 1, 1}, {2, 0, 0}}));
         EXPECT_TRUE(e.fitPoints.empty());  // the control points define the curve
       }},
      {"a solid of three corners repeats its third",
       {"0 SOLID", "10 0", "20 0", "11 1", "21 0", "12 0", "22 1"},
       [](const Entity& e) {
         ASSERT_EQ(e.points.size(), 4u);
         // With no group 13 present, the fourth corner copies the third, (0, 1, 0).
         EXPECT_EQ(e.points[3], (Point3{0, 1, 0}));
       }},
      {"a face's four corners and hidden edges",
       {"0 3DFACE", "10 0", "20 0", "30 1", "11 1", "21 0", "12 1", "22 1", "13 0", "23 1", "33 2",
        "70 5"},
       [](const Entity& e) {
         EXPECT_EQ(e.kind, EntityKind::kFace3d);
         EXPECT_EQ(e.points[0], (Point3{0, 0, 1}));
         EXPECT_EQ(e.points[3], (Point3{0, 1, 2}));
         // 5 is 1 + 4, which hides the first and third edges.
         EXPECT_EQ(e.invisibleEdges, 5);
       }},
      {"a wipeout's image and display",
       {"0 WIPEOUT", "13 8", "23 6", "70 3", "280 0", "281 60", "282 40", "283 300"},
       [](const Entity& e) {
         EXPECT_EQ(e.second, (Point3{8, 6, 0}));
         EXPECT_EQ(e.imageDisplay, 3);
         EXPECT_FALSE(e.clipping);
         EXPECT_EQ(e.brightness, 60);
         EXPECT_EQ(e.contrast, 40);
         // Fade keeps its low byte, so 300 becomes 44, where an oversized colour is clamped
         // instead.
         EXPECT_EQ(e.fade, 300 & 0xFF);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Entity> entities = readEntities(c.records);
    // Fails if a VERTEX, ATTRIB or SEQEND surfaces as a separate entity, and keeps front() from
    // being called on an empty vector. Being fatal, it ends the test and skips the remaining
    // cases.
    ASSERT_EQ(entities.size(), 1u);
    c.check(entities.front());
  }
}

}  // namespace
}  // namespace kv::dwg
