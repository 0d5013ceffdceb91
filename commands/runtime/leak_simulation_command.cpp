// LEAKSIM: walls gathered from the selection or the whole drawing, the pathway screen from the
// source point, and its cells, exits and labels drawn on a layer of their own. The typed form
// LEAKSIM X Y [cell] [iterations] and the interactive command both end here.
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/runtime/command_input.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/creation_rollback.h"
#include "commands/runtime/leak_simulation_defaults.h"
#include "commands/runtime/number_text.h"
#include "compute/leak/pathway_screening.h"
#include "compute/leak/wall_collection.h"
#include "core/layers/layer_table.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {
namespace {

constexpr std::uint32_t kMaxLeakLayerNumber = 9999;
constexpr std::uint32_t kLeakCellColor = 0x00CFEA;
constexpr std::uint32_t kLeakExitColor = 0xE85936;
// Colour given explicitly, linetype by layer.
constexpr std::uint16_t kLeakStyleFlags = kStyleLinetypeByLayer;
// A cell's square is a little smaller than the cell, so neighbours stay apart.
constexpr double kLeakCellHalfSide = 0.48;
constexpr double kLeakLabelHeightCells = 1.6;
constexpr double kLeakLabelLineSpacing = 1.2;

// Puts the drawing's selection back when the walls were taken from another one.
class SelectionSwap {
 public:
  SelectionSwap(Document& document, std::vector<std::uint64_t> entities,
                std::vector<std::uint64_t> instances, std::vector<DwgSemanticSelectionRef> leaves)
      : document_(document),
        entities_(std::exchange(document.selectedEntities, std::move(entities))),
        instances_(std::exchange(document.selectedInstances, std::move(instances))),
        leaves_(std::exchange(document.selectedSemantic, std::move(leaves))) {}
  ~SelectionSwap() {
    document_.selectedEntities = std::move(entities_);
    document_.selectedInstances = std::move(instances_);
    document_.selectedSemantic = std::move(leaves_);
  }
  SelectionSwap(const SelectionSwap&) = delete;
  SelectionSwap& operator=(const SelectionSwap&) = delete;

 private:
  Document& document_;
  std::vector<std::uint64_t> entities_;
  std::vector<std::uint64_t> instances_;
  std::vector<DwgSemanticSelectionRef> leaves_;
};

// An imported DWG drawing made native on the gatherer's copy.
bool materializeLeakWalls(Document& copy, std::string* message) {
  try {
    return copy.promoteDwgSemanticGraph(message, {});
  } catch (const std::exception& thrown) {
    if (message) *message = thrown.what();
    return false;
  }
}

EntityStyle leakStyle(const Document& document, std::uint32_t layerId, std::uint32_t color) {
  EntityStyle style;
  style.color = color;
  style.flags = kLeakStyleFlags;
  style.layerId = static_cast<std::int32_t>(layerId);
  const double scale = document.ltScale;
  style.linetypeScale = std::isfinite(scale) && scale > 1e-12 ? static_cast<float>(scale) : 1.0f;
  return style;
}

// The first free "VQM_LEAKSIM_<n>" made as a new layer.
std::optional<std::uint32_t> allocateLeakLayer(LayerTable& layers) {
  for (std::uint32_t n = 1; n <= kMaxLeakLayerNumber; ++n) {
    std::string name = std::string(vqm_leak::kLeakOutputLayerPrefix) + std::to_string(n);
    if (layers.findIdByName(name)) continue;
    if (const std::optional<std::uint32_t> id = layers.ensureLayer(std::move(name))) return id;
  }
  return std::nullopt;
}

// Cells as surfaces, then each exit's point and label; ids go to created as they are made.
void drawLeakResult(Document& document, const vqm_leak::PathwayResult& result,
                    std::uint32_t layerId, std::vector<std::uint64_t>& created) {
  const double cell = result.cellSize;
  const double h = kLeakCellHalfSide * cell;
  const EntityStyle cellStyle = leakStyle(document, layerId, kLeakCellColor);
  SurfaceMaterial material;
  material.kind = kMaterialSolidFill;
  material.color = kLeakCellColor;
  material.params[0] = kLeakCellHalfSide;
  for (const vqm_leak::PathwayCell& c : result.cells) {
    const std::vector<std::vector<Vec2>> square = {
        {{c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}}};
    created.push_back(document.store.addSurface(square, cellStyle, material));
  }
  const EntityStyle exitStyle = leakStyle(document, layerId, kLeakExitColor);
  for (const Vec2& exit : result.exits) {
    Vec2 point = exit;
    created.push_back(document.store.addPoint(point, exitStyle));
    Vec2 label{exit.x + cell, exit.y + cell};
    created.push_back(document.store.addText(label, "POSSIBLE LEAK", kLeakLabelHeightCells * cell,
                                             0.0, exitStyle, "", 0, 0.0, kLeakLabelLineSpacing));
  }
}

std::string leakReport(const vqm_leak::WallCollection& walls, const vqm_leak::PathwayResult& result,
                       std::uint32_t layerId) {
  return "LEAKSIM preliminary 2D pathway screen: " + std::to_string(result.exits.size()) +
         " potential exit(s), exterior fraction=" + fixedNumberText(result.exteriorFraction, 3) +
         ", closed boundaries=" + std::to_string(result.closedBoundaries) +
         ", open/branched edges=" + std::to_string(result.openEdges) +
         ", BLOCK leaves=" + std::to_string(walls.blockLeaves) +
         ", XREF placements=" + std::to_string(walls.xrefPlacements) +
         ". No pressure/elevation/waterproofing model. Layer #" + std::to_string(layerId);
}

}  // namespace

