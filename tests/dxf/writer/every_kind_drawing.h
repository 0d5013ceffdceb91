// A drawing that makes the DXF writer emit every kind of record it writes.
#pragma once

#include <cstddef>
#include <memory>
#include <numbers>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/cad_source/image_source.h"
#include "document/document.h"

namespace kv::test {

inline std::shared_ptr<CadEntitySource> payloadSource(CadSourceKind kind,
                                                      const std::vector<double>& values,
                                                      std::size_t bytes) {
  CadPayload payload(bytes);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto* raw = reinterpret_cast<const std::byte*>(&values[i]);
    std::copy(raw, raw + 8, payload.begin() + 4 + 8 * static_cast<std::ptrdiff_t>(i));
  }
  auto source = makeCadEntitySource();
  source->kind = kind;
  source->payload = std::make_shared<const CadPayload>(std::move(payload));
  return source;
}

struct EveryKindDrawing {
  Document document;
  std::uint32_t door = 0;
  std::uint32_t wall = 0;

  EveryKindDrawing() {
    GeometryStore& store = document.store;
    const std::uint32_t walls = *document.layers.ensureLayer("Walls");
    document.layers.setLayerColor(walls, 0xFF8000);
    EntityStyle onWalls;
    onWalls.layerId = static_cast<std::int32_t>(walls);
    EntityStyle red;
    red.flags = 0;
    red.color = 0xFF0000;
    red.linetypeCode = 2;
    red.linetypeScale = 2.5f;

    Vec2 a{0.1, 0.2};
    Vec2 b{10.5, -3.25};
    store.addLine(a, b, onWalls);
    const std::vector<PolylineVertex> vertices{
        {{0, 0}, 0.5, 0.1, 0.2}, {{4, 0}, 0, 0.2, 0.3}, {{4, 3}, -1, 0, 0}};
    store.addPolyline(vertices, true, red);
    NurbsCurveData spline;
    spline.degree = 3;
    spline.flags = 12;
    spline.controlPoints = {{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}};
    spline.knots = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
    spline.weights = {1, 0.8, 1.2, 1, 1};
    store.addNativeSpline(spline, EntityStyle{});
    for (const std::uint8_t full : {std::uint8_t{1}, std::uint8_t{0}}) {
      const std::vector<Vec2> points{{25, 20}, {20, 25}, {15, 20}};
      const std::uint64_t id = store.addPath(points, false, EntityKind::kCurve, EntityStyle{});
      CircularCurveParams params;
      params.center = {20, 20};
      params.axisX = {5, 0};
      params.axisY = {0, 5};
      params.sweep = full ? 2 * std::numbers::pi : std::numbers::pi / 3;
      params.isFullCurve = full;
      store.setCadSource(id, attachCircularCurveMetadata(nullptr, params));
    }
    Vec2 point{7, 8};
    store.addPoint(point, EntityStyle{});
    Vec2 at{3, 4};
    store.addText(at, "Plan \xC3\xA9tage", 2.5, 0.5, EntityStyle{}, "romans.shx", 0, 0.0, 1.2);
    store.addText(at, "first\nsecond", 3.5, 0.0, EntityStyle{}, "", 1, 60.0, 1.2);
    SurfaceMaterial solid;
    solid.kind = 5;
    store.addSurface({{{30, 0}, {34, 0}, {34, 3}, {30, 3}}}, EntityStyle{}, solid);
    SurfaceMaterial wipeout;
    wipeout.kind = kMaterialVisibleWipeout;
    store.addSurface({{{40, 0}, {42, 0}, {42, 1}, {40, 1}}}, EntityStyle{}, wipeout);
    SurfaceMaterial hatch;
    hatch.kind = kMaterialPatternHatch;
    HatchLineFamily family;
    family.angle = std::numbers::pi / 4;
    family.offset = {-0.7, 0.7};
    hatch.patternLines = {family};
    store.addSurface({{{50, 0}, {55, 0}, {55, 5}, {50, 5}}}, EntityStyle{}, hatch);
    Vec2 p1{0, 30};
    Vec2 p2{10, 30};
    Vec2 p3{5, 33};
    store.addDimension(p1, p2, p3, EntityStyle{}, 0, 0.0, "Standard", "", {});
    Vec2 faceAnchor{0, 0};
    const std::uint64_t face = store.addPoint(faceAnchor, EntityStyle{});
    store.setCadSource(
        face, payloadSource(CadSourceKind::kFace3d, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 104));
    Vec2 rayA{0, 0};
    Vec2 rayB{1, 0};
    const std::uint64_t ray = store.addLine(rayA, rayB, EntityStyle{});
    store.setCadSource(ray, payloadSource(CadSourceKind::kRay, {60, 0, 0, 1, 1, 0}, 52));
    // An XLINE is the two rays the import makes of it, one after the other.
    for (const double way : {1.0, -1.0}) {
      Vec2 base{70, 0};
      Vec2 direction{0, way};
      const std::uint64_t half = store.addLine(base, direction, EntityStyle{});
      store.setCadSource(half,
                         makeRaySource({70, 0, 0}, {0, way, 0},
                                       way > 0 ? RayRole::kXlineAlong : RayRole::kXlineAgainst));
    }

    // An image whose picture is not at hand: the frame of its 4 x 2 pixels and the file's name.
    SurfaceMaterial picture;
    picture.kind = kMaterialRegionEdges;
    picture.imagePath = "plan.png";
    const std::uint64_t image =
        store.addSurface({{{80, 2}, {84, 2}, {84, 0}, {80, 0}}}, EntityStyle{}, picture);
    store.setCadSource(image, makeImageSource({{80, 0}, {1, 0}, {0, 1}, 4, 2}));

    door = document.blocks.addDefinition("Door", "", {0.5, 0});
    EntityStyle member;
    member.flags |= kStyleNotShownAlone;
    Vec2 leafA{0, 0};
    Vec2 leafB{0.9, 0};
    document.blocks.addComponent(door, store.addLine(leafA, leafB, member), "", "");
    Vec2 tagAt{0.2, 0.3};
    const std::uint64_t prototype =
        store.addText(tagAt, "mark", 0.25, 0.0, member, "", 0, 0.0, 1.2);
    document.blocks.findComponent(document.blocks.addComponent(door, prototype, "", ""))
        ->attributeTag = "MARK";
    wall = document.blocks.addDefinition("Wall", "", {0, 0});
    Vec2 wallA{0, 0};
    Vec2 wallB{5, 0};
    document.blocks.addComponent(wall, store.addLine(wallA, wallB, member), "", "");
    const std::uint64_t nested =
        document.blocks.addNestedInsert(wall, door, {2, 0, 1, 0, 0, 1}, "");
    document.blocks.findComponent(nested)->attributeValues = {{"MARK", "D1", 0, {}}};

    const std::uint64_t placed =
        document.blocks.addInstance(door, {100, 50, 0, 2, -2, 0}, 0, 0, "");
    document.blocks.findInstance(placed)->attributeValues = {{"MARK", "D2", 0, {}}};
    const std::uint64_t mirrored =
        document.blocks.addInstance(door, {110, 50, -1, 0, 0, 1}, 0, 0, "");
    (void)mirrored;
    const std::uint64_t clipped = document.blocks.addInstance(wall, {0, 80, 1, 0, 0, 1}, 0, 0, "");
    const std::vector<Vec2> window{{0, -1}, {3, -1}, {3, 1}, {0, 1}};
    document.blocks.setInstanceClip(clipped, true, false, window);
  }
};

}  // namespace kv::test
