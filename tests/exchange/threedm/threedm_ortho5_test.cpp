// ORTHO5: the five view mappings, the layout of the views and their labels beside the drawing,
// wires of 3DM models, and files through the bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/store/entity_records.h"
#include "document/document.h"
#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_ortho5.h"
#include "tests/exchange/threedm/threedm_fixtures.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::object;
using test::threeDmId;

// Checks how wires become five flat views and where those views land in a drawing. Hand-made wires
// go straight to the projection, a model in memory passes through wire collection first, and a
// file on disk also goes through the bridge program. The tests then read the result back from the
// document's selection, its layers and the report. Expected positions are worked out by hand from
// the box sizes, so a change to spacing, label size or view order shows up here as a shifted
// corner.
constexpr double kOrthoTol = 1e-9;

// The twelve edges of an axis-aligned box from the origin as two-point wires.
std::vector<ThreeDmWire> boxWires(double sx, double sy, double sz) {
  std::vector<ThreeDmWire> wires;
  // Bits 0, 1 and 2 of the index choose the far side in x, y and z, so corner 3 is (sx, sy, 0).
  const auto corner = [&](int i) {
    return Vec3{(i & 1) ? sx : 0.0, (i & 2) ? sy : 0.0, (i & 4) ? sz : 0.0};
  };
  for (int i = 0; i < 8; ++i) {
    for (int bit : {1, 2, 4}) {
      // An edge joins two corners that differ in one bit. Taking it only from the end where the
      // bit is clear gives each edge once: 8 corners times 3 directions, halved, is 12.
      if (!(i & bit)) wires.push_back({{corner(i), corner(i | bit)}, false});
    }
  }
  return wires;
}

// The lower-left corner of everything on the layer.
Vec2 layerCorner(Document& document, const std::string& layer) {
  // The layer must exist, since the lookup result is dereferenced unchecked. The loop below reads
  // the selection rather than the store, so content that was in the drawing before the import does
  // not count.
  const std::uint32_t id = *document.layers.findIdByName(layer);
  Aabb2 box;
  for (const std::uint64_t e : document.selectedEntities) {
    if (document.store.entityStyle(e)->layerId == static_cast<std::int32_t>(id)) {
      box.include(document.store.entityBounds(e));
    }
  }
  return {box.minX, box.minY};
}

TEST(Ortho5, ViewsMapAWorldPoint) {
  const Vec3 p{1, 2, 3};
  // Three different coordinates make each axis and sign recognisable: RIGHT gives (-y, z), LEFT
  // (y, z), BOTTOM (x, -y). The rows follow the numeric view index, as do the names below.
  const Vec2 expected[kOrtho5ViewCount] = {{1, 3}, {-2, 3}, {2, 3}, {-1, 3}, {1, -2}};
  const char* names[kOrtho5ViewCount] = {"FRONT", "RIGHT", "LEFT", "BACK", "BOTTOM"};
  for (std::uint8_t view = 0; view < kOrtho5ViewCount; ++view) {
    SCOPED_TRACE(names[view]);
    EXPECT_EQ(ortho5Project(view, p).x, expected[view].x);
    EXPECT_EQ(ortho5Project(view, p).y, expected[view].y);
    EXPECT_EQ(ortho5ViewName(view), names[view]);
  }
  // An index past the last view gets a fallback name.
  EXPECT_EQ(ortho5ViewName(5), "VIEW");
}

