// The window's own edit actions on the active drawing: DELETE, COPY, PASTE (with the last AREA
// placed as a text label) and Select All, and the selection queries the gumball shares.
#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "commands/runtime/block_edit_inverse.h"
#include "commands/selection/selection_bounds.h"
#include "core/store/surface_material.h"

namespace kv::ui {
namespace {

// The label's buffer holds 96 UTF-16 units with its terminator.
constexpr std::size_t kMaxAreaLabelUnits = 95;
// Turns the stored area into the unit of the label: 2500000 square millimetres become 2.500 m².
constexpr double kSquareMillimetresPerSquareMetre = 1e6;
// Handed to addText when the area label is placed.
constexpr double kPastedTextLineSpacing = 1.2;

// "%.3f m²" of the area in square metres; empty when it does not fit the label.
std::string areaLabelText(double squareMillimetres) {
  // One unit more than the longest label. std::to_chars writes no terminator, so the end pointer
  // it returns is what bounds the text.
  char digits[kMaxAreaLabelUnits + 1];
  // Rounds to three decimals and ignores the locale, so the decimal sign is a point on every
  // system: 12345678 is divided to 12.345678 and written as 12.346.
  const auto [end, failure] = std::to_chars(digits, digits + sizeof digits,
                                            squareMillimetres / kSquareMillimetresPerSquareMetre,
                                            std::chars_format::fixed, 3);
  // The number was too long for the buffer. The empty string tells pasteClipboard that no label
  // can be placed.
  if (failure != std::errc{}) return {};
  std::string label(digits, end);
  // " m²" is three UTF-16 units.
  if (label.size() + 3 > kMaxAreaLabelUnits) return {};
  return label + " m\u00B2";
}

// The selectable test without the not-shown-alone flag, which every component of a block carries
// and which keeps it out of a selection only while its block is not open for editing.
bool componentSelectable(const Document& document, std::uint64_t id) {
  // A hidden wipeout has a style and layer like other entities, so it has to be ruled out by its
  // material kind. Having no material at all is fine.
  const SurfaceMaterial* material = document.store.surfaceHatch(id);
  if (material != nullptr && material->kind == kMaterialHiddenWipeout) return false;
  // An id without a style has no layer to check and counts as not selectable, and so does a style
  // whose layer no longer exists.
  const EntityStyle* style = document.store.entityStyle(id);
  if (style == nullptr) return false;
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(style->layerId));
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return false;
  // With isolation off the list is not consulted. With it on, only the listed entities can be
  // selected.
  return document.isolationActive == 0 ||
         std::find(document.isolatedEntities.begin(), document.isolatedEntities.end(), id) !=
             document.isolatedEntities.end();
}

// Shared by delete, copy, paste and Select All so their status lines read alike, for example
// "Deleted 3 logical object(s)".
std::string countText(const char* verb, std::size_t count) {
  return std::string(verb) + " " + std::to_string(count) + " logical object(s)";
}

}  // namespace

// The kv:: prefix is needed: without it the name would find this member and not the free function.
std::optional<Aabb2> AppWindow::selectionBounds() {
  return kv::selectionBounds(document);
}

// All or nothing: one entity that cannot be edited, or one instance that is missing or locked,
// blocks the move of the whole selection. An empty selection gives false, so callers need no
// separate test for it.
bool AppWindow::canMoveSelection() const {
  if (document.selectedEntities.empty() && document.selectedInstances.empty()) return false;
  for (const std::uint64_t id : document.selectedEntities)
    if (!document.isEntityEditable(id)) return false;
  for (const std::uint64_t id : document.selectedInstances)
    if (!document.blocks.findInstance(id) || document.blocks.isInstanceLocked(id)) return false;
  return true;
}

// Deletes what it can and skips the rest. Entities that are gone or not editable are passed over
// without a message, and only the successful removals are counted.
void AppWindow::deleteSelection() {
  // Both lists are copied so the loops do not depend on the live selection while objects are being
  // removed.
  const std::vector<std::uint64_t> entities = document.selectedEntities;
  const std::vector<std::uint64_t> instances = document.selectedInstances;
  std::size_t deleted = 0;
  for (const std::uint64_t id : entities) {
    if (!document.store.containsEntity(id) || !document.isEntityEditable(id)) continue;
    // A component of the block edited in place leaves its definition first, and stays in the
    // store while another definition still shows it.
    if (document.eraseInBlockEdit(id)) ++deleted;
  }
  for (const std::uint64_t id : instances)
    if (document.blocks.removeInstance(id)) ++deleted;
  // Clears everything, so objects that were skipped also lose their selection.
  document.clearSelection();
  statusText = countText("Deleted", deleted);
  // A deletion that removed nothing leaves no entry in the journal.
  if (deleted > 0) journalCommand("DELETE selection");
  // The highlighted object may be one of those just deleted.
  hoverHighlight = false;
  renderer.invalidateScene();
  invalidate();
}

