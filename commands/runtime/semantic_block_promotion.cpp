// BLOCKEDIT, XREFEDIT, XCLIP, EXPLODE and the imported-leaf pick on an imported drawing: the one
// selected imported object becomes the selected native block instance made from it.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "commands/runtime/immediate_commands.h"
#include "commands/selection/pick.h"
#include "core/diagnostics/fail_with_reason.h"
#include "document/document.h"
#include "dwg/dwg_semantic_primitive.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/staging/dwg_staged_entity.h"

namespace kv {
namespace {

// A drawing of huge INSERT arrays is searched for the selected cell this far and no farther.
constexpr std::uint64_t kMaxRootCellsSearched = std::uint64_t{1} << 22;

constexpr const char* kNotABlock = "selected imported DWG object is not a BLOCK/INSERT";

// The model-space INSERT cell that placed a selected leaf: its handle and the cell's position
// in the order the materialiser makes one top-level instance per cell.
struct RootInsertCell {
  std::string handle;
  std::uint64_t cellIndex = 0;
  std::uint64_t cellCount = 0;
};

std::optional<RootInsertCell> findRootInsertCell(const DwgSemanticStore& store,
                                                 const DwgSemanticSelectionRef& ref) {
  const std::uint64_t key = ref.leafKey != 0 ? ref.leafKey : ref.leafId;
  if (key == 0) return std::nullopt;
  const std::vector<DwgStagedEntity>& entities = store.staging().entities;
  std::uint64_t searched = 0;
  for (const DwgSemanticRoot& root : store.roots()) {
    if (root.entityIndex >= entities.size()) continue;
    const DwgStagedEntity& insert = entities[root.entityIndex];
    if (insert.type != static_cast<std::uint8_t>(DwgStagedType::Insert)) continue;
    if (!root.unbounded && ref.bounds.isValid() && !root.bounds.intersects(ref.bounds)) continue;
    const std::int64_t columns = std::max(insert.columns, 1);
    const std::int64_t rows = std::max(insert.rows, 1);
    for (std::int64_t r = 0; r < rows; ++r) {
      for (std::int64_t c = 0; c < columns; ++c) {
        if (++searched > kMaxRootCellsSearched) return std::nullopt;
        const auto column = static_cast<std::uint64_t>(c);
        const auto row = static_cast<std::uint64_t>(r);
        if (dwgInstanceKey(0, root.entityIndex, column, row) != key) continue;
        if (insert.handle.empty() || insert.columns < 1 || insert.rows < 1) return std::nullopt;
        const auto materialisedColumns = static_cast<std::uint64_t>(insert.columns);
        return RootInsertCell{insert.handle, row * materialisedColumns + column,
                              materialisedColumns * static_cast<std::uint64_t>(insert.rows)};
      }
    }
  }
  return std::nullopt;
}

// The top-level instance the materialiser made for the cell: the cell's place among the
// instances that carry the INSERT's handle, when exactly the INSERT's cells carry it.
std::uint64_t instanceOfCell(const BlockTree& blocks, const RootInsertCell& cell) {
  std::vector<std::uint64_t> made;
  for (const BlockInstance& instance : blocks.instances()) {
    if (instance.parentInstanceId == 0 && instance.handle == cell.handle) {
      made.push_back(instance.instanceId);
    }
  }
  return made.size() == cell.cellCount ? made[cell.cellIndex] : 0;
}

}  // namespace

bool Document::promoteSelectedSemanticBlock(std::string* error) {
  if (!semanticStore) return true;
  if (selectedSemantic.size() != 1) {
    return failWithReason(error, "exactly one imported DWG object must be selected");
  }
  const DwgSemanticSelectionRef ref = selectedSemantic.front();
  // Found before the promotion drops the semantic store: an outline block has nothing at the
  // centre of its bounds for the pick to find.
  const std::optional<RootInsertCell> cell = findRootInsertCell(*semanticStore, ref);
  Document before(*this);
  if (!promoteDwgSemanticGraph(error, {})) return false;

  const double tolerance = std::max(1.5 * ref.tolerance, 1e-9);
  const std::optional<PickHit> hit = pickNearest(*this, ref.pickPoint, tolerance, false);
  std::uint64_t instance = hit && hit->isInstance() ? hit->instanceId : 0;
  if (instance == 0 && cell) instance = instanceOfCell(blocks, *cell);
  if (instance == 0) {
    // A refusal leaves the drawing as the user had it, imported and unpromoted.
    *this = std::move(before);
    return failWithReason(error, kNotABlock);
  }
  clearSelection();
  setInstanceSelection({instance});
  return true;
}

ImmediateReply promoteImportedBlockFor(CommandRuntime& runtime, const std::string& command) {
  Document& drawing = *runtime.document;
  if (!drawing.semanticStore || drawing.selectedSemantic.empty()) return std::nullopt;
  std::string error;
  if (drawing.promoteSelectedSemanticBlock(&error)) return std::nullopt;
  return CommandReply::failure(command + ": " + error);
}

}  // namespace kv
