// The view projection: fixed views, cameras, named views, expansion of references and its limits.
#include <gtest/gtest.h>

#include <cmath>

#include "core/store/entity_records.h"
#include "document/document.h"
#include "exchange/threedm/threedm_import.h"
#include "exchange/threedm/threedm_view_projection.h"
#include "tests/exchange/threedm/threedm_fixtures.h"

namespace kv {
namespace {

using test::object;
using test::threeDmId;

// Drives the import of 3DM models in view mode, where geometry is flattened through a chosen view
// into 2D entities. The tests build small models in memory, pick a view through the options, and
// compare the document and the report with hand-computed results. Some call the view lookup
// directly, to reach the camera and its projection without an import. The later tests nest block
// references in cycles, long chains and branching trees, because expanding them is where the work
// could grow without end.
ThreeDmOptions viewOptions(ThreeDmView view, std::string name = {}) {
  ThreeDmOptions options;
  options.viewMode = static_cast<std::int32_t>(view);
  options.viewName = std::move(name);
  return options;
}

// Counts whole messages that match exactly, so a test can tell one report from a repeated one.
std::size_t count(const ThreeDmImportReport& report, const std::string& line) {
  return static_cast<std::size_t>(std::count(report.messages.begin(), report.messages.end(), line));
}

TEST(ThreeDmViewProjection, FixedViewsMapAxes) {
  struct Case {
    ThreeDmView view;
    Vec2 expected;
    const char* label;
  };
  // The point (1, 2, 3) shows which axis and sign each view takes. Bottom gives (-x, y) here,
  // whereas the BOTTOM view of ORTHO5 gives (x, -y), so the two tables cannot be swapped.
  const Case cases[] = {
      {ThreeDmView::Top, {1, 2}, "Top"},      {ThreeDmView::Front, {1, 3}, "Front"},
      {ThreeDmView::Right, {-2, 3}, "Right"}, {ThreeDmView::Left, {2, 3}, "Left"},
      {ThreeDmView::Back, {-1, 3}, "Back"},   {ThreeDmView::Bottom, {-1, 2}, "Bottom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document document;
    ThreeDmModel model;
    model.objects = {object(1, ThreeDmPoint{{1, 2, 3}})};
    ThreeDmImportReport report;
    ASSERT_TRUE(importThreeDmModel(document, model, viewOptions(c.view), report));
    EXPECT_TRUE(report.viewProjected);
    EXPECT_EQ(report.viewLabel, c.label);
    const auto point = document.store.findPoint(document.store.entityIds().front());
    ASSERT_TRUE(point);
    EXPECT_EQ(point->position, c.expected);
    // The flattening note is the last message even though this model holds no block instance.
    EXPECT_EQ(report.messages.back(),
              "Rhino view projection flattens block instances into 2D drafting geometry by "
              "design.");
  }
}

TEST(ThreeDmViewProjection, MissingViewsFail) {
  ThreeDmModel model;
  model.objects = {object(1, ThreeDmPoint{{1, 2, 3}})};
  ThreeDmViewport parallel;
  parallel.name = "Top";
  model.views = {parallel};
  ThreeDmViewport named;
  named.name = "Detail";
  model.namedViews = {named};
  struct Case {
    ThreeDmOptions options;
    const char* error;
  };
  // A viewport that is not marked as perspective does not serve as one. Named views match by exact
  // case, so "detail" misses "Detail", and the error repeats the name that was asked for.
  const Case cases[] = {
      {viewOptions(ThreeDmView::Perspective), "3DM contains no perspective viewport"},
      {viewOptions(ThreeDmView::NamedView, "detail"), "3DM named view was not found: detail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Document document;
    ThreeDmImportReport report;
    std::string error;
    EXPECT_FALSE(importThreeDmModel(document, model, c.options, report, &error));
    EXPECT_EQ(error, c.error);
  }
  Document document;
  ThreeDmImportReport report;
  EXPECT_TRUE(
      importThreeDmModel(document, model, viewOptions(ThreeDmView::NamedView, "Detail"), report));
  EXPECT_EQ(report.viewLabel, "Detail");
}

TEST(ThreeDmViewProjection, InvalidCameraFailsWithTheLabel) {
  ThreeDmModel model;
  ThreeDmViewport broken;
  broken.name = "Perspective";
  broken.perspective = true;
  // The viewport is still found as the perspective one, so the failure comes from the camera check
  // and not from a missing viewport.
  broken.validCamera = false;
  model.views = {broken};
  std::string error;
  EXPECT_FALSE(resolveThreeDmView(model, viewOptions(ThreeDmView::Perspective), &error));
  EXPECT_EQ(error, "3DM viewport camera transform is invalid: Perspective");
}

TEST(ThreeDmViewProjection, PerspectiveViewportPrefersTheOneNamedPerspective) {
  ThreeDmModel model;
  ThreeDmViewport a, b, c;
  a.name = "Top";
  b.name = "Side";
  b.perspective = true;
  c.name = "PERSPECTIVE";
  c.perspective = true;
  model.views = {a, b, c};
  // The name is compared without regard to case, and it wins over "Side", which comes earlier in
  // the list. The result points into the model's own list.
  EXPECT_EQ(findPerspectiveViewport(model), &model.views[2]);
  model.views[2].name = "Other";
  // With no viewport of that name, the first perspective one is taken; "Top" comes before it but
  // is parallel.
  EXPECT_EQ(findPerspectiveViewport(model), &model.views[1]);
}

TEST(ThreeDmViewProjection, PerspectiveCameraDropsPointsNotInFront) {
  ThreeDmModel model;
  ThreeDmViewport camera;
  camera.name = "Perspective";
  camera.perspective = true;
  camera.cameraLocation = {0, 0, 10};  // Looking down -Z of the camera frame, which is world Z.
  // The near distance also sets the scale: a point at depth d is multiplied by near / d.
  camera.frustumNear = 2.0;
  model.views = {camera};
  const auto view = resolveThreeDmView(model, viewOptions(ThreeDmView::Perspective));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->nearDistance, 2.0);
  // x is 4 * 2 / 10 = 0.8 and y is 2 * 2 / 10 = 0.4.
  const auto ahead = view->project({4, 2, 0});  // 10 in front: scaled by 2 / 10.
  ASSERT_TRUE(ahead);
  EXPECT_DOUBLE_EQ(ahead->x, 0.8);
  EXPECT_DOUBLE_EQ(ahead->y, 0.4);
  // Depth is 0 here, which would mean dividing by zero, so the point is dropped.
  EXPECT_FALSE(view->project({1, 1, 10}));  // In the camera plane.
  EXPECT_FALSE(view->project({1, 1, 20}));  // Behind.
  EXPECT_FALSE(view->project({NAN, 1, 0}));

  // A curve crossing the camera plane keeps only the points in front.
  Document document;
  // The depths are 10, 10 and -20. The last point is dropped and the two that remain make a plain
  // line instead of a curve.
  model.objects = {object(1, test::polylineCurve({{0, 0, 0}, {1, 0, 0}, {2, 0, 30}}, false))};
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, viewOptions(ThreeDmView::Perspective), report));
  const std::uint64_t id = document.store.entityIds().front();
  EXPECT_EQ(document.store.entityKind(id), static_cast<std::uint8_t>(EntityKind::kLine));
}

TEST(ThreeDmViewProjection, MeshesOnlyProduceNothingButKeepLayers) {
  Document document;
  ThreeDmModel model;
  ThreeDmLayer layer;
  layer.index = 1;
  layer.name = "solids";
  model.layers = {layer};
  model.objects = {object(1, test::cubeMesh(), 1)};
  ThreeDmImportReport report;
  std::string error;
  // The import reports failure, but the layers it created before projecting stay in the document.
  EXPECT_FALSE(
      importThreeDmModel(document, model, viewOptions(ThreeDmView::Front), report, &error));
  EXPECT_EQ(error, "3DM view projection produced no supported 2D geometry");
  EXPECT_EQ(report.unsupportedCount, 1u);
  EXPECT_TRUE(document.layers.findIdByName("solids"));
}

TEST(ThreeDmViewProjection, ReferencesAreExpandedAndCyclesReportedPerMeeting) {
  Document document;
  ThreeDmModel model;
  const std::string selfId = threeDmId(10);
  // Definition "Self" holds a line and a reference to itself. The two last objects are the roots
  // that place it, one moved by 5 in x and one by 7 in y.
  model.objects = {object(1, test::polylineCurve({{0, 0, 0}, {1, 0, 0}}, false)),
                   object(2, ThreeDmInstanceRef{selfId, test::translation(0, 0, 0)}),
                   object(3, ThreeDmInstanceRef{selfId, test::translation(5, 0, 0)}),
                   object(4, ThreeDmInstanceRef{selfId, test::translation(0, 7, 0)})};
  // The flag marks the line and the inner reference as members of a definition. They are drawn
  // only through a reference, which is why the line appears twice and not three times.
  model.objects[0].attributes.instanceDefinitionObject = true;
  model.objects[1].attributes.instanceDefinitionObject = true;
  model.definitions = {{selfId, "Self", {threeDmId(1), threeDmId(2)}}};
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, viewOptions(ThreeDmView::Top), report));
  EXPECT_EQ(report.directEntityCount, 2u);
  // A reference is counted when it is met, so the two inner ones that are then rejected as cycles
  // are included.
  EXPECT_EQ(report.projectedReferenceCount, 4u);  // Two roots, and the inner one under each.
  EXPECT_EQ(report.rejectedReferenceCount, 2u);
  EXPECT_EQ(count(report, "3DM projected-view block cycle/invalid definition skipped: " + selfId),
            2u);
  // Expansion draws the members directly, so no block definition is created.
  EXPECT_TRUE(document.blocks.definitions().empty());
  bool movedLineFound = false;
  for (std::uint64_t id : document.store.entityIds()) {
    const auto line = document.store.findLine(id);
    // The line from (0, 0) to (1, 0), moved by the first root's 5 in x.
    movedLineFound |= line && line->a == Vec2{5, 0} && line->b == Vec2{6, 0};
  }
  EXPECT_TRUE(movedLineFound);
}