TEST(Ortho5, BoxLayoutInAnEmptyDrawing) {
  Document document;
  Ortho5Report report;
  std::string error;
  ASSERT_TRUE(projectOrtho5Views(document, boxWires(1000, 500, 200), {}, &report, &error)) << error;
  EXPECT_EQ(report.wireCount, 12u);
  // 12 wires in each of 5 views. Labels are counted apart, which is why the selection below holds
  // 65.
  EXPECT_EQ(report.entityCount, 60u);
  EXPECT_EQ(report.labelCount, 5u);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0],
            "v0.6.1 ORTHO5 is wireframe projection; hidden-line removal is not applied.");
  EXPECT_EQ(document.selectedEntities.size(), 65u);
  struct Expected {
    const char* layer;
    Vec2 corner;
  };
  // The gap between views is 120 here. LEFT is 500 wide and ends at -120, so it starts at -620.
  // RIGHT starts at 1000 + 120 and ends at 1620, which puts BACK at 1740. BOTTOM hangs 120 below
  // the label line at -48, so its top is -168 and, being 500 high, its corner is at -668.
  const Expected views[] = {{"ORTHO5_FRONT", {0, 0}},
                            {"ORTHO5_LEFT", {-620, 0}},
                            {"ORTHO5_RIGHT", {1120, 0}},
                            {"ORTHO5_BACK", {1740, 0}},
                            {"ORTHO5_BOTTOM", {0, -668}}};
  for (const Expected& v : views) {
    SCOPED_TRACE(v.layer);
    const Vec2 corner = layerCorner(document, v.layer);
    EXPECT_NEAR(corner.x, v.corner.x, kOrthoTol);
    EXPECT_NEAR(corner.y, v.corner.y, kOrthoTol);
  }
  // The FRONT label: centred under the view, one band and one height below it.
  const auto label = document.store.findText(document.selectedEntities[60]);
  // Index 60 is the first label only because the 60 wires are selected before the labels.
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, "FRONT");
  EXPECT_NEAR(label->position.x, 500, kOrthoTol);
  EXPECT_NEAR(label->position.y, -48, kOrthoTol);
  EXPECT_NEAR(label->height, 30, kOrthoTol);
}

TEST(Ortho5, WithoutLabelsBottomMovesUpAndTheLabelLayerStillExists) {
  Document document;
  Ortho5Options options;
  options.labels = false;
  Ortho5Report report;
  ASSERT_TRUE(projectOrtho5Views(document, boxWires(1000, 500, 200), options, &report, nullptr));
  EXPECT_EQ(report.labelCount, 0u);
  // With no label line to clear, the gap is measured from FRONT itself: -120 - 500 = -620.
  EXPECT_NEAR(layerCorner(document, "ORTHO5_BOTTOM").y, -620, kOrthoTol);
  EXPECT_TRUE(document.layers.findIdByName("ORTHO5_LABELS"));
}

TEST(Ortho5, LeftEndsAtTheContentsRightEdge) {
  Document document;
  // Existing content spans x from -50 to 300 and y from 10 to 40; the views are placed against
  // this box instead of the origin.
  Vec2 a{-50, 10};
  Vec2 b{300, 40};
  document.store.addLine(a, b, document.defaultEntityStyle());
  ASSERT_TRUE(projectOrtho5Views(document, boxWires(10, 20, 30), {}, nullptr, nullptr));
  const std::uint32_t left = *document.layers.findIdByName("ORTHO5_LEFT");
  Aabb2 box;
  for (const std::uint64_t e : document.selectedEntities) {
    if (document.store.entityStyle(e)->layerId == static_cast<std::int32_t>(left)) {
      box.include(document.store.entityBounds(e));
    }
  }
  // FRONT starts one gap right of the content and LEFT one gap left of FRONT, so LEFT ends exactly
  // where the content does: 400 - 100 = 300.
  EXPECT_NEAR(box.maxX, 300, kOrthoTol);
  EXPECT_NEAR(layerCorner(document, "ORTHO5_FRONT").x, 400, kOrthoTol);  // spacing 100
  EXPECT_NEAR(layerCorner(document, "ORTHO5_FRONT").y, 10, kOrthoTol);
}

TEST(Ortho5, WiresWithOddPoints) {
  Document document;
  const std::vector<ThreeDmWire> wires = {
      {{{0, 0, 0}, {1, 1, 1}}, true},                // closed two-point wire: a path
      {{{0, 0, 0}, {NAN, 0, 0}, {2, 2, 2}}, false},  // keeps its two finite points: a line
      {{{NAN, 0, 0}, {1, 0, 0}}, false},             // one finite point: nothing
  };
  Ortho5Report report;
  ASSERT_TRUE(projectOrtho5Views(document, wires, {}, &report, nullptr));
  // Two of the three wires draw something, once in each of the 5 views.
  EXPECT_EQ(report.entityCount, 10u);
  // Within a view, entities keep the order of their wires, so the first two selected come from the
  // first two wires.
  const std::uint64_t first = document.selectedEntities[0];
  const std::uint64_t second = document.selectedEntities[1];
  EXPECT_EQ(document.store.entityKind(first), static_cast<std::uint8_t>(EntityKind::kCurve));
  EXPECT_EQ(document.store.entityKind(second), static_cast<std::uint8_t>(EntityKind::kLine));
}

