// Brings every length of a staged drawing into millimetres by one factor.
#include "dwg/staging_reader/internal/staged_drawing_units.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/clip/xclip_boundary.h"
#include "core/codec/little_endian.h"
#include "core/geometry/point_figure.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/internal/staging_cursor.h"

namespace kv::staging_internal {
namespace {

// The named source fields that hold positions or lengths; the others hold directions, angles,
// ratios, flags or pixel counts.
constexpr std::array<std::string_view, 10> kLengthFields = {
    "Ellipse.Center",       "Ellipse.MajorAxis",  "InsertionPoint", "UVector",   "VVector",
    "Polyline.StartWidths", "Polyline.EndWidths", "Text.Height",    "Elevation", "Thickness"};

// Payload offsets of the (x, y, z) points of the fixed-layout sources.
constexpr std::array<std::size_t, 1> kRayPoints = {kRayBaseOffset};
// Four points of 24 bytes end to end; the last one ends at byte 100. The 4 bytes before the first
// are left alone.
constexpr std::array<std::size_t, 4> kFacePoints = {4, 28, 52, 76};
// Six points end to end from byte 5 to byte 149.
constexpr std::array<std::size_t, 6> kDimensionPoints = {5, 29, 53, 77, 101, 125};
constexpr std::size_t kSourcePointBytes = 24;

bool isLengthField(std::string_view name) {
  for (const std::string_view field : kLengthFields)
    if (name == field) return true;
  return false;
}

// Walks the document and multiplies its lengths by one factor. Coordinates, sizes and spacings go
// through length(), which holds the range check, so a new length field should be scaled through it
// too. The object holds nothing but the factor, and it must pass over a document only once.
class UnitScaler {
 public:
  explicit UnitScaler(double factor) : factor_(factor) {}

  void drawing(DwgStagingDocument& staging) const {
    // entityLinetypeScale is left alone: it is a ratio applied on top of this scale, and scaling
    // both would apply the factor twice.
    staging.linetypeScale *= factor_;
    staging.pointDisplay = scaledPointDisplay(staging.pointDisplay, factor_);
    for (DwgStagedBlock& block : staging.blocks) {
      block.basePoint = point(block.basePoint, block.name);
      block.baseElevation = length(block.baseElevation, block.name);
    }
    for (DwgStagedEntity& entity : staging.entities)
      this->entity(entity);
  }

 private:
  // A drawing in large units can reach beyond what the staging reader takes from a file.
  double length(double value, const std::string& owner) const {
    const double scaled = value * factor_;
    // Written as a negated comparison so that a NaN fails too. The limit is on the absolute value,
    // so negative lengths pass: 1e13 metres would be 1e16 millimetres and are refused.
    if (!(std::fabs(scaled) <= kMaxMagnitude))
      fail("DWG staging length beyond 1e15 millimetres in the drawing's units, handle=" + owner);
    return scaled;
  }
  Vec2 point(Vec2 p, const std::string& owner) const {
    return {length(p.x, owner), length(p.y, owner)};
  }
  void points(std::vector<Vec2>& list, const std::string& owner) const {
    for (Vec2& p : list)
      p = point(p, owner);
  }

  void entity(DwgStagedEntity& e) const {
    const std::string& h = e.handle;
    const bool hatch = isType(e, DwgStagedType::Hatch);
    const bool ray = e.source && e.source->kind == CadSourceKind::kRay;
    e.firstPoint = point(e.firstPoint, h);
    // A hatch's second and third points are the axes of its frame, a ray's second its direction.
    if (!hatch) {
      if (!ray) e.secondPoint = point(e.secondPoint, h);
      e.thirdPoint = point(e.thirdPoint, h);
    }
    e.radius = length(e.radius, h);
    e.height = length(e.height, h);
    e.width = length(e.width, h);
    points(e.vertices, h);
    if (e.spline) points(e.spline->controlPoints, h);
    for (std::vector<Vec2>& path : e.paths)
      points(path, h);
    for (DwgStagedPatternLine& line : e.patternLines) {
      line.basePoint = point(line.basePoint, h);
      line.offset = point(line.offset, h);
      for (double& dash : line.dashLengths)
        dash = length(dash, h);
    }
    // Called without a type test; an entity with no clip polygon and no attributes only has its
    // two spacings scaled.
    insert(e);
    if (isType(e, DwgStagedType::Viewport)) viewport(e);
    if (isType(e, DwgStagedType::Dimension)) dimension(e.dimension, h);
    // A source is shared and const, so a scaled copy takes its place.
    if (e.source) e.source = source(*e.source, h);
  }

