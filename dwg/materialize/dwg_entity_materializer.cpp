/*
 * Places staged DWG entities into a geometry store. Both public entry points lead to one
 * dispatcher, which resets the per-entity state, builds the style and picks an adder by staged
 * type. The adder maps the geometry through the placement, adds records and hands each id to
 * finish, which stores the handle and source and, for a definition member, attaches the record to
 * its block. Success is gathered in two flags that the dispatcher reads at the end, so an adder
 * that makes nothing simply returns. Curves and ellipses replace their source after finish,
 * because finish writes the staged one.
 */
#include "dwg/materialize/dwg_entity_materializer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/blocks/block_leaf_walk.h"
#include "core/blocks/block_tree.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/cad_source/spatial_source.h"
#include "core/cad_source/text_source_frame.h"
#include "core/curve/bulge_polyline.h"
#include "core/hatch/hatch_families.h"
#include "core/store/geometry_store.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "dwg/exact_ellipse.h"
#include "dwg/semantic/dwg_box_functions.h"
#include "dwg/staging/dwg_staging_document.h"

namespace kv {
namespace {

// A full circle gives 2 pi / (pi / 32) = 64 segments.
constexpr double kSegmentAngle = 0.09817477042468103;  // pi / 32
// Sweeps below pi / 4 are raised to this count.
constexpr std::size_t kMinCircularSegments = 8;
constexpr std::size_t kMaxCircularSegments = 512;

std::size_t circularSegments(double sweep) {
  const double n = std::ceil(std::fabs(sweep) / kSegmentAngle);
  // The negated comparison also catches NaN, which yields the minimum. An infinite count is caught
  // by the next test, so the cast sees only values from 8 to 512.
  if (!(n >= static_cast<double>(kMinCircularSegments))) return kMinCircularSegments;
  if (n > static_cast<double>(kMaxCircularSegments)) return kMaxCircularSegments;
  return static_cast<std::size_t>(n);
}

// A full turn for a circle; for an arc, from its start to its end raised above the start.
double circularSweep(const DwgStagedEntity& e) {
  // An arc from 350 to 10 degrees has its end raised to 370, which gives a sweep of 20 degrees.
  return isType(e, DwgStagedType::Arc) ? raiseAngleAbove(e.startAngle, e.endAngle) - e.startAngle
                                       : 2.0 * std::numbers::pi;
}

// Keeps the order and number of loops and points, so an empty loop stays as an empty loop.
std::vector<std::vector<Vec2>> mappedLoops(const std::vector<std::vector<Vec2>>& loops,
                                           const AffineFunction2D& map) {
  std::vector<std::vector<Vec2>> out;
  out.reserve(loops.size());
  for (const std::vector<Vec2>& loop : loops) {
    std::vector<Vec2>& mapped = out.emplace_back();
    mapped.reserve(loop.size());
    for (const Vec2& point : loop)
      mapped.push_back(map.apply(point));
  }
  return out;
}

// The widths a spatial-metadata source gives per vertex; a field of another length is ignored
// and a later field of the same name wins.
void applySourceWidths(const DwgStagedEntity& entity, std::vector<PolylineVertex>& vertices) {
  // Without such a source the vertices keep the widths the caller gave them.
  if (!entity.source || entity.source->kind != CadSourceKind::kSpatialMetadata) return;
  for (const SpatialSourceField& field : decodeCadSourceFields(entity.source.get())) {
    if (field.values.size() != vertices.size()) continue;
    const bool start = field.name == "Polyline.StartWidths";
    if (!start && field.name != "Polyline.EndWidths") continue;
    for (std::size_t i = 0; i < vertices.size(); ++i)
      (start ? vertices[i].startWidth : vertices[i].endWidth) = field.values[i];
  }
}

// The ellipse a source staged from an ELLIPSE gives, or nothing for another source or one that
// lacks a field.
std::optional<EllipseInPlane> stagedEllipse(const CadEntitySource& source) {
  if (source.kind != CadSourceKind::kSpatialMetadata) return std::nullopt;
  EllipseInPlane ellipse;
  struct Slot {
    const char* name;
    double* values;
    std::size_t count;
  };
  // Each row ties a field name to its destination in ellipse and the exact number of values it
  // must have. The row's index is also its bit in found.
  const Slot slots[] = {{"Ellipse.Center", ellipse.center.data(), 3},
                        {"Ellipse.MajorAxis", ellipse.major.data(), 3},
                        {"Ellipse.Extrusion", ellipse.extrusion.data(), 3},
                        {"Ellipse.Ratio", &ellipse.ratio, 1},
                        {"Ellipse.Start", &ellipse.start, 1},
                        {"Ellipse.End", &ellipse.end, 1}};
  unsigned found = 0;
  for (const SpatialSourceField& field : decodeCadSourceFields(&source)) {
    for (std::size_t i = 0; i < std::size(slots); ++i) {
      // A field of the wrong length leaves its bit unset and so counts as absent.
      if (field.name != slots[i].name || field.values.size() != slots[i].count) continue;
      std::copy(field.values.begin(), field.values.end(), slots[i].values);
      found |= 1u << i;
    }
  }
  // Six rows need the mask 63. If only the ratio, row 3, is absent, found is 55 and no ellipse is
  // returned.
  if (found != (1u << std::size(slots)) - 1) return std::nullopt;
  return ellipse;
}

}  // namespace

std::string_view dwgComponentName(std::uint8_t type) {
  if (type == static_cast<std::uint8_t>(DwgStagedType::MLine)) return "MLINE";
  if (type == static_cast<std::uint8_t>(DwgStagedType::Hatch)) return "HATCH";
  return "DWG";
}

// Uses the same sweep and segment helpers as addCircular, so the count matches the points sampled
// there: 65 for a circle.
std::size_t dwgCircularPointCount(const DwgStagedEntity& entity) {
  return circularSegments(circularSweep(entity)) + 1;
}

// Keeps references and the error pointer without copying, so everything passed in must outlive
// this object.
DwgEntityMaterializer::DwgEntityMaterializer(const std::vector<std::uint32_t>& layerIds,
                                             const DwgStagingDocument& staging,
                                             GeometryStore& store, std::string* error,
                                             std::vector<Vec2>& scratch,
                                             std::uint64_t& skippedTexts)
    : layerIds_(layerIds),
      staging_(staging),
      store_(store),
      error_(error),
      scratch_(scratch),
      skippedTexts_(skippedTexts) {}

bool DwgEntityMaterializer::materializeComponent(const DwgStagedEntity& entity,
                                                 const AffineFunction2D& placement,
                                                 const DwgComponentContext& component) {
  return materialize(entity, placement, &component);
}

bool DwgEntityMaterializer::materializeRoot(const DwgStagedEntity& entity,
                                            const AffineFunction2D& placement) {
  return materialize(entity, placement, nullptr);
}

EntityStyle dwgOwnStyle(const DwgStagedEntity& entity, const DwgStagingDocument& staging,
                        const std::vector<std::uint32_t>& layerIds) {
  EntityStyle style;
  // The layer's colour is written into the record although the by-layer flag is set as well. A
  // layer index outside the table falls back to the entity's own colour.
  style.color = entity.colourByLayer && entity.layerIndex < staging.layers.size()
                    ? staging.layers[entity.layerIndex].colour
                    : entity.colour;
  // An entity whose layer has no id in the table goes to layer 0.
  style.layerId = entity.layerIndex < layerIds.size()
                      ? static_cast<std::int32_t>(layerIds[entity.layerIndex])
                      : 0;
  std::uint16_t flags = 0;
  if (entity.colourByLayer) flags |= kStyleColorByLayer;
  if (entity.linetypeByLayer) flags |= kStyleLinetypeByLayer;
  if (entity.invisible) flags |= kStyleInvisible;
  if (entity.attributeDefinition && entity.attributeValuesHidden)
    flags |= kStyleAttributeValuesHidden;
  style.flags = flags;
  style.linetypeCode = static_cast<std::int16_t>(entity.linetypeCode);
  const double scale = entity.linetypeScale;
  // Zero, negative, NaN and infinite scales become 1, while 0.5 is kept.
  style.linetypeScale = std::isfinite(scale) && scale > 1e-12 ? static_cast<float>(scale) : 1.0f;
  return style;
}

EntityStyle DwgEntityMaterializer::styleOf(const DwgStagedEntity& entity) const {
  EntityStyle style = dwgOwnStyle(entity, staging_, layerIds_);
  // Only definition members get this flag; the same entity placed as a root does not.
  if (component_ != nullptr) style.flags |= kStyleNotShownAlone;
  if (isType(entity, DwgStagedType::Hatch) || isType(entity, DwgStagedType::Wipeout))
    style.flags |= kStyleNoObjectSnap;
  return style;
}

bool DwgEntityMaterializer::materialize(const DwgStagedEntity& entity,
                                        const AffineFunction2D& placement,
                                        const DwgComponentContext* component) {
  // All per-entity state is set anew here because the object is reused. entity_ and component_
  // point at the caller's arguments and are valid only during this call. component_ must be set
  // before styleOf, which reads it.
  entity_ = &entity;
  component_ = component;
  placement_ = placement;
  made_ = false;
  attachFailed_ = false;
  style_ = styleOf(entity);
  const AffineFunction2D& t = placement_;
  switch (static_cast<DwgStagedType>(entity.type)) {
    case DwgStagedType::Line: {
      Vec2 start = t.apply(entity.firstPoint);
      Vec2 end = t.apply(entity.secondPoint);
      finish(store_.addLine(start, end, style_));
      break;
    }
    case DwgStagedType::Point: {
      Vec2 position = t.apply(entity.firstPoint);
      finish(store_.addPoint(position, style_));
      break;
    }
    case DwgStagedType::Circle:
      addCircular(true);
      break;
    case DwgStagedType::Arc:
      addCircular(false);
      break;
    case DwgStagedType::Polyline:
      // A polyline fails directly, with error text where a reason is available. The other adders
      // report failure by leaving made_ false.
      if (!addPolyline()) return false;
      break;
    case DwgStagedType::Text:
    case DwgStagedType::MText: {
      // A tagged attribute definition is kept in a block even with empty text, because its
      // component carries the tag.
      const bool keptAttribute =
          component_ != nullptr && entity.attributeDefinition && !entity.attributeTag.empty();
      if (entity.text.empty() && !keptAttribute) {
        ++skippedTexts_;
        // Nothing was made, yet the result is true so that the caller does not take an empty text
        // for a failure.
        return true;
      }
      addText();
      break;
    }
    case DwgStagedType::MLine:
      addMultiPath();
      break;
    case DwgStagedType::Hatch:
      addHatch();
      break;
    case DwgStagedType::Dimension:
      addDimension();
      break;
    case DwgStagedType::Solid:
      addFill(kMaterialSolidShape, 1.0);
      break;
    case DwgStagedType::Wipeout:
      if (entity.frameShown) {
        addFill(kMaterialVisibleWipeout, 1.0);
      } else {
        addFill(kMaterialHiddenWipeout, 0.0);
      }
      break;
    case DwgStagedType::Image:
      addImage();
      break;
    default:
      return false;
  }
  // An entity may yield several records: one is enough for made_, but a single failed attachment
  // makes the whole result false.
  return made_ && !attachFailed_;
}

void DwgEntityMaterializer::addCircular(bool fullCircle) {
  const DwgStagedEntity& e = *entity_;
  const double start = fullCircle ? 0.0 : e.startAngle;
  const double sweep = circularSweep(e);
  const std::size_t n = circularSegments(sweep);
  scratch_.clear();
  // The bound is inclusive, so n segments give n + 1 points. For a circle the last point falls on
  // the first.
  for (std::size_t i = 0; i <= n; ++i) {
    const double angle = (static_cast<double>(i) * sweep) / static_cast<double>(n) + start;
    // The point is computed on the untransformed circle and then placed, so an unequal scale gives
    // points on the proper ellipse.
    scratch_.push_back(placement_.apply({e.firstPoint.x + e.radius * std::cos(angle),
                                         e.firstPoint.y + e.radius * std::sin(angle)}));
  }
  const std::uint64_t id = store_.addPath(scratch_, fullCircle, EntityKind::kCurve, style_);
  finish(id);
  if (id == 0) return;
  // The exact curve is kept beside the sampled path. The axes are mapped as vectors, without
  // translation: radius 5 under a scale of 2 in x only gives axes (10, 0) and (0, 5).
  CircularCurveParams params;
  params.center = placement_.apply(e.firstPoint);
  params.axisX = placement_.applyLinear({e.radius, 0.0});
  params.axisY = placement_.applyLinear({0.0, e.radius});
  params.start = start;
  params.sweep = sweep;
  params.isFullCurve = fullCircle ? 1 : 0;
  // Runs after finish, so the curve data is built from the source that finish stored for this
  // record, if there was one.
  store_.setCadSource(id, attachCircularCurveMetadata(store_.cadSource(id).get(), params));
}

// A spline staged from an ELLIPSE keeps the ellipse, placed as the spline is, in place of the
// fields it was staged with; a spline of anything else keeps its staged source.
void DwgEntityMaterializer::keepEllipse(std::uint64_t id, bool closed) {
  // Reads the source as staged, not the copy finish has already placed, so the placement is not
  // applied twice.
  const std::optional<EllipseInPlane> ellipse = stagedEllipse(*entity_->source);
  if (!ellipse) return;
  std::shared_ptr<CadEntitySource> source = ellipseSourceSeenFromAbove(*ellipse, closed);
  if (source) source->placement = AffineFunction2D::compose(placement_, source->placement);
  store_.setCadSource(id, std::move(source));
}

bool DwgEntityMaterializer::addPolyline() {
  const DwgStagedEntity& e = *entity_;
  if (e.spline) {
    // Works on a copy, leaving the staged spline unchanged. Moving only the control points is
    // enough, since an affine map leaves the knots and weights of a NURBS curve valid.
    NurbsCurveData spline = *e.spline;
    for (Vec2& point : spline.controlPoints)
      point = placement_.apply(point);
    const std::uint64_t id = store_.addNativeSpline(spline, style_);
    finish(id);
    // Must follow finish, which would otherwise overwrite the ellipse with the staged source.
    if (id != 0 && e.source) keepEllipse(id, e.closed);
    return true;
  }
  std::vector<PolylineVertex> vertices;
  vertices.reserve(e.vertices.size());
  // A vertex without a bulge entry starts a straight segment. Widths begin at zero and are filled
  // from the source next, before the placement is applied to the vertices.
  for (std::size_t i = 0; i < e.vertices.size(); ++i)
    vertices.push_back({e.vertices[i], i < e.bulges.size() ? e.bulges[i] : 0.0, 0.0, 0.0});
  applySourceWidths(e, vertices);
  if (vertices.empty()) {
    if (error_ != nullptr) {
      *error_ = "DWG POLYLINE has zero vertices, handle=" + e.handle +
                "; source geometry must be recovered before import";
    }
    return false;
  }
  if (!transformPolylineVertices(vertices, placementMatrix(placement_))) return false;
  std::uint64_t id = 0;
  try {
    // Only invalid_argument is turned into error text here; other exceptions pass to the caller.
    id = store_.addPolyline(vertices, e.closed, style_);
  } catch (const std::invalid_argument& failure) {
    if (error_ != nullptr) {
      // The sign is tested before the cast, because a negative owner would become a huge index. An
      // owner outside the staged blocks is reported as MODEL.
      const bool inDefinition =
          e.ownerDefinition >= 0 &&
          static_cast<std::size_t>(e.ownerDefinition) < staging_.blocks.size();
      const std::string block =
          inDefinition ? staging_.blocks[static_cast<std::size_t>(e.ownerDefinition)].name
                       : std::string("MODEL");
      *error_ = "DWG POLYLINE handle=" + e.handle + " block=" + block + ": " + failure.what();
    }
    return false;
  }
  finish(id);
  return true;
}

void DwgEntityMaterializer::addText() {
  const DwgStagedEntity& e = *entity_;
  // The text's own unit axes are placed as vectors. The length of the second scales the height and
  // that of the first the width, while the first also gives the angle. Under a uniform scale of 2,
  // height 2.5 becomes 5.
  const Vec2 dirX = placement_.applyLinear({std::cos(e.rotation), std::sin(e.rotation)});
  const Vec2 dirY = placement_.applyLinear({-std::sin(e.rotation), std::cos(e.rotation)});
  const bool isMText = isType(e, DwgStagedType::MText);
  // TEXT takes a default frame, so only MTEXT reads its attachment from the source.
  const TextSourceFrame frame = isMText ? decodeTextSourceFrame(e.source.get()) : TextSourceFrame{};
  const double lineSpacing = textLineSpacing(isMText, frame);
  // The block is kept by its top-left corner; the attachment's column aligns its lines.
  const std::uint8_t lineAlignment = mtextLineAlignment(frame.attachment);
  Vec2 position = placement_.apply(e.firstPoint);
  finish(store_.addText(position, e.text, e.height * std::hypot(dirY.x, dirY.y),
                        std::atan2(dirX.y, dirX.x), style_, e.font, isMText ? 1 : 0,
                        e.width * std::hypot(dirX.x, dirX.y), lineSpacing, TextSlant{},
                        lineAlignment, mtextAttachmentRow(frame.attachment)));
}

void DwgEntityMaterializer::addMultiPath() {
  for (const std::vector<Vec2>& path : entity_->paths) {
    // A path needs two points to form a segment. When every path is shorter, no record is made and
    // the entity fails.
    if (path.size() < 2) continue;
    scratch_.clear();
    for (const Vec2& point : path)
      scratch_.push_back(placement_.apply(point));
    // Every path becomes a record of its own with the same handle and source, and in a definition
    // each is attached as a separate component.
    finish(store_.addPath(scratch_, entity_->closed, EntityKind::kPolyline, style_));
  }
}

void DwgEntityMaterializer::addHatch() {
  const DwgStagedEntity& e = *entity_;
  // Loops and pattern lines are stored in the hatch's own frame.
  AffineFunction2D frame;
  const Vec2 origin = placement_.apply(e.firstPoint);
  const Vec2 u = placement_.applyLinear(e.secondPoint);
  const Vec2 v = placement_.applyLinear(e.thirdPoint);
  frame.tx = origin.x;
  frame.ty = origin.y;
  // The placed second and third points are the columns of the frame. With origin (10, 0), u (2, 0)
  // and v (0, 2), the loop point (3, 4) lands at (16, 8).
  frame.m00 = u.x;
  frame.m10 = u.y;
  frame.m01 = v.x;
  frame.m11 = v.y;
  const std::vector<std::vector<Vec2>> loops = mappedLoops(e.paths, frame);
  // A hatch without loops makes no record, which the dispatcher reports as failure.
  if (loops.empty()) return;

  std::vector<HatchLineFamily> families;
  families.reserve(e.patternLines.size());
  for (const DwgStagedPatternLine& line : e.patternLines)
    families.push_back({line.angle, line.basePoint, line.offset, line.dashLengths});
  // Scale 1 and rotation 0 are passed because the hatch's pattern scale and angle are only
  // recorded in the material below.
  families = scaleRotateHatchFamilies(families, 1.0, 0.0);

  SurfaceMaterial material;
  material.kind = e.solid ? kMaterialSolidFill : kMaterialPatternHatch;
  material.color = style_.color;
  material.patternName = e.patternName;
  material.patternScale = e.patternScale;
  // Staged angles are in radians and the material holds degrees, so pi / 4 is stored as 45.
  material.patternAngle = e.patternAngle * 180.0 / std::numbers::pi;
  if (!e.solid) {
    // The lines go through the same frame as the loops, which keeps the pattern in register with
    // the boundary. A solid fill keeps no lines.
    material.patternLines =
        canonicalizeHatchFamilies(transformHatchFamilies(families, frame), loops);
  }
  finish(store_.addSurface(loops, style_, std::move(material)));
}

void DwgEntityMaterializer::addDimension() {
  const DwgStagedEntity& e = *entity_;
  const Vec2 dir = placement_.applyLinear({std::cos(e.rotation), std::sin(e.rotation)});
  // Kind 0 needs a direction for its rotation. If the placement shrinks it to a length of 1e-12 or
  // less, the angle is meaningless and no record is made. Other kinds store rotation 0 and skip
  // this test.
  if (e.dimensionKind == 0 && dir.x * dir.x + dir.y * dir.y <= 1e-24) return;
  const double rotation = e.dimensionKind == 0 ? std::atan2(dir.y, dir.x) : 0.0;
  Vec2 p1 = placement_.apply(e.firstPoint);
  Vec2 p2 = placement_.apply(e.secondPoint);
  Vec2 p3 = placement_.apply(e.thirdPoint);
  finish(store_.addDimension(p1, p2, p3, style_, e.dimensionKind, rotation, e.dimensionStyle,
                             e.textOverride, e.dimension));
}

void DwgEntityMaterializer::addFill(std::uint8_t materialKind, double opacity) {
  if (entity_->paths.empty()) return;
  SurfaceMaterial material;
  material.kind = materialKind;
  material.color = style_.color;
  material.opacity = opacity;
  // All paths go into one surface as its loops, so the entity yields a single record.
  finish(store_.addSurface(mappedLoops(entity_->paths, placement_), style_, std::move(material)));
}

void DwgEntityMaterializer::addImage() {
  const DwgStagedEntity& e = *entity_;
  // The source kind decides what is drawn, so an entity without a source makes no record and
  // fails.
  if (!e.source) return;
  const CadSourceKind kind = e.source->kind;
  if (kind == CadSourceKind::kRay) {
    Vec2 base = placement_.apply(e.firstPoint);
    // The second point is a direction; the ray source sets the final base and direction.
    Vec2 direction = placement_.applyLinear(e.secondPoint);
    // finish gives the line its source with the placement composed in.
    finish(store_.addLine(base, direction, style_));
    return;
  }
  // Every kind other than region and face falls through to the OLE frame material.
  const std::uint8_t materialKind = kind == CadSourceKind::kAcisRegion ? kMaterialRegionEdges
                                    : kind == CadSourceKind::kFace3d   ? kMaterialFace
                                                                       : kMaterialOleFrame;
  // The flag has to be set before addFill, which passes style_ to the store. It does not leak into
  // the next entity, because materialize rebuilds the style.
  if (kind == CadSourceKind::kAcisRegion || kind == CadSourceKind::kOleObject)
    style_.flags |= kStyleNoObjectSnap;
  addFill(materialKind, 1.0);
}

void DwgEntityMaterializer::finish(std::uint64_t id) {
  if (component_ != nullptr) {
    finishComponent(id);
  } else {
    finishRoot(id);
  }
}

void DwgEntityMaterializer::finishRoot(std::uint64_t id) {
  // An id of 0 means no record was added, so made_ keeps its value.
  if (id == 0) return;
  const DwgStagedEntity& e = *entity_;
  // A numeric handle of 0 means the entity has none to store.
  if (e.numericHandle != 0) store_.setEntityHandle(id, e.numericHandle);
  if (e.source) {
    // The source is copied before its placement changes, because the staged one is shared and must
    // keep its own placement if the entity is placed again.
    auto source = std::make_shared<CadEntitySource>(*e.source);
    source->placement = AffineFunction2D::compose(placement_, e.source->placement);
    store_.setCadSource(id, std::move(source));
  }
  made_ = true;
}

void DwgEntityMaterializer::finishComponent(std::uint64_t id) {
  // Handle and source are stored before attachment, so a record whose attachment fails stays in
  // the store with both.
  finishRoot(id);
  // After one failed attachment the entity's later records are still added to the store but no
  // longer attached.
  if (id == 0 || attachFailed_) return;
  const DwgComponentContext& c = *component_;
  const auto owner = static_cast<std::size_t>(c.ownerDefinition);
  // The owner is a staged index and must be translated to a block id. A negative or out-of-range
  // owner gives 0.
  const std::uint32_t definitionId =
      c.ownerDefinition >= 0 && owner < c.definitionIds.size() ? c.definitionIds[owner] : 0;
  BlockTree& blocks = c.document.blocks;
  const std::uint64_t componentId =
      blocks.addComponent(definitionId, id, std::string(c.componentName), entity_->handle);
  if (componentId == 0) {
    attachFailed_ = true;
    return;
  }
  if (!entity_->attributeDefinition || entity_->attributeTag.empty()) return;
  BlockComponent* component = blocks.findComponent(componentId);
  // The tag is written only to a component that refers to an entity.
  if (component == nullptr || component->kind != kBlockComponentEntity) return;
  component->attributeTag = entity_->attributeTag;
  // The tag was changed directly in the component after addComponent returned, so the revision is
  // raised here to mark that edit.
  blocks.bumpRevision();
}

}  // namespace kv
