// Decoding one staged entity into drawable primitives, and the decoded-entity cache that keeps
// recent decodes under a byte budget.
#include <cmath>
#include <numbers>
#include <utility>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/dimension_source.h"
#include "core/dimension/dimension_geometry.h"
#include "core/hatch/hatch_families.h"
#include "core/store/entity_records.h"
#include "core/text/default_text_style.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_box_functions.h"

namespace kv {
namespace {

// Counts the vector's own buffer by capacity; heap memory held by the elements has to be added by
// the caller.
template <typename T>
std::uint64_t capacityBytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// An estimate for the cache budget. Nested loops, dash lists and strings are added one by one
// because capacityBytes sees only the outer buffer. The CAD source the primitive points to is not
// counted.
std::uint64_t primitiveCost(const DwgSemanticPrimitive& p) {
  std::uint64_t bytes = sizeof(DwgSemanticPrimitive) + p.text.capacity() +
                        p.fontReference.capacity() + capacityBytes(p.points) +
                        capacityBytes(p.fillLoops);
  if (p.spline) {
    // Eight bytes per number: one number for a knot or weight, two for a control point.
    bytes += 8 * (p.spline->knots.capacity() + 2 * p.spline->controlPoints.capacity() +
                  p.spline->weights.capacity());
  }
  for (const std::vector<Vec2>& loop : p.fillLoops)
    bytes += capacityBytes(loop);
  bytes += capacityBytes(p.material.patternLines);
  for (const HatchLineFamily& family : p.material.patternLines)
    bytes += capacityBytes(family.dashes);
  bytes += p.material.imagePath.capacity() + p.material.patternName.capacity();
  for (const std::string& s : p.material.strings)
    bytes += s.capacity();
  return bytes;
}

bool sourceKindIs(const DwgStagedEntity& entity, CadSourceKind kind) {
  return entity.source && entity.source->kind == kind;
}

// Turns one staged entity into primitives for the cache. It keeps references to the entity and the
// output, which must outlive it, but its own copy of the style, so that a decode step can change
// flags for this entity alone.
class EntityDecoder {
 public:
  EntityDecoder(const DwgStagedEntity& entity, const EntityStyle& style,
                DwgSemanticStore::CachedEntity& out)
      : entity_(entity), style_(style), out_(out) {}

  // A type that yields nothing leaves the output without primitives, which decodeDwgStagedEntity
  // turns into null. There is no default case, so an unlisted type value also yields nothing.
  void decode() {
    switch (static_cast<DwgStagedType>(entity_.type)) {
      case DwgStagedType::Line: {
        DwgSemanticPrimitive p = make(DwgPrimitiveKind::Segment);
        p.firstPoint = entity_.firstPoint;
        p.secondPoint = entity_.secondPoint;
        append(std::move(p));
        break;
      }
      case DwgStagedType::Point: {
        DwgSemanticPrimitive p = make(DwgPrimitiveKind::Point);
        p.firstPoint = entity_.firstPoint;
        append(std::move(p));
        break;
      }
      case DwgStagedType::Circle:
        appendArc(0.0, 2.0 * std::numbers::pi, true);
        break;
      case DwgStagedType::Arc:
        // An arc may run past the zero angle. With start 6.0 and end 0.5 the end becomes about
        // 6.783, which leaves a sweep of about 0.783 and not a negative one.
        appendArc(entity_.startAngle, raiseAngleAbove(entity_.startAngle, entity_.endAngle), false);
        break;
      case DwgStagedType::Polyline:
        decodePolyline();
        break;
      case DwgStagedType::Text:
      case DwgStagedType::MText:
        decodeText();
        break;
      case DwgStagedType::MLine:
        // Each path becomes a polyline of its own, with the entity's closed flag shared by them; a
        // path of fewer than two points has nothing to draw.
        for (const std::vector<Vec2>& path : entity_.paths) {
          if (path.size() < 2) continue;
          DwgSemanticPrimitive p = make(DwgPrimitiveKind::Polyline);
          p.points = path;
          p.closed = entity_.closed;
          append(std::move(p));
        }
        break;
      case DwgStagedType::Hatch:
        decodeHatch();
        break;
      case DwgStagedType::Dimension:
        decodeDimension();
        break;
      case DwgStagedType::Solid:
        appendFill(kMaterialSolidShape, 1.0);
        break;
      case DwgStagedType::Wipeout:
        if (entity_.frameShown) {
          appendFill(kMaterialVisibleWipeout, 1.0);
        } else {
          appendFill(kMaterialHiddenWipeout, 0.0);
        }
        break;
      case DwgStagedType::Image:
        decodeImage();
        break;
      case DwgStagedType::Insert:
      case DwgStagedType::Viewport:
        break;
    }
  }