  void insert(DwgStagedEntity& e) const {
    const std::string& h = e.handle;
    e.columnSpacing = length(e.columnSpacing, h);
    e.rowSpacing = length(e.rowSpacing, h);
    if (!e.clip.polygon.empty()) {
      std::vector<Vec2> polygon = e.clip.polygon;
      points(polygon, h);
      // The clip entry is built anew from the scaled polygon, with its enabled state, inversion
      // and generation carried over.
      e.clip = makeClipStackEntry(e.clip.state == kXclipEnabled, e.clip.inverted != 0, polygon,
                                  e.clip.generation);
    }
    for (DwgStagedAttribute& a : e.attributes) {
      a.position = point(a.position, h);
      a.height = length(a.height, h);
      if (!a.text) continue;
      // The text an attribute draws is an entity in its own right, so it is copied and sent
      // through entity() like any other. This has to happen here: matchDwgAttributeTags may later
      // move it into the drawing, after scaling is over.
      auto text = std::make_shared<DwgStagedEntity>(*a.text);
      entity(*text);
      a.text = std::move(text);
    }
  }

  // The view's centre, target and size are model lengths; its twist, lens and snap angle are not.
  void viewport(DwgStagedEntity& e) const {
    const std::string& h = e.handle;
    e.viewPointA = point(e.viewPointA, h);
    e.viewPointB = point(e.viewPointB, h);
    e.viewValueA = length(e.viewValueA, h);
    // Only elements 1 and 2 of the extension are lengths; the others keep their values.
    e.viewportExtension[1] = length(e.viewportExtension[1], h);
    e.viewportExtension[2] = length(e.viewportExtension[2], h);
    for (Vec2& p : e.viewportPoints)
      p = point(p, h);
  }

  void dimension(DimensionMetadata& m, const std::string& h) const {
    for (double* size : {&m.textHeight, &m.arrowSize, &m.textGap, &m.extensionOffset,
                         &m.extensionOverrun, &m.dimLineExtension})
      *size = length(*size, h);
    // Divided so that the measured value stays the same: with a factor of 25.4, a length of 2
    // units becomes 50.8, and 50.8 times 1 / 25.4 is 2 again.
    m.linearScale /= factor_;
  }

  std::shared_ptr<const CadEntitySource> source(const CadEntitySource& from,
                                                const std::string& h) const {
    switch (from.kind) {
      case CadSourceKind::kSpatialMetadata:
        return fieldsSource(from, h);
      case CadSourceKind::kRay:
        return pointsSource(from, kRayPoints, h);
      case CadSourceKind::kFace3d:
        return pointsSource(from, kFacePoints, h);
      case CadSourceKind::kDimension:
        return pointsSource(from, kDimensionPoints, h);
      default:
        // Region and OLE payloads are carried unread.
        return std::make_shared<const CadEntitySource>(from);
    }
  }

  std::shared_ptr<const CadEntitySource> fieldsSource(const CadEntitySource& from,
                                                      const std::string& h) const {
    std::vector<SpatialSourceField> fields;
    try {
      fields = decodeCadSourceFields(&from);
    } catch (const std::runtime_error&) {
      // Turned into a staging failure that names the entity, which readDwgStagingFile reports as
      // its error.
      fail("DWG staging entity has a malformed source, handle=" + h);
    }
    for (SpatialSourceField& field : fields) {
      if (!isLengthField(field.name)) continue;
      for (double& value : field.values)
        value = length(value, h);
    }
    // All fields go back in their order, including those that were not scaled.
    return makeSpatialSource(&from, std::move(fields));
  }

  template <std::size_t N>
  std::shared_ptr<const CadEntitySource> pointsSource(const CadEntitySource& from,
                                                      const std::array<std::size_t, N>& offsets,
                                                      const std::string& h) const {
    if (!from.payload) return std::make_shared<const CadEntitySource>(from);
    // The payload is shared with the unscaled source, so the new values are written into a copy.
    auto payload = std::make_shared<CadPayload>(*from.payload);
    for (const std::size_t at : offsets) {
      // A payload too short for its kind is refused where it is read, as before.
      if (payload->size() < at + kSourcePointBytes) continue;
      for (std::size_t axis = 0; axis < 3; ++axis) {
        // Each coordinate takes 8 bytes: the y of the second face point is at 28 + 8 = 36.
        std::byte* value = payload->data() + at + 8 * axis;
        // A value that is not finite is left for the reader of the payload to refuse.
        if (const double v = loadF64Le(value); std::isfinite(v)) storeF64Le(value, length(v, h));
      }
    }
    // Copies everything else of the source and then swaps in the scaled payload.
    auto source = std::make_shared<CadEntitySource>(from);
    source->payload = std::move(payload);
    return source;
  }

  double factor_;
};

}  // namespace

void scaleStagedDrawing(DwgStagingDocument& staging, double millimetresPerUnit) {
  // An exact comparison is enough, since multiplying by 1.0 changes nothing. A drawing already in
  // millimetres also avoids copying every source.
  if (millimetresPerUnit == 1.0) return;
  UnitScaler(millimetresPerUnit).drawing(staging);
}

}  // namespace kv::staging_internal