TEST(Ortho5, Refusals) {
  Document document;
  std::string error;
  Ortho5Report report;
  EXPECT_FALSE(projectOrtho5Views(document, {}, {}, &report, &error));
  EXPECT_EQ(error, "ORTHO5 found no projectable 3D wires.");
  // This wire passes the check for an empty list and is counted, but has no finite point, so the
  // first view already fails for want of bounds. The document must stay empty.
  EXPECT_FALSE(projectOrtho5Views(document, {{{{NAN, 0, 0}, {0, INFINITY, 0}}, false}}, {}, &report,
                                  &error));
  EXPECT_EQ(error, "ORTHO5 could not bound FRONT projection.");
  EXPECT_EQ(report.wireCount, 1u);
  EXPECT_TRUE(document.store.entityIds().empty());
}

TEST(Ortho5, ModelWiresAndSkippedObjects) {
  ThreeDmModel model;
  model.objects.push_back(object(1, test::cubeMesh()));
  model.objects.push_back(object(2, ThreeDmPoint{{1, 2, 3}}));
  model.objects.push_back(object(3, ThreeDmOtherGeometry{}));
  model.objects.push_back(object(4, ThreeDmInstanceRef{threeDmId(9), test::translation(0, 0, 0)}));
  model.objects.push_back(object(5, std::monostate{}));
  // A surface with no NURBS data of its own, only the edges of its brep form.
  ThreeDmNurbsSurface extrusion;
  extrusion.hasBrepForm = true;
  extrusion.brepEdges = {test::polylineCurve({{0, 0, 0}, {0, 0, 5}}, false)};
  model.objects.push_back(object(6, extrusion));
  Document document;
  Ortho5Report report;
  std::string error;
  ASSERT_TRUE(importOrtho5FromModel(document, model, {}, {}, &report, &error)) << error;
  // The wireframe note comes first, so the skip count is the second warning. Four objects hold no
  // curve, mesh or edge, yet the count is three: at least one of them is passed over uncounted.
  ASSERT_EQ(report.warnings.size(), 2u);
  EXPECT_EQ(report.warnings[1], "3 unsupported/empty 3DM object(s) were skipped.");

  ThreeDmModel referencesOnly;
  // The instance reference alone yields no wires, so the import fails as it does for an empty
  // list.
  referencesOnly.objects.push_back(model.objects[3]);
  EXPECT_FALSE(importOrtho5FromModel(document, referencesOnly, {}, {}, &report, &error));
  EXPECT_EQ(error, "ORTHO5 found no projectable 3D wires.");
}

class Ortho5File : public ::testing::Test {
 protected:
  // The bridge variable has to be set before an import looks for the program; the last argument
  // replaces a value already in the environment.
  void SetUp() override { ASSERT_EQ(setenv(kThreeDmBridgeVariable, KV_3DM_BRIDGE_PROGRAM, 1), 0); }
  test::TempDir dir_;
};

TEST_F(Ortho5File, UnitCubeBrepAndSkippedObjects) {
  ASSERT_TRUE(test::writeModelWithRhino3dm(dir_.path(), "cube_brep_and_three_others"));
  Document document;
  Ortho5Report report;
  std::string error;
  ASSERT_TRUE(importOrtho5FromThreeDm(document, dir_ / "cube_brep_and_three_others.3dm", {}, {},
                                      &report, &error))
      << error;
  // The cube's 12 edges in 5 views; the three other objects add nothing.
  EXPECT_EQ(report.entityCount, 60u);
  EXPECT_EQ(report.labelCount, 5u);
  ASSERT_EQ(report.warnings.size(), 2u);
  EXPECT_EQ(report.warnings[1], "3 unsupported/empty 3DM object(s) were skipped.");
  // Every view shows a unit square.
  for (const Aabb2& box : report.viewBounds) {
    EXPECT_NEAR(box.maxX - box.minX, 1.0, kOrthoTol);
    EXPECT_NEAR(box.maxY - box.minY, 1.0, kOrthoTol);
  }
}

TEST_F(Ortho5File, TextFileIsRefused) {
  const auto text = dir_ / "notes.3dm";
  { std::ofstream(text) << "just some text\n"; }
  Document document;
  std::string error;
  EXPECT_FALSE(importOrtho5FromThreeDm(document, text, {}, {}, nullptr, &error));
  EXPECT_EQ(error, "openNURBS failed to read 3DM for ORTHO5");
  // An empty path gives the same message as an unreadable file.
  EXPECT_FALSE(importOrtho5FromThreeDm(document, {}, {}, {}, nullptr, &error));
  EXPECT_EQ(error, "openNURBS failed to read 3DM for ORTHO5");
}

}  // namespace
}  // namespace kv
