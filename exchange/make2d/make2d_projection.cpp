/*
 * Draws the visible and, on request, the hidden pieces of projected edges as lines in the
 * document. Splitting and placement are computed before the document is changed, so the failures
 * up to there leave it as it was. Then the output layers are found or created and one line is
 * added per piece; a refusal at that stage removes the new lines and layers and restores the
 * former current layer and entity selection. On success the new lines become the selection.
 */
#include "exchange/make2d/make2d_projection.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "document/document.h"
#include "document/visible_content.h"

namespace kv {
namespace {

constexpr double kMake2DAutoGapFactor = 0.15;
constexpr double kMake2DMinAutoGap = 10.0;
constexpr std::uint32_t kMake2DHiddenColor = 0x808080;
constexpr char kMake2DCommitFailed[] = "MAKE2D: failed to commit projected entities.";

bool failMake2D(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

// The output layer of one kind: found, or created and remembered for the rollback.
std::optional<std::uint32_t> make2dOutputLayer(Document& document, const char* name,
                                               std::vector<std::uint32_t>& created) {
  if (const auto id = document.layers.findIdByName(name)) return id;
  const auto id = document.layers.ensureLayer(name);
  // Only new layers are listed, so a rollback leaves layers the drawing already had.
  if (id) created.push_back(*id);
  return id;
}

void deleteMake2DLayers(Document& document, const std::vector<std::uint32_t>& created) {
  if (!created.empty()) document.layers.deleteLayers(created);
}

}  // namespace

// working comes by value with the caller's figures in it; it is completed here and reaches *report
// only on success.
bool computeMake2D(Document& document, const std::vector<Make2DEdge>& edges,
                   const std::vector<Make2DOccluder>& occluders, const Make2DOptions& options,
                   Make2DReport working, Make2DReport* report, std::string* error) {
  if (edges.empty()) return failMake2D(error, "MAKE2D: source has no projectable edges.");

  Aabb2 edgeBounds;
  double largestDepth = 0.0;
  for (const Make2DEdge& edge : edges) {
    edgeBounds.expand({edge.start.x, edge.start.y});
    edgeBounds.expand({edge.end.x, edge.end.y});
    largestDepth = std::max({largestDepth, std::abs(edge.start.z), std::abs(edge.end.z)});
  }
  working.sourceEdges = edges.size();
  // The tolerance grows with the depths but has a floor: at a largest depth of 50 it is 50 times
  // kMake2DDepthTolerance, at 0.2 exactly that constant.
  const double eps = kMake2DDepthTolerance * std::max(1.0, largestDepth);

  const Make2DOccluderTree tree(occluders);
  std::vector<Make2DSegment> segments;
  segments.reserve(2 * edges.size());
  for (const Make2DEdge& edge : edges)
    splitEdgeByOcclusion(edge, tree, eps, segments);
  if (segments.empty()) return failMake2D(error, "MAKE2D: projection produced no edges.");

  // Placement: beside the drawing's content, or the edges' lower-left corner on the origin.
  const Aabb2 content = measureVisibleContent(document).bounds;
  Vec2 shift{-edgeBounds.minX, -edgeBounds.minY};
  // Bounds with a minimum above the maximum count as no content, and the shift to the origin then
  // stands.
  if (content.minX <= content.maxX && content.minY <= content.maxY) {
    const double extent =
        std::max(edgeBounds.maxX - edgeBounds.minX, edgeBounds.maxY - edgeBounds.minY);
    // An extent of 200 gives an automatic gap of 30; an extent of 40 would give 6 and is raised to
    // 10.
    const double gap = options.spacing > 0.0
                           ? options.spacing
                           : std::max(kMake2DAutoGapFactor * extent, kMake2DMinAutoGap);
    // With content ending at x = 100, a gap of 30 and edges starting at x = -20 the shift is 150,
    // which puts their left side at x = 130. The lower sides are aligned.
    shift = {content.maxX + gap - edgeBounds.minX, content.minY - edgeBounds.minY};
  }

  const std::vector<std::uint64_t> savedSelection = document.selectedEntities;
  const std::uint32_t savedLayer = document.layers.currentLayerId();

  std::vector<std::uint32_t> createdLayers;
  const std::optional<std::uint32_t> visibleLayer =
      make2dOutputLayer(document, kMake2DVisibleLayer, createdLayers);
  std::optional<std::uint32_t> hiddenLayer;
  bool hiddenCreated = false;
  if (visibleLayer && options.includeHidden) {
    const std::size_t before = createdLayers.size();
    hiddenLayer = make2dOutputLayer(document, kMake2DHiddenLayer, createdLayers);
    // A grown list tells that the hidden layer is new; a layer already in the drawing keeps its
    // linetype and colour.
    hiddenCreated = createdLayers.size() != before;
  }
  if (!visibleLayer || (options.includeHidden && !hiddenLayer)) {
    deleteMake2DLayers(document, createdLayers);
    return failMake2D(error, "MAKE2D: could not allocate output layers.");
  }
  if (hiddenCreated) {
    document.layers.setLayerLinetype(*hiddenLayer, "Hidden");
    document.layers.setLayerColor(*hiddenLayer, kMake2DHiddenColor);
  }

  std::vector<std::uint64_t> created;
  bool refused = false;
  try {
    for (const Make2DSegment& segment : segments) {
      // Besides filtering, this keeps *hiddenLayer below from being read when no hidden layer was
      // requested.
      if (segment.hidden && !options.includeHidden) continue;
      EntityStyle style;
      style.color = 0xFFFFFF;
      style.layerId = static_cast<std::int32_t>(segment.hidden ? *hiddenLayer : *visibleLayer);
      style.flags = kStyleColorByLayer | kStyleLinetypeByLayer;
      style.linetypeScale = 1.0f;
      Vec2 start{segment.start.x + shift.x, segment.start.y + shift.y};
      Vec2 end{segment.end.x + shift.x, segment.end.y + shift.y};
      const std::uint64_t id = document.store.addLine(start, end, style);
      if (id == 0) {
        refused = true;
        break;
      }
      created.push_back(id);
      working.bounds.expand(start);
      working.bounds.expand(end);
      ++(segment.hidden ? working.hiddenEdges : working.visibleEdges);
    }
  } catch (const std::exception&) {
    refused = true;
  }
  // created is also empty when every piece is hidden and hidden lines were not requested.
  if (refused || created.empty()) {
    // The lines go before the layers they lie on.
    for (const std::uint64_t id : created)
      document.store.eraseEntity(id);
    deleteMake2DLayers(document, createdLayers);
    document.layers.setCurrentLayer(savedLayer);
    document.setEntitySelection(savedSelection);
    return failMake2D(error, kMake2DCommitFailed);
  }

  document.clearSelection();
  document.setEntitySelection(std::move(created));
  if (error) error->clear();
  if (report) *report = working;
  return true;
}

}  // namespace kv