 private:
  DwgSemanticPrimitive make(DwgPrimitiveKind kind) const {
    DwgSemanticPrimitive p;
    p.kind = kind;
    return p;
  }

  // The one way into the output, so lane, style, source and byte count are set the same for every
  // primitive. The lane follows the entity's type and not the primitive's kind, which keeps the
  // text and fills of a dimension in the same lane as its segments. The cost has to be taken
  // before the move empties p.
  void append(DwgSemanticPrimitive&& p) {
    p.lane = isDwgLineworkType(entity_.type) ? 1 : 0;
    p.style = style_;
    p.source = entity_.source;
    out_.approxBytes += primitiveCost(p);
    out_.primitives.push_back(std::move(p));
  }

  void appendArc(double start, double end, bool fullCircle) {
    DwgSemanticPrimitive p = make(DwgPrimitiveKind::Arc);
    p.firstPoint = entity_.firstPoint;
    p.radius = entity_.radius;
    p.startAngle = start;
    p.endAngle = end;
    p.closed = fullCircle;
    append(std::move(p));
  }

  void decodePolyline() {
    DwgSemanticPrimitive p = make(DwgPrimitiveKind::Polyline);
    // A spline keeps its exact form in the primitive next to the tessellated points; other
    // polylines have their bulges flattened. Either way the points decide whether there is
    // anything to draw.
    if (entity_.spline) {
      p.spline = entity_.spline;
      p.points = tessellateNurbs(*entity_.spline);
    } else {
      flattenBulgePolyline(entity_, p.points);
    }
    p.closed = entity_.closed;
    if (p.points.size() >= 2) append(std::move(p));
  }

  void decodeText() {
    DwgSemanticPrimitive p = make(DwgPrimitiveKind::Text);
    p.firstPoint = entity_.firstPoint;
    p.text = entity_.text;
    p.fontReference = entity_.font;
    p.textHeight = entity_.height;
    p.textRotation = entity_.rotation;
    p.textWidth = entity_.width;
    p.isMText = entity_.type == static_cast<std::uint8_t>(DwgStagedType::MText);
    p.textMetrics = decodeTextSourceFrame(entity_.source.get());
    append(std::move(p));
  }

  void decodeHatch() {
    if (entity_.paths.empty()) return;
    // The loops are stored in the hatch's own axes.
    AffineFunction2D axes;
    axes.tx = entity_.firstPoint.x;
    axes.ty = entity_.firstPoint.y;
    // The second point is where the hatch's x unit goes, the third where its y unit goes, and the
    // first is the origin. With origin (10, 0), x unit (0, 1) and y unit (-1, 0), the loop point
    // (2, 3) lands on (10 - 3, 0 + 2) = (7, 2).
    axes.m00 = entity_.secondPoint.x;
    axes.m10 = entity_.secondPoint.y;
    axes.m01 = entity_.thirdPoint.x;
    axes.m11 = entity_.thirdPoint.y;
    DwgSemanticPrimitive p = make(DwgPrimitiveKind::Fill);
    p.fillLoops = entity_.paths;
    for (std::vector<Vec2>& loop : p.fillLoops) {
      for (Vec2& point : loop)
        point = axes.apply(point);
    }
    p.material.kind = entity_.solid ? kMaterialSolidFill : kMaterialPatternHatch;
    p.material.color = style_.color;
    p.material.patternName = entity_.patternName;
    p.material.patternScale = entity_.patternScale;
    // The staged angle is in radians and the material's in degrees, so pi / 2 is stored as 90.
    p.material.patternAngle = entity_.patternAngle * 180.0 / std::numbers::pi;
    if (!entity_.solid) {
      std::vector<HatchLineFamily> families;
      families.reserve(entity_.patternLines.size());
      for (const DwgStagedPatternLine& line : entity_.patternLines)
        families.push_back({line.angle, line.basePoint, line.offset, line.dashLengths});
      // The families go through the same axes as the loops, so lines and outline stay aligned.
      // They are passed with scale 1 and rotation 0; the pattern's own scale and angle are only
      // recorded in the material above. The loops must already be transformed, since they are
      // handed over here too.
      p.material.patternLines = canonicalizeHatchFamilies(
          transformHatchFamilies(scaleRotateHatchFamilies(families, 1.0, 0.0), axes), p.fillLoops);
    }
    append(std::move(p));
  }

