// Layer table lookups and edits; whole-table edits are built on a copy and moved in.
#include "core/layers/layer_table.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/layers/internal/fold_layer_name.h"

namespace kv {
namespace {

using layer_names::foldLayerName;

// Ids are handed out below this value; it is never an id.

}  // namespace

// Goes through appendRecord so that both maps know layer "0" from the start; currentId_ 0 and
// nextId_ 1 come from the member initialisers.
LayerTable::LayerTable() {
  appendRecord(LayerRecord{});
}

LayerTable::LayerTable(LayerTable&& other) noexcept
    : records_(std::move(other.records_)),
      indexById_(std::move(other.indexById_)),
      idByFoldedName_(std::move(other.idByFoldedName_)),
      currentId_(other.currentId_),
      nextId_(other.nextId_) {
  // A moved-from standard container is only promised to be valid, not empty, so clearing all three
  // keeps the source's maps in step with its records.
  other.records_.clear();
  other.indexById_.clear();
  other.idByFoldedName_.clear();
}

void LayerTable::reset() {
  *this = LayerTable();
}

// Leaves currentId_ and nextId_ alone, so a caller that has swapped the records must set both
// itself.
std::size_t LayerTable::rebuildIndex() {
  indexById_.clear();
  idByFoldedName_.clear();
  indexById_.reserve(records_.size());
  idByFoldedName_.reserve(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    indexById_.try_emplace(records_[i].id, i);
    idByFoldedName_.try_emplace(foldLayerName(records_[i].name), records_[i].id);
  }
  return records_.size();
}

// Takes only the records from prepared and checks them in a local table. Its maps and its current
// and next ids are ignored, so the records may have been edited freely through mutableRecords().
bool LayerTable::assignValidated(LayerTable&& prepared, std::uint32_t current) {
  // Validating a table against itself must not empty it when it is refused.
  if (&prepared == this) {
    LayerTable copy(*this);
    return assignValidated(std::move(copy), current);
  }
  LayerTable staged;
  staged.records_ = std::move(prepared.records_);
  // Emptied before the first check, so prepared ends up consumed on refusal as well as on success.
  prepared.records_.clear();
  prepared.indexById_.clear();
  prepared.idByFoldedName_.clear();

  if (staged.records_.empty()) return false;
  std::unordered_set<std::uint32_t> ids;
  std::unordered_set<std::string> names;
  ids.reserve(staged.records_.size());
  names.reserve(staged.records_.size());
  std::uint32_t largestId = 0;
  for (const LayerRecord& record : staged.records_) {
    if (record.name.empty()) return false;
    if (!ids.insert(record.id).second) return false;
    // Names are compared folded, so "Walls" and "WALLS" in one table are refused as duplicates.
    if (!names.insert(foldLayerName(record.name)).second) return false;
    largestId = std::max(largestId, record.id);
  }
  // With the largest id at kLayerIdSpaceEnd, the addition below would wrap nextId_ to 0, the id of
  // layer "0". One less is still accepted: nextId_ then equals kLayerIdSpaceEnd and further
  // additions are refused.
  if (!ids.contains(0) || !ids.contains(current) || largestId == kLayerIdSpaceEnd) return false;

  staged.rebuildIndex();
  staged.currentId_ = current;
  // Gaps are not filled: ids 0, 4 and 9 give 10 as the next id.
  staged.nextId_ = largestId + 1;
  *this = std::move(staged);
  return true;
}

// Treats the stored index as a hint: it must lie within the records and the record there must
// carry the id. After direct edits a lookup may therefore miss a present layer, but it never
// returns a different one.
const LayerRecord* LayerTable::findById(std::uint32_t id) const {
  const auto it = indexById_.find(id);
  if (it == indexById_.end() || it->second >= records_.size()) return nullptr;
  // Records edited directly since the last rebuild may have moved.
  const LayerRecord& record = records_[it->second];
  return record.id == id ? &record : nullptr;
}

// Casting const away is sound because this method runs on a non-const table. Callers may change
// properties freely, but a change of name must also update idByFoldedName_, as renameLayer does.
LayerRecord* LayerTable::findMutable(std::uint32_t id) {
  return const_cast<LayerRecord*>(std::as_const(*this).findById(id));
}

std::optional<LayerRecord> LayerTable::findCopy(std::uint32_t id) const {
  const LayerRecord* record = findById(id);
  if (!record) return std::nullopt;
  return *record;
}

// Answers from the map alone, without checking the record, so after direct edits it reflects the
// old names until the maps are rebuilt.
std::optional<std::uint32_t> LayerTable::findIdByName(std::string_view name) const {
  const auto it = idByFoldedName_.find(foldLayerName(name));
  if (it == idByFoldedName_.end()) return std::nullopt;
  return it->second;
}

const LayerRecord& LayerTable::currentLayer() const {
  if (const LayerRecord* record = findById(currentId_)) return *record;
  if (!records_.empty()) return records_.front();
  // Only a table whose records were moved away has none; it answers with the default layer.
  static const LayerRecord kDefaultLayer;
  return kDefaultLayer;
}

bool LayerTable::setCurrentLayer(std::uint32_t id) {
  const LayerRecord* record = findById(id);
  // Together with the refusals in setLayerOn and setLayerFrozen, this keeps the current layer
  // visible through later edits.
  if (!record || !record->isOn || record->isFrozen) return false;
  currentId_ = id;
  return true;
}

// Does not check for duplicates: the callers make sure that the id and the folded name are new.
// The folded name and the id are taken first because the record is moved from on the next step.
void LayerTable::appendRecord(LayerRecord record) {
  std::string folded = foldLayerName(record.name);
  const std::uint32_t id = record.id;
  records_.push_back(std::move(record));
  try {
    indexById_.try_emplace(id, records_.size() - 1);
    idByFoldedName_.try_emplace(std::move(folded), id);
  } catch (...) {
    // Out of memory: take the half-added layer out again so the maps match the records.
    records_.pop_back();
    indexById_.erase(id);
    throw;
  }
}

std::optional<std::uint32_t> LayerTable::ensureLayer(std::string name) {
  if (name.empty() || findIdByName(name) || nextId_ == kLayerIdSpaceEnd) return std::nullopt;
  LayerRecord record;
  record.id = nextId_;
  record.name = std::move(name);
  appendRecord(std::move(record));
  // Advanced only after the layer is in, so an exception from appendRecord does not use up an id.
  return nextId_++;
}

std::vector<std::uint32_t> LayerTable::addLayers(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::unordered_set<std::string> requested;
  requested.reserve(names.size());
  for (const std::string& name : names) {
    if (name.empty() || findIdByName(name)) return {};
    if (!requested.insert(foldLayerName(name)).second) return {};
  }
  // nextId_ never exceeds kLayerIdSpaceEnd, so the subtraction cannot wrap. With nextId_ at
  // 0xFFFFFFFD there is room for two names, which get 0xFFFFFFFD and 0xFFFFFFFE.
  if (names.size() > kLayerIdSpaceEnd - nextId_) return {};

  // Works on a copy because running out of memory halfway through the names must leave this table
  // unchanged.
  LayerTable staged(*this);
  std::vector<std::uint32_t> ids;
  ids.reserve(names.size());
  for (const std::string& name : names) {
    LayerRecord record;
    record.id = staged.nextId_++;
    record.name = name;
    ids.push_back(record.id);
    staged.appendRecord(std::move(record));
  }
  *this = std::move(staged);
  return ids;
}

bool LayerTable::renameLayer(std::uint32_t id, std::string name) {
  if (id == 0 || name.empty()) return false;
  LayerRecord* record = findMutable(id);
  if (!record || record->name == name) return false;
  std::string folded = foldLayerName(name);
  const auto owner = idByFoldedName_.find(folded);
  if (owner != idByFoldedName_.end() && owner->second != id) return false;
  // When only the case changes, the folded name already belongs to this id, so the map stays as it
  // is and only the record's spelling changes.
  if (owner == idByFoldedName_.end()) {
    // Enter the new name before dropping the old one, so running out of memory changes nothing.
    const std::string oldFolded = foldLayerName(record->name);
    idByFoldedName_.emplace(std::move(folded), id);
    // Looked up afresh, since the emplace above may rehash and invalidate earlier iterators. The
    // id comparison keeps an entry that belongs to another layer.
    const auto old = idByFoldedName_.find(oldFolded);
    if (old != idByFoldedName_.end() && old->second == id) idByFoldedName_.erase(old);
  }
  record->name = std::move(name);
  return true;
}

bool LayerTable::removeLayers(const std::vector<std::uint32_t>& ids) {
  if (ids.empty()) return false;
  for (const std::uint32_t id : ids) {
    if (id == 0 || id == currentId_ || !findById(id)) return false;
  }
  // The set absorbs repeated ids, so {3, 3} removes one layer.
  const std::unordered_set<std::uint32_t> doomed(ids.begin(), ids.end());
  std::vector<LayerRecord> kept;
  kept.reserve(records_.size());
  for (const LayerRecord& record : records_) {
    // Copied rather than moved, so that this table's records are still whole if an allocation
    // fails before the final move.
    if (!doomed.contains(record.id)) kept.push_back(record);
  }
  LayerTable staged;
  staged.records_ = std::move(kept);
  // Removal shifts the later records: dropping index 1 of four moves the last from 3 to 2, so the
  // stored indexes have to be built anew.
  staged.rebuildIndex();
  staged.currentId_ = currentId_;
  // Keeps the old next id, so a removed layer's id is not handed out again: after deleting id 5
  // with nextId_ at 6, the next layer gets 6.
  staged.nextId_ = nextId_;
  *this = std::move(staged);
  return true;
}

bool LayerTable::deleteLayer(std::uint32_t id) {
  return removeLayers({id});
}

bool LayerTable::deleteLayers(const std::vector<std::uint32_t>& ids) {
  return removeLayers(ids);
}

bool LayerTable::setLayerOn(std::uint32_t id, bool on) {
  LayerRecord* record = findMutable(id);
  if (!record || (!on && id == currentId_)) return false;
  record->isOn = on;
  return true;
}

bool LayerTable::setLayerFrozen(std::uint32_t id, bool frozen) {
  LayerRecord* record = findMutable(id);
  if (!record || (frozen && id == currentId_)) return false;
  record->isFrozen = frozen;
  return true;
}

bool LayerTable::setLayerLocked(std::uint32_t id, bool locked) {
  LayerRecord* record = findMutable(id);
  if (!record) return false;
  record->isLocked = locked;
  return true;
}

bool LayerTable::setLayerPlottable(std::uint32_t id, bool plottable) {
  LayerRecord* record = findMutable(id);
  if (!record) return false;
  record->isPlottable = plottable;
  return true;
}

bool LayerTable::setLayerColor(std::uint32_t id, std::uint32_t rgb) {
  LayerRecord* record = findMutable(id);
  if (!record) return false;
  record->color = rgb & 0xFFFFFFu;
  return true;
}

bool LayerTable::setLayerLinetype(std::uint32_t id, std::string linetype) {
  LayerRecord* record = findMutable(id);
  if (!record || linetype.empty()) return false;
  record->linetype = std::move(linetype);
  return true;
}

void LayerTable::carryLayerStates(LayerTable& destination) const {
  for (const LayerRecord& source : records_) {
    const std::optional<std::uint32_t> id = destination.findIdByName(source.name);
    if (!id) continue;
    LayerRecord* record = destination.findMutable(*id);
    if (!record) continue;
    LayerRecord& target = *record;
    // Judged by the destination's current layer as it is during the loop; the switch to another
    // current layer comes only afterwards.
    const bool isCurrent = *id == destination.currentId_;
    target.color = source.color & 0xFFFFFF;
    target.isOn = source.isOn || isCurrent;
    target.isFrozen = source.isFrozen && !isCurrent;
    target.isLocked = source.isLocked;
    target.isPlottable = source.isPlottable;
    if (!source.linetype.empty()) target.linetype = source.linetype;
  }
  // Without this return, currentLayer() would answer with its default layer and the destination
  // would switch to its own layer "0".
  if (records_.empty()) return;
  const LayerRecord& current = currentLayer();
  if (const std::optional<std::uint32_t> id = destination.findIdByName(current.name)) {
    // The result is ignored on purpose of the rule above: a refusal simply leaves the
    // destination's current layer in place. This runs after the loop, so it sees the visibility
    // just carried over.
    destination.setCurrentLayer(*id);
  }
}

}  // namespace kv
