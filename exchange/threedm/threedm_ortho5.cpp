/*
 * Turns the geometry of a 3DM model into wires, flattens them once per view and draws the five
 * results into a document with optional labels. Control runs inward from reading a file, through
 * collecting wires, to the layout, which first bounds every view, then derives spacing and origins
 * from those bounds, and only then creates layers and entities. A view code from 0 to 4 indexes
 * the bounds, origins and layers alike. Each outer step fills a local report and hands it over at
 * its end, so counts gathered before a failure in the layout still reach the caller.
 */
#include "exchange/threedm/threedm_ortho5.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <variant>

#include "core/store/entity_records.h"
#include "document/document.h"
#include "document/named_layer.h"
#include "document/visible_content.h"
#include "exchange/threedm/threedm_bridge.h"

namespace kv {
namespace {

// The factors scale with the largest view extent and the minimums take over for small models;
// spacing and label height both change over at an extent of about 833 (100 / 0.12 and 25 / 0.03).
constexpr double kOrtho5SpacingFactor = 0.12;
constexpr double kOrtho5MinSpacing = 100.0;
constexpr double kOrtho5LabelFactor = 0.03;
constexpr double kOrtho5MinLabelHeight = 25.0;
constexpr double kOrtho5BandSpacingFactor = 0.12;
constexpr double kOrtho5BandLabelFactor = 0.6;
constexpr double kOrtho5CreaseDegrees = 30.0;
constexpr double kOrtho5LabelLineSpacing = 1.2;
constexpr char kOrtho5WireframeWarning[] =
    "v0.6.1 ORTHO5 is wireframe projection; hidden-line removal is not applied.";

// The values index arrays of kOrtho5ViewCount elements and are also passed as plain numbers to
// ortho5ViewName and ortho5Project, so they must stay contiguous from 0 and agree with both.
enum Ortho5View : std::uint8_t { kFront = 0, kRight = 1, kLeft = 2, kBack = 3, kBottom = 4 };

// Returns false so a failing step can report and leave in one statement; a null error drops the
// message.
bool ortho5Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

double ortho5Width(const Aabb2& box) {
  return box.maxX - box.minX;
}

double ortho5Height(const Aabb2& box) {
  return box.maxY - box.minY;
}

bool ortho5Finite(Vec3 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Everything after the wire count; the caller copies the report out in every case.
bool layOutOrtho5(Document& document, const std::vector<ThreeDmWire>& wires,
                  const Ortho5Options& options, Ortho5Report& report, std::string* error) {
  if (wires.empty()) return ortho5Fail(error, "ORTHO5 found no projectable 3D wires.");
  // All five boxes are needed before anything can be placed, and a failure here returns before the
  // document has been touched.
  for (std::uint8_t view = 0; view < kOrtho5ViewCount; ++view) {
    Aabb2& box = report.viewBounds[view];
    for (const ThreeDmWire& wire : wires) {
      for (const Vec3& p : wire.points) {
        // The drawing loop below applies the same finite test, so a point that is placed has been
        // counted in its view's box.
        if (ortho5Finite(p)) box.expand(ortho5Project(view, p));
      }
    }
    if (!box.isValid()) {
      return ortho5Fail(error, "ORTHO5 could not bound " + ortho5ViewName(view) + " projection.");
    }
  }

  // The largest width or height over all views sets one scale for the whole layout. With m = 1000
  // and automatic sizes, s = max(120, 100) = 120, h = max(30, 25) = 30 and band = max(14.4, 18) =
  // 18.
  double m = 0.0;
  for (const Aabb2& box : report.viewBounds)
    m = std::max({m, ortho5Width(box), ortho5Height(box)});
  const double s = options.spacing > 0.0 ? options.spacing
                                         : std::max(kOrtho5SpacingFactor * m, kOrtho5MinSpacing);
  const double h = options.labelHeight > 0.0
                       ? options.labelHeight
                       : std::max(kOrtho5LabelFactor * m, kOrtho5MinLabelHeight);
  const double band =
      options.labels ? std::max(kOrtho5BandSpacingFactor * s, kOrtho5BandLabelFactor * h) : 0.0;

  // The anchor is the lower left corner of FRONT. It is measured before any entity is added, so
  // the layout does not count itself as content; without visible content it stays at the origin.
  Vec2 anchor{0.0, 0.0};
  const Aabb2 content = measureVisibleContent(document).bounds;
  if (content.isValid()) anchor = {content.maxX + s, content.minY};

  const auto& b = report.viewBounds;
  // Origins are the lower left corners of the views. With the anchor at 0, s = 120, FRONT 400 wide
  // and RIGHT 300 wide, RIGHT starts at x = 520 and BACK at 940. BOTTOM drops a further h + band
  // to leave room for the label under FRONT.
  std::array<Vec2, kOrtho5ViewCount> origins;
  origins[kFront] = anchor;
  origins[kLeft] = {anchor.x - s - ortho5Width(b[kLeft]), anchor.y};
  origins[kRight] = {anchor.x + ortho5Width(b[kFront]) + s, anchor.y};
  origins[kBack] = {anchor.x + ortho5Width(b[kFront]) + s + ortho5Width(b[kRight]) + s, anchor.y};
  origins[kBottom] = {anchor.x,
                      anchor.y - s - ortho5Height(b[kBottom]) - (options.labels ? h + band : 0.0)};

  std::array<std::uint32_t, kOrtho5ViewCount> layers{};
  for (std::uint8_t view = 0; view < kOrtho5ViewCount; ++view)
    layers[view] = ensureNamedLayer(document, "ORTHO5_" + ortho5ViewName(view));
  const std::uint32_t labelLayer = ensureNamedLayer(document, kOrtho5LabelLayer);

  const auto styleOn = [](std::uint32_t layer) {
    EntityStyle style;
    style.color = 0xFFFFFF;
    style.layerId = static_cast<std::int32_t>(layer);
    style.flags = kStyleColorByLayer | kStyleLinetypeByLayer;
    style.linetypeScale = 1.0f;
    return style;
  };
  std::vector<std::uint64_t> created;
  // An id of 0 counts as nothing created: it is kept out of the selection, the output bounds and
  // the caller's counter.
  const auto note = [&](std::uint64_t id) {
    if (id == 0) return false;
    created.push_back(id);
    const Aabb2 bounds = document.store.entityBounds(id);
    if (bounds.isValid()) report.outputBounds.include(bounds);
    return true;
  };
  for (std::uint8_t view = 0; view < kOrtho5ViewCount; ++view) {
    const EntityStyle style = styleOn(layers[view]);
    // Moves the lower left corner of the view's box onto its origin: with minX = -50 and an origin
    // at x = 200 the shift is 250, so the leftmost point lands on 200.
    const Vec2 shift{origins[view].x - b[view].minX, origins[view].y - b[view].minY};
    for (const ThreeDmWire& wire : wires) {
      if (wire.points.size() < 2) continue;
      std::vector<Vec2> placed;
      placed.reserve(wire.points.size());
      for (const Vec3& p : wire.points) {
        if (!ortho5Finite(p)) continue;
        const Vec2 q = ortho5Project(view, p);
        placed.push_back({q.x + shift.x, q.y + shift.y});
      }
      // Checked again because dropped points may have left too few; the points that remain are
      // joined directly across the gap.
      if (placed.size() < 2) continue;
      std::uint64_t id = 0;
      // Only an open pair becomes a line; a closed pair goes to addPath, which carries the closed
      // flag.
      if (placed.size() == 2 && !wire.closed) {
        id = document.store.addLine(placed[0], placed[1], style);
      } else {
        id = document.store.addPath(placed, wire.closed, EntityKind::kCurve, style);
      }
      if (note(id)) ++report.entityCount;
    }
  }
  if (options.labels) {
    const EntityStyle style = styleOn(labelLayer);
    for (std::uint8_t view = 0; view < kOrtho5ViewCount; ++view) {
      // Half the view's width along, and below its lower edge by the gap plus the label height: 48
      // when band = 18 and h = 30.
      Vec2 at{origins[view].x + ortho5Width(b[view]) / 2, origins[view].y - band - h};
      const std::uint64_t id =
          document.store.addText(at, ortho5ViewName(view), h, 0.0, style, document.textFont, 0, 0.0,
                                 kOrtho5LabelLineSpacing);
      if (note(id)) ++report.labelCount;
    }
  }
  if (created.empty()) return ortho5Fail(error, "ORTHO5 produced no 2D entities.");
  report.warnings.push_back(kOrtho5WireframeWarning);
  document.clearSelection();
  // Hands over the id list, so created must not be read after this.
  document.setEntitySelection(std::move(created));
  if (error) error->clear();
  return true;
}

}  // namespace

// The names serve both as label text and as the suffix of the layer names, so changing one also
// changes the layer that is looked up.
std::string ortho5ViewName(std::uint8_t view) {
  switch (view) {
    case kFront:
      return "FRONT";
    case kRight:
      return "RIGHT";
    case kLeft:
      return "LEFT";
    case kBack:
      return "BACK";
    case kBottom:
      return "BOTTOM";
    default:
      return "VIEW";
  }
}

// Drops one axis and negates another where needed: (1, 2, 3) becomes (-2, 3) in RIGHT and (1, -2)
// in BOTTOM. FRONT has no case of its own, so an unknown code projects like it.
Vec2 ortho5Project(std::uint8_t view, Vec3 p) {
  switch (view) {
    case kRight:
      return {-p.y, p.z};
    case kLeft:
      return {p.y, p.z};
    case kBack:
      return {-p.x, p.z};
    case kBottom:
      return {p.x, -p.y};
    default:
      return {p.x, p.z};
  }
}

bool projectOrtho5Views(Document& document, const std::vector<ThreeDmWire>& wires,
                        const Ortho5Options& options, Ortho5Report* report, std::string* error) {
  Ortho5Report working;
  working.wireCount = wires.size();
  bool drawn = false;
  try {
    drawn = layOutOrtho5(document, wires, options, working, error);
  } catch (const std::exception& e) {
    // What was created before the store refused stays; there is no rollback.
    drawn = ortho5Fail(error, e.what());
  }
  if (report) *report = std::move(working);
  return drawn;
}

std::vector<ThreeDmWire> collectOrtho5Wires(const ThreeDmModel& model,
                                            const ThreeDmOptions& threeDmOptions,
                                            std::uint64_t* skipped) {
  std::vector<ThreeDmWire> wires;
  std::uint64_t passed = 0;
  for (const ThreeDmObject& object : model.objects) {
    const ThreeDmGeometry& g = object.geometry;
    // An object without geometry is passed over before the count, so it is not reported as
    // skipped.
    if (std::holds_alternative<std::monostate>(g)) continue;
    std::size_t added = 0;
    if (const auto* curve = std::get_if<ThreeDmCurve>(&g)) {
      added = appendCurveWire(wires, *curve, threeDmOptions) ? 1 : 0;
    } else if (const auto* brep = std::get_if<ThreeDmBrep>(&g)) {
      added = appendBrepEdgeWires(wires, *brep, threeDmOptions);
    } else if (const auto* mesh = std::get_if<ThreeDmMesh>(&g)) {
      added = appendMeshCreaseWires(wires, *mesh, kOrtho5CreaseDegrees);
    } else if (const auto* surface = std::get_if<ThreeDmNurbsSurface>(&g)) {
      // The brep form's edges are wrapped in a temporary brep to reuse the edge routine. A surface
      // without that form adds nothing and counts as skipped.
      if (surface->hasBrepForm) {
        ThreeDmBrep form;
        form.edges = surface->brepEdges;
        added = appendBrepEdgeWires(wires, form, threeDmOptions);
      }
    }
    // Kinds without a branch above, such as points, hatches and instance references, also end here
    // with nothing added.
    if (added == 0) ++passed;
  }
  if (skipped) *skipped = passed;
  return wires;
}

bool importOrtho5FromModel(Document& document, const ThreeDmModel& model,
                           const Ortho5Options& options, const ThreeDmOptions& threeDmOptions,
                           Ortho5Report* report, std::string* error) {
  Ortho5Report working;
  bool drawn = false;
  try {
    std::uint64_t skipped = 0;
    const std::vector<ThreeDmWire> wires = collectOrtho5Wires(model, threeDmOptions, &skipped);
    drawn = projectOrtho5Views(document, wires, options, &working, error);
    // Must follow the projection, which replaces the whole report and would discard a warning
    // added earlier.
    if (drawn && skipped > 0) {
      working.warnings.push_back(std::to_string(skipped) +
                                 " unsupported/empty 3DM object(s) were skipped.");
    }
  } catch (const std::exception& e) {
    drawn = ortho5Fail(error, e.what());
  }
  if (report) *report = std::move(working);
  return drawn;
}

bool importOrtho5FromThreeDm(Document& document, const std::filesystem::path& path,
                             const Ortho5Options& options, const ThreeDmOptions& threeDmOptions,
                             Ortho5Report* report, std::string* error) {
  ThreeDmModel model;
  std::string reason;
  // An empty path is never opened and leaves reason empty, so it gets the general message. On
  // either failure *report keeps what the caller had in it.
  if (path.empty() || !readThreeDmFile(path, &model, &reason)) {
    // A bridge that failed names itself; anything else is a file the library could not read.
    return ortho5Fail(error, reason.starts_with("3DM bridge ")
                                 ? reason
                                 : std::string("openNURBS failed to read 3DM for ORTHO5"));
  }
  return importOrtho5FromModel(document, model, options, threeDmOptions, report, error);
}

}  // namespace kv