// A chain of definitions, each holding a reference to the next; the last holds a line.
ThreeDmModel chain(int depth) {
  ThreeDmModel model;
  for (int level = 1; level <= depth; ++level) {
    const int memberId = 1000 + level;
    ThreeDmObject member =
        level == depth ? object(memberId, test::polylineCurve({{0, 0, 0}, {1, 0, 0}}, false))
                       : object(memberId, ThreeDmInstanceRef{threeDmId(level + 1),
                                                             test::translation(0, 0, 0)});
    member.attributes.instanceDefinitionObject = true;
    model.objects.push_back(member);
    model.definitions.push_back({threeDmId(level), "", {threeDmId(memberId)}});
  }
  model.objects.push_back(object(1, ThreeDmInstanceRef{threeDmId(1), test::translation(0, 0, 0)}));
  return model;
}

TEST(ThreeDmViewProjection, NestingDepthIsBounded) {
  {
    Document document;
    ThreeDmImportReport report;
    // 64 nested definitions are still expanded, so the line at the bottom is drawn.
    ASSERT_TRUE(importThreeDmModel(document, chain(64), viewOptions(ThreeDmView::Top), report));
    EXPECT_EQ(report.directEntityCount, 1u);
    EXPECT_EQ(report.rejectedReferenceCount, 0u);
  }
  Document document;
  ThreeDmImportReport report;
  std::string error;
  // One level more and the innermost definition is refused. It holds the only line, so nothing is
  // drawn and the whole import fails; the message names definition 65.
  EXPECT_FALSE(
      importThreeDmModel(document, chain(65), viewOptions(ThreeDmView::Top), report, &error));
  EXPECT_EQ(error, "3DM view projection produced no supported 2D geometry");
  EXPECT_EQ(report.rejectedReferenceCount, 1u);
  EXPECT_EQ(count(report, "3DM projected-view nesting limit exceeded: " + threeDmId(65)), 1u);
}