std::optional<CommandReply> CommandRuntime::runTypedLeakSimulation(
    const std::vector<std::string>& tokens) {
  if (tokens.size() < 2) return std::nullopt;
  if (tokens.size() == 2 || tokens.size() > 5) {
    return CommandReply::failure(
        "LEAKSIM [X Y [cell mm] [iterations]] or LEAKSIM for interactive selection");
  }
  const std::optional<double> x = parseFiniteDouble(tokens[1]);
  const std::optional<double> y = parseFiniteDouble(tokens[2]);
  const std::optional<double> cell =
      tokens.size() > 3 ? parseFiniteDouble(tokens[3]) : std::optional(kDefaultLeakCellSize);
  const std::optional<double> iterations =
      tokens.size() > 4 ? parseFiniteDouble(tokens[4]) : std::optional(kDefaultLeakIterations);
  if (!x || !y || !cell || !iterations || std::floor(*iterations) != *iterations ||
      *iterations < 1.0 || *iterations > vqm_leak::kMaxPathwayIterations) {
    return CommandReply::failure(
        "LEAKSIM expects X Y [positive cell] [integer iterations 1..2000]");
  }
  return runLeakSimulation({*x, *y}, *cell, static_cast<int>(*iterations), false);
}

CommandReply CommandRuntime::runLeakSimulation(Vec2 source, double cellSize, int iterations,
                                               bool allWalls) {
  if (!std::isfinite(source.x) || !std::isfinite(source.y) || !std::isfinite(cellSize) ||
      !(cellSize > 0.0) || iterations < 1 ||
      iterations > static_cast<int>(vqm_leak::kMaxPathwayIterations)) {
    return CommandReply::failure("LEAKSIM: invalid source, cell size or iterations");
  }
  Document& drawing = *document;
  const bool interactive = commandActive != 0 && activeName == "LEAKSIM";

  // The gatherer only reads the drawing and makes imported geometry native on a copy of its
  // own, so the walls' selection is lent to the drawing for the call instead of copying it.
  vqm_leak::WallCollection walls;
  {
    std::optional<SelectionSwap> lent;
    if (allWalls) {
      lent.emplace(drawing, std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{},
                   std::vector<DwgSemanticSelectionRef>{});
    } else if (interactive) {
      lent.emplace(drawing, selectedEntityIds, selectedBlockIds, selectedLeaves);
    }
    walls =
        vqm_leak::collectWalls(drawing, vqm_leak::kDefaultWallSegmentLimit, materializeLeakWalls);
  }
  if (!walls.message.empty()) return CommandReply::failure(walls.message);
  const vqm_leak::PathwayResult result = vqm_leak::simulatePathways(
      walls.segments, source, cellSize, static_cast<std::uint64_t>(iterations));
  if (!result.ok) return CommandReply::failure("LEAKSIM: " + result.message);

  const LayerTable savedLayers = drawing.layers;
  const std::optional<std::uint32_t> layerId = allocateLeakLayer(drawing.layers);
  if (!layerId)
    return CommandReply::failure("LEAKSIM: unable to allocate independent visualization layer");
  std::vector<std::uint64_t> created;
  const std::vector<std::uint64_t> noInstances;
  const CreationRollback rollback(*this, created, noInstances);
  try {
    drawLeakResult(drawing, result, *layerId, created);
  } catch (const std::exception& thrown) {
    // A store limit part way: nothing of this run may stay behind a refusal.
    rollback.rollback();
    drawing.layers = savedLayers;
    return CommandReply::failure(std::string("LEAKSIM: ") + thrown.what());
  }
  drawing.clearSelection();

  std::string report = leakReport(walls, result, *layerId);
  if (interactive) return finishCommand(std::move(report), true);
  lastName = "LEAKSIM";
  CommandReply reply;
  reply.changed = true;
  reply.message = std::move(report);
  return reply;
}

}  // namespace kv
