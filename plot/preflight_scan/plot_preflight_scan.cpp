/*
 * Collects the lines, polylines and curves of a document that plot on their own as flat lists of
 * strokes and closed contours, then has them reviewed. Each entity passes strokeStyleOf first;
 * scanLine or scanPath then adds its geometry, with that shared style, to one ScannedGeometry.
 * After the review the loader marks the result incomplete for content that was not visited, and
 * picks the reason text by precedence.
 */
#include "plot/preflight_scan/plot_preflight_scan.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/polygon/ray_box_clip.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "plot/preflight/plot_preflight_review.h"
#include "plot/preflight/plot_preflight_rules.h"
#include "text/linetypes/entity_style_resolution.h"
#include "text/linetypes/linetype_registry.h"

namespace kv {
namespace {

// Shorter strokes have no direction worth checking.
constexpr double kMinSquaredStrokeLength = 1e-24;

// The hatch flag is set before any layer test, so a hatch on a switched-off layer counts too.
struct ScannedGeometry {
  std::vector<PlotPreflightStroke> strokes;
  std::vector<PlotPreflightContour> contours;
  bool metHatchOrSurface = false;
};

// What every stroke of one entity shares.
struct StrokeStyle {
  // layerName points into the document's layer table. addStroke dereferences it, so a style may be
  // used only after strokeStyleOf has returned true.
  std::uint64_t entityId = 0;
  const std::string* layerName = nullptr;
  double widthMm = 0.0;
  bool plotsContinuous = true;
};

// Drops strokes with a non-finite end or next to no length. The limit is on the squared length, so
// 1e-24 means a length of 1e-12 drawing units.
void addStroke(ScannedGeometry& geometry, const StrokeStyle& style, Vec2 start, Vec2 end) {
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  if (!isFinite(start) || !isFinite(end) || dx * dx + dy * dy <= kMinSquaredStrokeLength) return;
  geometry.strokes.push_back(
      {start, end, style.entityId, *style.layerName, style.widthMm, style.plotsContinuous});
}

// The entity's resolved plot width and linetype; false when it does not plot on its own.
bool strokeStyleOf(const Document& document, std::uint64_t id, const EntityStyle& style,
                   StrokeStyle* out) {
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(style.layerId));
  // A negative layer id turns into a large number in the lookup above; testing the sign here
  // discards whatever that lookup found.
  if (style.layerId < 0 || !layer || !layer->isOn || layer->isFrozen || !layer->isPlottable ||
      (style.flags & (kStyleNotShownAlone | kStyleInvisible)) != 0) {
    return false;
  }
  const render::ResolvedEntityStyle resolved =
      render::resolveEntityStyle(style, document.layers, document.plotStyles.entries.data(),
                                 document.plotStyleDisplay != 0, document.ltScale);
  // An entity without a linetype, or with a name that resolves to none, counts as continuous
  // below, as does one with an empty pattern.
  const LinetypeDefinition* linetype =
      resolved.linetype ? resolveLinetype(resolved.linetype->name) : nullptr;
  out->entityId = id;
  out->layerName = &layer->name;
  out->widthMm = resolved.plotLineweightMm;
  out->plotsContinuous = !linetype || linetype->pattern.empty();
  return true;
}

void scanLine(const LineRecord& line, const StrokeStyle& style, const PlotPreflightOptions& options,
              ScannedGeometry& geometry) {
  // For a plain line a and b are both end points. A ray without a print window, or one that misses
  // it, adds nothing.
  if (!line.isRay) {
    addStroke(geometry, style, line.a, line.b);
    return;
  }
  // A ray keeps a direction in b; only its piece inside the print window plots.
  Vec2 entry;
  Vec2 exit;
  if (options.hasWindow && clipRayToBox(line.a, line.b, options.window, entry, exit)) {
    addStroke(geometry, style, entry, exit);
  }
}

void scanPath(const GeometryStore& store, const PathRecord& path, const StrokeStyle& style,
              ScannedGeometry& geometry) {
  const std::span<const Vec2> points = store.pathPoints(path.id);
  // Starting at 1 gives one stroke less than there are points, and none for an empty path.
  for (std::size_t i = 1; i < points.size(); ++i)
    addStroke(geometry, style, points[i - 1], points[i]);
  if (!path.closed || points.size() <= 2) return;
  // A closed path may or may not repeat its first point. A square stored as four points gets its
  // fourth stroke here; stored as five it already has it.
  if (!(points.back() == points.front())) addStroke(geometry, style, points.back(), points.front());
  PlotPreflightContour contour{path.id, {points.begin(), points.end()}};
  // The review implies the closing edge, so the repeated point goes and both ways of storing a
  // square give four vertices.
  if (contour.points.back() == contour.points.front()) contour.points.pop_back();
  geometry.contours.push_back(std::move(contour));
}

ScannedGeometry scanDocument(const Document& document, const PlotPreflightOptions& options) {
  const GeometryStore& store = document.store;
  std::vector<std::uint64_t> ids;
  ids.reserve(store.entityIndex.size());
  for (const auto& entry : store.entityIndex)
    ids.push_back(entry.first);
  // Sorting makes the order of strokes, and so of what is reviewed, independent of the order of
  // the index.
  std::sort(ids.begin(), ids.end());

  ScannedGeometry geometry;
  geometry.strokes.reserve(ids.size());
  for (const std::uint64_t id : ids) {
    const EntityKind kind = store.entityIndex.at(id).kind;
    std::optional<LineRecord> line;
    const PathRecord* path = nullptr;
    EntityStyle style;
    switch (kind) {
      case EntityKind::kLine:
        line = store.findLine(id);
        // An index entry without a record behind it is skipped, here and for paths below.
        if (!line) continue;
        style = line->style;
        break;
      case EntityKind::kPolyline:
      case EntityKind::kCurve:
        path = store.pathRecord(id);
        if (!path) continue;
        style = path->style;
        break;
      case EntityKind::kLegacyHatch:
      case EntityKind::kSurface:
        geometry.metHatchOrSurface = true;
        continue;
      default:
        continue;
    }
    StrokeStyle strokeStyle;
    if (!strokeStyleOf(document, id, style, &strokeStyle)) continue;
    // Just the line and path cases get this far, so without a line the path pointer is set.
    if (line) {
      scanLine(*line, strokeStyle, options, geometry);
    } else {
      scanPath(store, *path, strokeStyle, geometry);
    }
  }
  return geometry;
}

// Content the scan does not visit: block instances, references and imported DWG entities.
bool holdsUnscannedContent(const Document& document) {
  return !document.blocks.instances().empty() || !document.xrefTree.nodes.empty() ||
         (document.semanticStore != nullptr && document.semanticStore->entityCount() > 0);
}

}  // namespace