TEST(ThreeDmViewProjection, BranchingExpansionStopsAfterTheVisitLimit) {
  // Each of 20 levels references the next twice: 2^20 walks without a bound.
  ThreeDmModel model;
  constexpr int kLevels = 20;
  for (int level = 1; level <= kLevels; ++level) {
    ThreeDmInstanceDefinition definition{threeDmId(level), "", {}};
    for (int copy = 0; copy < 2; ++copy) {
      // Two numbers per level keep the ids unique: level 1 uses 1002 and 1003, level 20 uses 1040
      // and 1041.
      const int memberId = 1000 + level * 2 + copy;
      // Leaves draw nothing, so the walk itself is what the test pays for.
      ThreeDmObject member = level == kLevels
                                 ? object(memberId, ThreeDmOtherGeometry{})
                                 : object(memberId, ThreeDmInstanceRef{threeDmId(level + 1),
                                                                       test::translation(0, 0, 0)});
      member.attributes.instanceDefinitionObject = true;
      model.objects.push_back(member);
      definition.memberIds.push_back(threeDmId(memberId));
    }
    model.definitions.push_back(definition);
  }
  model.objects.push_back(object(1, ThreeDmInstanceRef{threeDmId(1), test::translation(0, 0, 0)}));
  // This point gives the import something to draw, so it can succeed. It also comes after the
  // tree, which shows that a used-up walk does not stop later objects.
  model.objects.push_back(object(2, ThreeDmPoint{{1, 1, 1}}));
  Document document;
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, viewOptions(ThreeDmView::Top), report));
  EXPECT_EQ(report.directEntityCount, 1u);
  // Once the walk is used up, the branch still open at each level is skipped.
  EXPECT_GT(report.rejectedReferenceCount, 0u);
  // Refusals stay below the number of levels because a refused reference is not entered, so the
  // rest of the tree beneath it is never met.
  EXPECT_LT(report.rejectedReferenceCount, static_cast<std::uint64_t>(kLevels));
  // Each expanded leaf definition met its two members, which drew nothing.
  EXPECT_GT(report.unsupportedCount, 0u);
  // One visit expands one definition, and a leaf definition has two members, hence the factor 2.
  EXPECT_LE(report.unsupportedCount, 2 * kMaxProjectedReferenceVisits);
  std::size_t limitMessages = 0;
  for (const std::string& line : report.messages) {
    limitMessages += line.starts_with("3DM projected-view nesting limit exceeded: ");
  }
  // Each refusal writes its own message, with the same wording as for nesting that is too deep.
  EXPECT_EQ(limitMessages, report.rejectedReferenceCount);
}

TEST(ThreeDmViewProjection, ModeOutsideTheTableProjectsNothing) {
  ThreeDmOptions options;
  // No fixed view has this number. The label falls back to a default, but the import fails even
  // though the model holds a point that the fixed views can draw.
  options.viewMode = 9;
  EXPECT_EQ(threeDmViewLabel(options), "World XY");
  Document document;
  ThreeDmModel model;
  model.objects = {object(1, ThreeDmPoint{{1, 2, 3}})};
  ThreeDmImportReport report;
  EXPECT_FALSE(importThreeDmModel(document, model, options, report));
}

}  // namespace
}  // namespace kv
