// Promotion of an imported DWG drawing to native content: one selected source entity for an
// edit, or the whole drawing.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics/fail_with_reason.h"
#include "core/geometry/aabb2.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv {
namespace {

// A model-space leaf with a usable box and pick point.
bool isModelSpacePick(const DwgSemanticSelectionRef& ref) {
  // A box of zero size passes, as a point has one, while an inverted box or NaN bounds fail the
  // comparisons. A nonzero leaf id or key means the pick lies inside an INSERT, which this edit
  // cannot change.
  return ref.sourceId != 0 && ref.bounds.maxX >= ref.bounds.minX &&
         ref.bounds.maxY >= ref.bounds.minY && ref.leafId == 0 && ref.leafKey == 0 &&
         std::isfinite(ref.pickPoint.x) && std::isfinite(ref.pickPoint.y);
}

}  // namespace

bool Document::promoteSelectedDwgRoots(std::string* error, bool textOnly) {
  // With nothing selected there is nothing to promote, which suits a general edit but not one that
  // needs a text. No reason is stored in either case.
  if (selectedSemantic.empty()) return !textOnly;
  if (!semanticStore)
    return failWithReason(error, "Imported DWG semantic selection no longer has a source");
  if (selectedSemantic.size() != 1 || !selectedEntities.empty() || !selectedInstances.empty()) {
    return failWithReason(error,
                          "DWG selective edit currently requires one root LINE/POINT/TEXT; other "
                          "selections need a separate transaction");
  }
  const DwgSemanticSelectionRef ref = selectedSemantic.front();
  if (!isModelSpacePick(ref))
    return failWithReason(
        error, "DWG selective edit cannot change an INSERT, nested component or invalid pick");
  // The overlay maps a source id to its native entity, so promoting the same source twice would
  // leave two natives for one object.
  if (dwgEditOverlay.contains(ref.sourceId))
    return failWithReason(error, "DWG source is already promoted; select its native replacement");

  // All changes go to a copy that replaces this document at the end, so any refusal below leaves
  // the drawing and its selection as they were.
  Document copy(*this);
  const std::uint64_t id = semanticStore->materializeRootForEdit(copy.store, ref.sourceId, error);
  if (id == 0) return false;
  // Layer state can be asked only of a native entity, so the check has to follow materialization.
  // A refusal discards the new entity with the copy.
  if (!copy.isEntitySelectable(id) || !copy.isEntityEditable(id))
    return failWithReason(error, "DWG object has a locked, hidden or frozen layer");
  if (textOnly && copy.store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kText))
    return failWithReason(error, "Imported selection is not an editable model-space TEXT/MTEXT");
  copy.dwgEditOverlay.emplace(ref.sourceId, id);
  copy.setEntitySelection({id});
  copy.setInstanceSelection({});
  copy.selectedSemantic.clear();
  copy.dwgGpuScene.reset();
  *this = std::move(copy);
  return true;
}

// Without a semantic store the drawing is already native and the call succeeds at once, so
// repeating it is harmless.
bool Document::promoteDwgSemanticGraph(
    std::string* error,
    std::function<void(std::uint64_t, std::uint64_t, std::string_view)> progress) {
  if (!semanticStore) return true;
  const bool nativeEmpty =
      store.entityIndex.empty() && blocks.definitions().empty() && blocks.instances().empty();
  // The overlay is the record of which source each native edit replaces. Native content beside an
  // empty overlay cannot be matched to the graph, so it is refused rather than lost in the
  // rebuild.
  if (dwgEditOverlay.empty() && !nativeEmpty)
    return failWithReason(
        error, "DWG promotion refused: untracked native edits coexist with the semantic graph");

  Document rebuilt;
  std::vector<std::string> warnings;
  std::string message;
  if (!DwgSemanticStore::mapNativeEditsToSource(*semanticStore, *this, rebuilt, warnings, &message,
                                                std::move(progress))) {
    if (error != nullptr) *error = message.empty() ? "DWG edit promotion failed" : message;
    return false;
  }
  // Everything that can fail happens on the rebuilt drawing; what follows only moves.
  layers.carryLayerStates(rebuilt.layers);
  store = std::move(rebuilt.store);
  blocks = std::move(rebuilt.blocks);
  // carryLayerStates must run before this move, which overwrites the table it is called on.
  layers = std::move(rebuilt.layers);
  // The mapping above reads both the source graph and the overlay, so they can be dropped only
  // after it has succeeded.
  semanticStore.reset();
  dwgEditOverlay.clear();
  dwgGpuScene.reset();
  nativeGpuScene.reset();
  // The selection, the block edit stack and the edit scope refer to content that has just been
  // replaced, so none of them may survive the swap.
  clearSelection();
  blockEditStack.clear();
  editScopeRoot = 0;
  return true;
}

}  // namespace kv