PlotPreflightReview loadPlotPreflightReview(const Document& document,
                                            const PlotPreflightOptions& options) {
  std::vector<PlotPreflightRule> rules;
  std::string rulesError;
  const bool rulesLoaded = loadPlotPreflightRules(plotPreflightRulesPath(), rules, &rulesError);

  const ScannedGeometry geometry = scanDocument(document, options);
  PlotPreflightReview review =
      buildPlotPreflightReview(geometry.strokes, geometry.contours, options, rules);

  const bool notScanned = holdsUnscannedContent(document);
  // With plot styles off the widths are uncertain, which matters only if some stroke was in scope.
  const bool ctbOff = document.plotStyleDisplay == 0 && review.strokesInScope > 0;
  if (notScanned || geometry.metHatchOrSurface || ctbOff) {
    review.incomplete = true;
    // A reason the review gave itself is kept; the ones here only fill an empty text.
    if (review.reason.empty()) {
      review.reason = notScanned                   ? kPreflightNotScannedReason
                      : geometry.metHatchOrSurface ? kPreflightHatchReason
                                                   : kPreflightCtbOffReason;
    }
  }
  // A rules file that failed to load outranks every other reason and replaces the text, while the
  // findings stay in the review.
  if (!rulesLoaded) {
    review.incomplete = true;
    review.reason = rulesError;
  }
  return review;
}

}  // namespace kv