// The clipboard records ids and the tab they came from, not geometry. A later paste therefore
// duplicates the originals as they are at that moment, and skips those deleted in between.
void AppWindow::copySelection() {
  // Selected objects of an imported DWG must first become ordinary entities and instances, because
  // the clipboard can hold only those ids. If that fails, the function returns before the
  // clipboard is touched and the earlier copy survives.
  if (!document.selectedSemantic.empty()) {
    std::string reason;
    if (!document.promoteSelectedDwgRoots(&reason, false)) {
      statusText = "COPY: imported DWG object promotion failed: " + reason;
      invalidate();
      return;
    }
    renderer.invalidateScene();
    draftingAids.invalidate();
  }
  // Emptied only after promotion has succeeded. From here on an empty selection also replaces the
  // old contents, and the status reports 0 objects.
  editState.objectClipboard.entityIds.clear();
  editState.objectClipboard.instanceIds.clear();
  for (const std::uint64_t id : document.selectedEntities)
    if (document.store.containsEntity(id)) editState.objectClipboard.entityIds.push_back(id);
  for (const std::uint64_t id : document.selectedInstances)
    if (document.blocks.findInstance(id)) editState.objectClipboard.instanceIds.push_back(id);
  const DocumentTab* tab = sessions.findTab();
  // 0 stands for no tab; pasteClipboard uses the same substitute when it compares.
  editState.objectClipboard.tabId = tab ? tab->id : 0;
  statusText = countText("Copied", editState.objectClipboard.entityIds.size() +
                                       editState.objectClipboard.instanceIds.size());
  invalidate();
}

// A measured area waiting in lastArea takes precedence over the object clipboard, which is used
// only when there is none. The area branch returns on each path, so one PASTE never does both.
void AppWindow::pasteClipboard() {
  if (document.lastArea) {
    const std::string label = areaLabelText(*document.lastArea);
    // An empty label skips the style lookup and shares the error path below with a text for which
    // no style was found.
    const auto styled =
        label.empty() ? std::nullopt : resolveTextStyleForContent(label, document.textFont);
    if (!styled) {
      statusText = "Invalid area label text";
      invalidate();
      return;
    }
    try {
      Vec2 at = cursorDrawingPoint;
      const std::uint64_t id = document.store.addText(at, styled->first, document.textHeight, 0.0,
                                                      document.defaultEntityStyle(), styled->second,
                                                      0, 0.0, kPastedTextLineSpacing);
      // Selects the new label alone, so it can be moved straight after placing.
      document.clearSelection();
      document.setEntitySelection({id});
    } catch (const std::exception& e) {
      statusText = e.what();
      invalidate();
      return;
    }
    // Forgotten only once the label is placed. The next PASTE then reaches the copied objects,
    // while a failed attempt keeps the area.
    document.lastArea.reset();
    statusText = "Area text placed: " + label;
    journalCommand("PASTE area text");
    renderer.invalidateScene();
    invalidate();
    return;
  }
  if (editState.objectClipboard.entityIds.empty() &&
      editState.objectClipboard.instanceIds.empty()) {
    statusText = "Clipboard is empty";
    invalidate();
    return;
  }
  const DocumentTab* tab = sessions.findTab();
  // The ids mean something only in the document they were copied from. In another tab the same
  // number could name an unrelated object.
  if ((tab ? tab->id : 0) != editState.objectClipboard.tabId) {
    statusText = "Copied CAD objects belong to a different document tab";
    invalidate();
    return;
  }
  std::vector<std::uint64_t> entityCopies;
  std::vector<std::uint64_t> instanceCopies;
  // A store or block-tree error part way leaves nothing of the paste behind.
  const BlockTree blocksBefore = document.blocks;
  try {
    for (const std::uint64_t id : editState.objectClipboard.entityIds) {
      if (!document.store.containsEntity(id)) continue;
      // Asked of the original before duplicating, because the new copy is not yet part of any
      // definition.
      const bool component = blockEditComponentOf(document, id).has_value();
      const std::uint64_t copy = document.store.duplicateTransformed(id, Matrix3{});
      if (copy == 0) continue;
      // Recorded before the attach step, which may throw; otherwise the handler below would not
      // know of this copy and it would stay in the store.
      entityCopies.push_back(copy);
      // A component's copy joins the definition edited in place, beside its original.
      if (component && !document.attachToBlockEdit(copy))
        throw std::runtime_error("Pasted component could not join the edited block");
    }
    for (const std::uint64_t id : editState.objectClipboard.instanceIds) {
      if (!document.blocks.findInstance(id)) continue;
      const std::uint64_t copy = document.blocks.copyInstanceTransformed(id, 0, AffineFunction2D{});
      if (copy != 0) instanceCopies.push_back(copy);
    }
  } catch (const std::exception& e) {
    // The two halves are undone differently: entity copies are erased one by one, while restoring
    // the saved tree removes the instance copies and the components attached so far. The selection
    // has not been changed yet, so it survives a failed paste.
    for (const std::uint64_t id : entityCopies)
      document.store.eraseEntity(id);
    document.blocks = blocksBefore;
    statusText = e.what();
    invalidate();
    return;
  }
  // Must be counted before the vectors are moved into the selection below, after which their sizes
  // can no longer be relied on.
  const std::size_t pasted = entityCopies.size() + instanceCopies.size();
  document.clearSelection();
  document.setEntitySelection(std::move(entityCopies));
  document.setInstanceSelection(std::move(instanceCopies));
  statusText = countText("Pasted", pasted);
  if (pasted > 0) journalCommand("PASTE");
  renderer.invalidateScene();
  invalidate();
}