  // Builds the same record as dimensionBounds in the local bounds code; a change to how the record
  // is filled belongs in both, or the box no longer fits what is drawn.
  void decodeDimension() {
    DimensionRecord record;
    record.p1 = entity_.firstPoint;
    record.p2 = entity_.secondPoint;
    record.p3 = entity_.thirdPoint;
    record.dimensionType = entity_.dimensionKind;
    record.angle = entity_.rotation;
    record.textOverride = entity_.textOverride;
    record.metadata = entity_.dimension;
    // The source is applied after the staged fields, so whatever it sets takes the place of the
    // staged value.
    if (entity_.source) applyDimensionSource(record, *entity_.source);
    const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
    if (!geometry) return;
    for (const auto& [from, to] : geometry->segments) {
      DwgSemanticPrimitive p = make(DwgPrimitiveKind::Segment);
      p.firstPoint = from;
      p.secondPoint = to;
      append(std::move(p));
    }
    for (const std::vector<Vec2>& fill : geometry->fills) {
      DwgSemanticPrimitive p = make(DwgPrimitiveKind::Fill);
      p.fillLoops = {fill};
      p.material.kind = kMaterialSolidShape;
      p.material.color = style_.color;
      append(std::move(p));
    }
    std::string text = dimensionText(record, 2);
    // Without text the segments and fills appended above still stand; only the label is missing.
    if (text.empty()) return;
    DwgSemanticPrimitive p = make(DwgPrimitiveKind::Text);
    // The start point is worked out from the text, so this has to come before the text is moved
    // into the primitive.
    p.firstPoint = dimensionTextStart(*geometry, text, record.metadata.textHeight);
    p.text = std::move(text);
    p.fontReference = record.metadata.sourceFont.empty() ? std::string(kDefaultUnicodeTextStyle)
                                                         : record.metadata.sourceFont;
    p.textHeight = record.metadata.textHeight;
    p.textRotation = geometry->textAngle;
    append(std::move(p));
  }

  // Uses the paths as they are staged, without the axes that a hatch applies. An entity without
  // paths yields no primitive.
  void appendFill(std::uint8_t materialKind, double firstParameter) {
    if (entity_.paths.empty()) return;
    DwgSemanticPrimitive p = make(DwgPrimitiveKind::Fill);
    p.fillLoops = entity_.paths;
    p.material.kind = materialKind;
    p.material.params[0] = firstParameter;
    p.material.color = style_.color;
    append(std::move(p));
  }

  void decodeImage() {
    // The source's kind decides what is drawn, so an entity without a source yields nothing.
    if (!entity_.source) return;
    if (sourceKindIs(entity_, CadSourceKind::kRay)) {
      DwgSemanticPrimitive p = make(DwgPrimitiveKind::Ray);
      p.firstPoint = entity_.firstPoint;
      p.secondPoint = entity_.secondPoint;
      append(std::move(p));
      return;
    }
    const CadSourceKind kind = entity_.source->kind;
    // Kinds other than region and face, the ray being handled above, get the OLE frame material.
    const std::uint8_t materialKind = kind == CadSourceKind::kAcisRegion ? kMaterialRegionEdges
                                      : kind == CadSourceKind::kFace3d   ? kMaterialFace
                                                                         : kMaterialOleFrame;
    if (kind == CadSourceKind::kAcisRegion || kind == CadSourceKind::kOleObject)
      style_.flags |= kStyleNoObjectSnap;
    appendFill(materialKind, 1.0);
  }

