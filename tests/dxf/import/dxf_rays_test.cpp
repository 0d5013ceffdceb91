// RAY and XLINE: decoded from their base and direction, brought in as the rays the store keeps
// (an XLINE as one each way), drawn across the view, left out of what zoom extents frames, and
// written back as the RAY and XLINE they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/geometry/affine_function.h"
#include "render/core/core_scene_renderer.h"
#include "render/view/visible_bounds.h"
#include "tests/dxf/decode/decode_test_records.h"
#include "tests/dxf/import/ezdxf_kind_drawing.h"
#include "tests/render/core/recording_backend.h"

namespace kv {
namespace {

using test::decodeOne;
using test::dxfRecord;
using test::geometryOf;

constexpr double kMmPerInch = 25.4;

struct StoredRay {
  std::uint64_t id = 0;
  Vec2 base;
  Vec2 direction;
  RayRole role = RayRole::kRay;
};

std::vector<StoredRay> storedRays(Document& document) {
  std::vector<StoredRay> rays;
  for (const std::uint64_t id : document.store.entityIds()) {
    const std::optional<LineRecord> line = document.store.findLine(id);
    if (!line || line->isRay == 0) continue;
    const std::shared_ptr<const CadEntitySource> source = document.store.cadSource(id);
    rays.push_back({id, line->a, line->b, source ? rayRole(*source) : RayRole::kRay});
  }
  return rays;
}

TEST(DecodeDxfRay, TakesTheBaseInMillimetresAndTheDirectionAsGiven) {
  struct Case {
    const char* name;
    DxfRecord record;
    DxfRayGeometry ray;
    const char* message;
  };
  const Case cases[] = {
      {"ray",
       dxfRecord("RAY", {{10, "1"}, {20, "2"}, {30, "3"}, {11, "0"}, {21, "-1"}, {31, "0"}}),
       {{1 * kMmPerInch, 2 * kMmPerInch, 3 * kMmPerInch}, {0, -1, 0}, false},
       ""},
      {"xline",
       dxfRecord("XLINE", {{10, "-1"}, {20, "0"}, {11, "0.6"}, {21, "0.8"}}),
       {{-kMmPerInch, 0, 0}, {0.6, 0.8, 0}, true},
       "kept as two rays from its base point, one each way"},
      {"leaning out of the plane",
       dxfRecord("RAY", {{10, "0"}, {20, "0"}, {11, "0.6"}, {21, "0"}, {31, "0.8"}}),
       {{0, 0, 0}, {0.6, 0, 0.8}, false},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record, kMmPerInch);
    ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
    const DxfRayGeometry& ray = geometryOf<DxfRayGeometry>(result);
    EXPECT_EQ(ray.base, c.ray.base);
    EXPECT_EQ(ray.direction, c.ray.direction);
    EXPECT_EQ(ray.bothWays, c.ray.bothWays);
    EXPECT_EQ(result.message, c.message);
  }

  // Seen from above, a ray straight up is a point, and a direction of nothing points nowhere.
  for (const char* type : {"RAY", "XLINE"}) {
    SCOPED_TRACE(type);
    const DecodedDxfEntity upright = decodeOne(dxfRecord(type, {{11, "0"}, {21, "0"}, {31, "1"}}));
    EXPECT_EQ(upright.status, DecodedDxfStatus::kUnsupported);
    EXPECT_EQ(upright.message, std::string(type) + " direction is not in the drawing plane");
    EXPECT_EQ(decodeOne(dxfRecord(type, {})).status, DecodedDxfStatus::kUnsupported);
  }
}

TEST(DxfRays, AnXlineComesInAsARayEachWayAndARayAsOne) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "rays"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "rays.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;

  const std::vector<StoredRay> rays = storedRays(drawing.document);
  ASSERT_EQ(rays.size(), 3u);
  const Vec2 xlineBase{4 * kMmPerInch, 2 * kMmPerInch};
  test::expectNearPoint(rays[0].base, xlineBase);
  test::expectNearPoint(rays[0].direction, {0.6, 0.8});
  EXPECT_EQ(rays[0].role, RayRole::kXlineAlong);
  test::expectNearPoint(rays[1].base, xlineBase);
  test::expectNearPoint(rays[1].direction, {-0.6, -0.8});
  EXPECT_EQ(rays[1].role, RayRole::kXlineAgainst);
  EXPECT_EQ(rays[1].id, rays[0].id + 1);
  test::expectNearPoint(rays[2].base, {10 * kMmPerInch, 5 * kMmPerInch});
  test::expectNearPoint(rays[2].direction, {0, -1});
  EXPECT_EQ(rays[2].role, RayRole::kRay);
  // Both halves keep the XLINE's layer.
  EXPECT_EQ(drawing.document.store.entityStyleOrDefault(rays[0].id),
            drawing.document.store.entityStyleOrDefault(rays[1].id));
  EXPECT_EQ(test::warningsWith(drawing.report, "XLINE").size(), 1u);
  EXPECT_TRUE(test::warningsWith(drawing.report, "Unsupported").empty());
}

// Each ray is drawn from its base to where it leaves the view; an XLINE crosses the whole view.
TEST(DxfRays, RaysAreDrawnToTheEdgesOfTheView) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "rays"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "rays.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;

