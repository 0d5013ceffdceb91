// The document operations behind MIRROR, MATCHPROPERTIES and the other commands that edit a
// selection in place: the editability tests, the transform of a selection and the copy of one
// entity's properties onto another.
#include <optional>
#include <vector>

#include "commands/runtime/block_edit_inverse.h"
#include "core/store/entity_records.h"
#include "document/document.h"
#include "text/hatch/hatch_edits.h"

namespace kv {

// One uneditable entity refuses the whole list; an empty list passes.
bool Document::allEntitiesEditable(const std::vector<std::uint64_t>& entityIds) const {
  for (const std::uint64_t id : entityIds) {
    if (!isEntityEditable(id)) return false;
  }
  return true;
}

// An id with no instance behind it counts as locked, so a stale id refuses the list. An empty list
// passes.
bool Document::allInstancesUnlocked(const std::vector<std::uint64_t>& instanceIds) const {
  for (const std::uint64_t id : instanceIds) {
    if (!blocks.findInstance(id) || blocks.isInstanceLocked(id)) return false;
  }
  return true;
}

// Entity ids the store does not hold are passed over rather than refused. Locks are not looked at
// here; the two tests above answer that question.
void Document::transformSelection(const std::vector<std::uint64_t>& entityIds,
                                  const std::vector<std::uint64_t>& instanceIds,
                                  const Matrix3& matrix) {
  // Worked out once for the whole selection. Without a value, entities take the plain matrix.
  const std::optional<Matrix3> inDefinition = blockEditSpaceMatrix(*this, matrix);
  for (const std::uint64_t id : entityIds) {
    if (!store.containsEntity(id)) continue;
    // A component of the block being edited needs the matrix converted for its definition; an
    // ordinary entity in the same selection takes the matrix as given.
    const bool component = inDefinition && blockEditComponentOf(*this, id).has_value();
    store.transformEntity(id, component ? *inDefinition : matrix);
  }
  const AffineFunction2D map = AffineFunction2D::fromMatrix3(matrix);
  for (const std::uint64_t id : instanceIds)
    blocks.transformInstance(id, map);
  // Comes after the transforms because the definition's bounds have to be taken from the
  // components where they now lie.
  if (const std::uint64_t edited = activeBlockEditInstance(); edited != 0) {
    if (const BlockInstance* instance = blocks.findInstance(edited)) {
      blocks.refreshDefinitionBounds(instance->definitionId, *this);
    }
  }
}

// Refusals up to the first write leave the target untouched; a write that fails later is undone
// from oldText and oldStyle.
bool Document::matchProperties(std::uint64_t sourceId, std::uint64_t targetId) {
  if (!store.containsEntity(sourceId) || !store.containsEntity(targetId)) return false;
  const EntityStyle oldStyle = store.entityStyleOrDefault(targetId);
  EntityStyle style = store.entityStyleOrDefault(sourceId);
  // What the target is, not how it looks: its lock, its being a block component, and its
  // belonging to the generated shadow surfaces stay its own.
  constexpr std::uint16_t kOwnFlags = kStyleNotEditable | kStyleNotShownAlone;
  // With a locked source and an unlocked target, the first mask drops the source's
  // kStyleNotEditable bit and the second adds nothing, so the target stays unlocked. A locked
  // target likewise stays locked.
  style.flags =
      static_cast<std::uint16_t>((style.flags & ~kOwnFlags) | (oldStyle.flags & kOwnFlags));
  style.generatedOutput = oldStyle.generatedOutput;

  std::optional<SurfaceMaterial> oldHatch;
  std::optional<SurfaceMaterial> newHatch;
  if (store.isKind(sourceId, EntityKind::kSurface) &&
      store.isKind(targetId, EntityKind::kSurface)) {
    oldHatch = store.findSurfaceHatch(targetId);
    const std::optional<SurfaceMaterial> sourceHatch = store.findSurfaceHatch(sourceId);
    if (!oldHatch || !sourceHatch) return false;
    // With any other source material newHatch stays empty: the style is still copied and the
    // target keeps its own hatch.
    if (sourceHatch->kind == kMaterialPatternHatch) {
      newHatch = hatchMatched(*oldHatch, *sourceHatch);
      // Still ahead of the first write, so a hatch that cannot be matched needs no undo.
      if (!newHatch) return false;
    }
  }

  const bool texts =
      store.isKind(sourceId, EntityKind::kText) && store.isKind(targetId, EntityKind::kText);
  std::optional<TextRecord> oldText;
  if (texts) {
    const std::optional<TextRecord> sourceText = store.findText(sourceId);
    oldText = store.findText(targetId);
    if (!sourceText || !oldText) return false;
    // Refers to the store's own record, so the assignments below take effect at once; oldText had
    // to be copied before them. Fields not assigned here keep the target's values.
    TextRecord& target = store.texts[store.entityIndex.at(targetId).index];
    target.height = sourceText->height;
    target.rotation = sourceText->rotation;
    target.font = sourceText->font;
    target.lineSpacing = sourceText->lineSpacing;
    // A width that is not positive on either side leaves the target's alone: source 0 and target
    // 40 keeps 40, source 25 and target 40 gives 25.
    if (sourceText->boxWidth > 0.0 && target.boxWidth > 0.0) target.boxWidth = sourceText->boxWidth;
    store.noteEntityChanged(targetId);
  }
  // Does nothing unless both entities are texts, because oldText is filled in that case alone.
  const auto restoreText = [&] {
    if (oldText) store.texts[store.entityIndex.at(targetId).index] = *oldText;
  };
  // Writing the style also moves the store's revision, so the text change above is seen.
  if (!store.setEntityStyle(targetId, style)) {
    restoreText();
    return false;
  }
  // By now the new style is already written, so a refused hatch has to put the old style back as
  // well.
  if (newHatch && !store.setSurfaceHatch(targetId, *newHatch)) {
    restoreText();
    store.setEntityStyle(targetId, oldStyle);
    return false;
  }
  return true;
}

// Returns how many objects really changed; one already in the wanted state is not counted.
std::size_t Document::setLocked(const std::vector<std::uint64_t>& entityIds,
                                const std::vector<std::uint64_t>& instanceIds, bool locked) {
  const std::uint8_t flag = locked ? 1 : 0;
  std::size_t changed = 0;
  for (const std::uint64_t id : instanceIds) {
    BlockInstance* instance = blocks.findInstance(id);
    if (!instance || instance->locked == flag) continue;
    instance->locked = flag;
    blocks.bumpRevision();
    ++changed;
  }
  for (const std::uint64_t id : entityIds) {
    // A component of the edited block keeps its lock in its BlockComponent, not in its style
    // flags, so it must not reach the style branch below.
    if (const std::optional<std::uint64_t> componentId = blockEditComponentOf(*this, id)) {
      BlockComponent* component = blocks.findComponent(*componentId);
      if (!component || component->locked == flag) continue;
      component->locked = flag;
      blocks.bumpRevision();
      ++changed;
      continue;
    }
    if (!store.containsEntity(id)) continue;
    EntityStyle style = store.entityStyleOrDefault(id);
    const auto flags = static_cast<std::uint16_t>(locked ? (style.flags | kStyleNotEditable)
                                                         : (style.flags & ~kStyleNotEditable));
    // Skips the style write when the bit already stands as wanted, which also keeps the count
    // right.
    if (flags == style.flags) continue;
    style.flags = flags;
    if (store.setEntityStyle(id, style)) ++changed;
  }
  return changed;
}

// Climbs the parent links from instanceId, which counts as its own match. With instance 7 placed
// in 3 and 3 at top level, candidates 7 and 3 give true and 5 gives false.
bool Document::isInstanceOrAncestor(std::uint64_t instanceId, std::uint64_t candidate) const {
  constexpr int kMaxLevels = 256;
  // Zero marks the end of a parent chain, so it cannot name an ancestor.
  if (candidate == 0) return false;
  std::uint64_t current = instanceId;
  // The level limit ends the climb even if parent links were to form a loop.
  for (int level = 0; current != 0 && level <= kMaxLevels; ++level) {
    if (current == candidate) return true;
    const BlockInstance* instance = blocks.findInstance(current);
    if (!instance) return false;
    current = instance->parentInstanceId;
  }
  return false;
}

}  // namespace kv