  const DwgStagedEntity& entity_;
  EntityStyle style_;
  DwgSemanticStore::CachedEntity& out_;
};

// Settles colour, layer and linetype once per entity. An invisible entity is only flagged and
// still decoded.
EntityStyle resolveStyle(const DwgStagedEntity& entity, const DwgStagingDocument& staging,
                         const std::vector<std::uint32_t>& layerIds) {
  EntityStyle style;
  const bool layerKnown = entity.layerIndex < staging.layers.size();
  // With a layer index out of range the entity's own colour is used, though the by-layer flag
  // below is still set.
  style.color =
      entity.colourByLayer && layerKnown ? staging.layers[entity.layerIndex].colour : entity.colour;
  // The id list is checked by its own size, apart from the layer list; an index beyond it gives
  // layer 0.
  style.layerId = entity.layerIndex < layerIds.size()
                      ? static_cast<std::int32_t>(layerIds[entity.layerIndex])
                      : 0;
  style.flags = static_cast<std::uint16_t>((entity.colourByLayer ? kStyleColorByLayer : 0) |
                                           (entity.linetypeByLayer ? kStyleLinetypeByLayer : 0) |
                                           (entity.invisible ? kStyleInvisible : 0));
  if (entity.type == static_cast<std::uint8_t>(DwgStagedType::Hatch) ||
      entity.type == static_cast<std::uint8_t>(DwgStagedType::Wipeout))
    style.flags |= kStyleNoObjectSnap;
  style.linetypeCode = static_cast<std::int16_t>(entity.linetypeCode);
  const double scale = entity.linetypeScale;
  // NaN, infinite, zero, negative and tiny scales become 1, so later code receives a usable scale.
  style.linetypeScale = std::isfinite(scale) && scale > 1e-12 ? static_cast<float>(scale) : 1.0f;
  return style;
}

}  // namespace

// Returns null for an INSERT and for an entity that yields no primitives, so callers must check
// the result.
std::shared_ptr<DwgSemanticStore::CachedEntity> decodeDwgStagedEntity(
    const DwgStagedEntity& entity, const DwgStagingDocument& staging,
    const std::vector<std::uint32_t>& layerIds) {
  if (entity.type == static_cast<std::uint8_t>(DwgStagedType::Insert)) return nullptr;
  auto decoded = std::make_shared<DwgSemanticStore::CachedEntity>();
  EntityDecoder(entity, resolveStyle(entity, staging, layerIds), *decoded).decode();
  if (decoded->primitives.empty()) return nullptr;
  decoded->approxBytes +=
      capacityBytes(decoded->primitives) + sizeof(DwgSemanticStore::CachedEntity);
  return decoded;
}

// Decodes afresh on each call without touching the cache; an index past the end gives null.
std::shared_ptr<const DwgSemanticStore::CachedEntity> DwgSemanticStore::decodeEntity(
    std::uint64_t i) const {
  if (i >= staging_.entities.size()) return nullptr;
  return decodeDwgStagedEntity(staging_.entities[i], staging_, layerIds_);
}

// Looks up under the lock, decodes without it and locks again to store, so a slow decode does not
// hold up other threads. The shared pointer keeps the entity alive for the caller even after it is
// evicted.
std::shared_ptr<const DwgSemanticStore::CachedEntity> DwgSemanticStore::cachedEntity(
    std::uint64_t i) const {
  {
    std::lock_guard lock(cacheMutex_);
    if (const auto found = cache_.find(i); found != cache_.end()) {
      // Moves the entry to the front as most recently used. Splicing a list leaves its iterators
      // valid, so the position stored in the cache entry still holds.
      cacheOrder_.splice(cacheOrder_.begin(), cacheOrder_, found->second.position);
      ++cacheHits_;
      return found->second.entity;
    }
    ++cacheMisses_;
  }
  std::shared_ptr<const CachedEntity> decoded = decodeEntity(i);
  if (!decoded) return nullptr;
  std::lock_guard lock(cacheMutex_);
  // Another thread may have stored the same entity while this one was decoding. Its copy is
  // returned and ours dropped; going on would add a second order entry and count the bytes twice.
  if (const auto found = cache_.find(i); found != cache_.end()) return found->second.entity;
  cacheOrder_.push_front(i);
  cacheBytes_ += decoded->approxBytes;
  cache_.emplace(i, CacheEntry{decoded, decoded->approxBytes, cacheOrder_.begin()});
  trimCache();
  return decoded;
}

// The caller must hold cacheMutex_. Entries go from the back, least recently used first. With a
// budget of 100, an old entry of 60 and a new one of 50 make 110, so the old one goes and 50
// remain. An entry larger than the whole budget is evicted as soon as it is stored.
void DwgSemanticStore::trimCache() const {
  while (cacheBytes_ > cacheBudget_ && !cacheOrder_.empty()) {
    const std::uint64_t oldest = cacheOrder_.back();
    if (const auto found = cache_.find(oldest); found != cache_.end()) {
      // The count is unsigned, so the subtraction is capped to keep it from wrapping round to a
      // huge value.
      cacheBytes_ -= std::min(found->second.bytes, cacheBytes_);
      cache_.erase(found);
    }
    cacheOrder_.pop_back();
  }
}

}  // namespace kv