  render::FrameInfo frame;
  frame.viewRect = {-1000, -1000, 1000, 1000};
  frame.viewportWidth = 800;
  frame.viewportHeight = 800;
  frame.unitsPerPixel = 2.5;
  render::CoreSceneRenderer renderer;
  render::testing::RecordingBackend backend;
  renderer.render(drawing.document, frame, backend, render::testing::everything());

  const Vec2 base{4 * kMmPerInch, 2 * kMmPerInch};
  const auto onEdge = [](Vec2 p) {
    return std::fabs(std::fabs(p.x) - 1000) < 1e-6 || std::fabs(std::fabs(p.y) - 1000) < 1e-6;
  };
  // The far ends of the segments drawn from the XLINE's base, along its direction or against it.
  std::vector<Vec2> xlineEnds;
  bool rayDrawn = false;
  for (const auto& line : backend.lines) {
    for (const auto& [from, to] : {std::pair{line.a, line.b}, std::pair{line.b, line.a}}) {
      if (distance(from, base) < 1e-6 && onEdge(to)) xlineEnds.push_back(to);
      if (distance(from, {254, 127}) < 1e-6 && onEdge(to)) {
        test::expectNearPoint(to, {254, -1000});
        rayDrawn = true;
      }
    }
  }
  ASSERT_EQ(xlineEnds.size(), 2u);
  std::sort(xlineEnds.begin(), xlineEnds.end(), [](Vec2 a, Vec2 b) { return a.y < b.y; });
  // Through (101.6, 50.8) along (0.6, 0.8): y = -1000 at x = -686.9, y = 1000 at x = 813.1.
  test::expectNearPoint(xlineEnds[0], {base.x + (-1000 - base.y) * 0.75, -1000});
  test::expectNearPoint(xlineEnds[1], {base.x + (1000 - base.y) * 0.75, 1000});
  EXPECT_TRUE(rayDrawn);
}

// The rays pass through the line's points, so zoom extents frames the line alone: a ray's own
// box reaches to the end of the number range.
TEST(DxfRays, ZoomExtentsFramesTheLineAndNotTheRays) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "rays"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "rays.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;

  const std::optional<Aabb2> extents = visibleBoundsWithXrefsDefault(drawing.document);
  ASSERT_TRUE(extents.has_value());
  EXPECT_NEAR(extents->minX, 0, 1e-9);
  EXPECT_NEAR(extents->minY, 0, 1e-9);
  EXPECT_NEAR(extents->maxX, 10 * kMmPerInch, 1e-9);
  EXPECT_NEAR(extents->maxY, 5 * kMmPerInch, 1e-9);
  EXPECT_NEAR(drawing.report.bounds.maxX, 10 * kMmPerInch, 1e-9);
  EXPECT_NEAR(drawing.report.bounds.maxY, 5 * kMmPerInch, 1e-9);
}

TEST(DxfRays, SaveWritesTheXlineAndTheRayBack) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "rays"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "rays.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;

  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(folder / "saved.dxf", &error)) << error;
  test::EzdxfReading reading;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::readWithEzdxf(folder / "saved.dxf", reading));
  EXPECT_EQ(reading.blockTypes["*Model_Space"], "LINE XLINE RAY");
  EXPECT_EQ(reading.auditErrors, std::vector<std::string>{});

  // Read again, the pair is the same two rays, the base keeping its height.
  test::ImportedKind again = test::importKindDrawing(folder / "saved.dxf");
  ASSERT_TRUE(again.imported) << again.error;
  const std::vector<StoredRay> rays = storedRays(again.document);
  ASSERT_EQ(rays.size(), 3u);
  EXPECT_EQ(rays[0].role, RayRole::kXlineAlong);
  EXPECT_EQ(rays[1].role, RayRole::kXlineAgainst);
  test::expectNearPoint(rays[1].direction, {-0.6, -0.8});
  const std::shared_ptr<const CadEntitySource> source = again.document.store.cadSource(rays[0].id);
  ASSERT_NE(source, nullptr);
  EXPECT_NEAR(source->coordinateAt(kRayBaseOffset + 16), kMmPerInch, 1e-9);
}

// A half that no longer makes the XLINE with its partner is saved as the ray it now is.
TEST(DxfRays, AnXlineHalfLeftAloneIsSavedAsARay) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "rays"));
  struct Case {
    const char* name;
    std::size_t half;  // 0 along, 1 against
    bool erase;        // else moved
    const char* types;
  };
  const Case cases[] = {
      {"the half along erased", 0, true, "LINE RAY RAY"},
      {"the half against erased", 1, true, "LINE RAY RAY"},
      {"one half moved", 1, false, "LINE RAY RAY RAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ImportedKind drawing = test::importKindDrawing(folder / "rays.dxf");
    ASSERT_TRUE(drawing.imported) << drawing.error;
    const std::uint64_t id = storedRays(drawing.document).at(c.half).id;
    if (c.erase) {
      ASSERT_TRUE(drawing.document.store.eraseEntity(id));
    } else {
      ASSERT_TRUE(drawing.document.store.transformEntity(id, Matrix3::translation({5, 0})));
    }
    std::string error;
    ASSERT_TRUE(drawing.document.exportDxf(folder / "saved.dxf", &error)) << error;
    test::EzdxfReading reading;
    KV_SKIP_UNLESS_EZDXF_WROTE(test::readWithEzdxf(folder / "saved.dxf", reading));
    EXPECT_EQ(reading.blockTypes["*Model_Space"], c.types);
  }
}

}  // namespace
}  // namespace kv
