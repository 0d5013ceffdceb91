#include "dxf/writer/dxf_hatch_writer.h"

#include <cstdint>
#include <string>

#include "core/layers/layer_table.h"
#include "core/store/entity_style.h"
#include "core/store/surface_fill.h"
#include "core/store/surface_material.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"

namespace kv {

namespace {

// Boundary path type flag of a path given as a polyline.
constexpr int kPolylinePath = 2;
// Hatch style "normal": nested loops alternate between filled and open.
constexpr int kOddParityStyle = 0;
// Pattern types: defined by its lines alone, or a named pattern whose lines the entity carries.
constexpr int kUserDefinedPattern = 0;
constexpr int kPredefinedPattern = 1;
constexpr int kCustomPattern = 2;

// The colour the entity is drawn in: its layer's when it is by layer.
std::uint32_t shownColor(const EntityStyle& style, const LayerTable* layers) {
  if ((style.flags & kStyleColorByLayer) != 0 && layers != nullptr && style.layerId >= 0) {
    if (const LayerRecord* layer = layers->findById(static_cast<std::uint32_t>(style.layerId)))
      return layer->color & 0xFFFFFF;
  }
  return style.color & 0xFFFFFF;
}

// The solid fill's own colour, explicit, when it is not the one the entity is drawn in; a fill
// by layer stays by layer.
EntityStyle hatchStyle(const SurfaceMaterial& material, const EntityStyle& style,
                       const LayerTable* layers) {
  const std::uint32_t fill = surfaceFill(material, style).color & 0xFFFFFF;
  if (material.kind != kMaterialSolidFill || fill == shownColor(style, layers)) return style;
  EntityStyle own = style;
  own.color = fill;
  own.flags = static_cast<std::uint16_t>(own.flags & ~kStyleColorByLayer);
  own.plotColorIndex = 0;
  return own;
}

void writeBoundaryPath(std::ostream& out, const std::vector<Vec2>& loop) {
  writeDxfInt(out, 92, kPolylinePath);
  writeDxfInt(out, 72, 0);  // the store keeps no bulges: arcs are already points
  writeDxfInt(out, 73, 1);
  writeDxfInt(out, 93, static_cast<std::int64_t>(loop.size()));
  for (const Vec2& point : loop) {
    writeDxfReal(out, 10, point.x);
    writeDxfReal(out, 20, point.y);
  }
  writeDxfInt(out, 97, 0);
}

void writePatternLines(std::ostream& out, const SurfaceMaterial& material) {
  writeDxfReal(out, 52, material.patternAngle);
  writeDxfReal(out, 41, material.patternScale);
  writeDxfInt(out, 77, 0);
  writeDxfInt(out, 78, static_cast<std::int64_t>(material.patternLines.size()));
  // The lines are in drawing units, already scaled and turned, as the file wants them.
  for (const HatchLineFamily& family : material.patternLines) {
    writeDxfReal(out, 53, family.angle * kDxfDegreesPerRadian);
    writeDxfReal(out, 43, family.base.x);
    writeDxfReal(out, 44, family.base.y);
    writeDxfReal(out, 45, family.offset.x);
    writeDxfReal(out, 46, family.offset.y);
    writeDxfInt(out, 79, static_cast<std::int64_t>(family.dashes.size()));
    for (const double dash : family.dashes)
      writeDxfReal(out, 49, dash);
  }
}

}  // namespace

void writeDxfHatch(std::ostream& out, const std::vector<std::vector<Vec2>>& loops,
                   const SurfaceMaterial& material, const EntityStyle& style,
                   DxfEntityHeadCache& cache) {
  const bool solid = material.kind == kMaterialSolidFill;
  writeDxfGroup(out, 0, "HATCH");
  writeDxfEntityHead(cache, out, hatchStyle(material, style, cache.layers));
  writeDxfGroup(out, 100, "AcDbHatch");
  writeDxfReal(out, 10, 0.0);
  writeDxfReal(out, 20, 0.0);
  writeDxfReal(out, 30, 0.0);
  writeDxfReal(out, 210, 0.0);
  writeDxfReal(out, 220, 0.0);
  writeDxfReal(out, 230, 1.0);
  const bool named = !material.patternName.empty();
  writeDxfGroup(out, 2,
                solid   ? std::string("SOLID")
                : named ? material.patternName
                        : kDxfUserPatternName);
  writeDxfInt(out, 70, solid ? 1 : 0);
  writeDxfInt(out, 71, 0);
  writeDxfInt(out, 91, static_cast<std::int64_t>(loops.size()));
  for (const std::vector<Vec2>& loop : loops)
    writeBoundaryPath(out, loop);
  writeDxfInt(out, 75, kOddParityStyle);
  writeDxfInt(out, 76, solid ? kPredefinedPattern : named ? kCustomPattern : kUserDefinedPattern);
  if (!solid) writePatternLines(out, material);
  writeDxfInt(out, 98, 0);
}

}  // namespace kv