// What counts as everything depends on block editing: with a block open it is that block's
// components and the instances directly inside it, otherwise the drawing's entities and its
// top-level instances.
void AppWindow::selectAll() {
  // Imported DWG content is promoted first so that the loops below, which walk the store and the
  // block tree, can find it. On failure the current selection is kept.
  if (document.semanticStore) {
    std::string reason;
    if (!document.promoteDwgSemanticGraph(&reason, {})) {
      statusText = "Select All: imported DWG promotion failed: " + reason;
      invalidate();
      return;
    }
    renderer.invalidateScene();
    draftingAids.invalidate();
  }
  document.clearSelection();
  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> instances;
  // 0 means that no block is open for editing.
  const std::uint64_t edited = document.activeBlockEditInstance();
  // Used for nested and top-level instances alike; the parent test stays with each loop.
  const auto selectableInstance = [this](const BlockInstance& instance) {
    return !document.blocks.isInstanceLocked(instance.instanceId) &&
           document.isInstanceSelectable(instance.instanceId);
  };
  if (edited != 0) {
    const BlockInstance* instance = document.blocks.findInstance(edited);
    const BlockDefinition* definition =
        instance ? document.blocks.findDefinition(instance->definitionId) : nullptr;
    // If the instance or its definition cannot be found, no components are added, but the child
    // instances are still looked at.
    if (definition != nullptr)
      for (const BlockComponent& component : definition->components)
        if (component.kind == kBlockComponentEntity && component.entityId != 0 &&
            componentSelectable(document, component.entityId))
          entities.push_back(component.entityId);
    for (const BlockInstance& child : document.blocks.instances())
      if (child.parentInstanceId == edited && selectableInstance(child))
        instances.push_back(child.instanceId);
  } else {
    // The document's own test applies here, including the not-shown-alone flag, so parts of blocks
    // are not picked one by one.
    for (const std::uint64_t id : document.store.entityIds())
      if (document.isEntitySelectable(id)) entities.push_back(id);
    for (const BlockInstance& instance : document.blocks.instances())
      if (instance.parentInstanceId == 0 && selectableInstance(instance))
        instances.push_back(instance.instanceId);
  }
  // Taken before the moves, for the same reason as in pasteClipboard.
  const std::size_t selected = entities.size() + instances.size();
  document.setEntitySelection(std::move(entities));
  document.setInstanceSelection(std::move(instances));
  statusText = countText("Selected", selected);
  renderer.invalidateScene();
  invalidate();
}

}  // namespace kv::ui
