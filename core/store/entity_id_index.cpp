#include "core/store/entity_id_index.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace kv {

EntityIdIndex::const_iterator::const_iterator(const EntityIdIndex* owner, std::size_t slot,
                                              SpareIterator spare)
    : owner_(owner), slot_(slot), spare_(spare) {
  settle();
}

void EntityIdIndex::const_iterator::settle() {
  const std::size_t slotCount = owner_->slots_.size();
  if (slot_ < slotCount) {
    const std::vector<std::uint64_t>& bits = owner_->liveBits_;
    std::size_t word = slot_ >> 6;
    std::uint64_t live = bits[word] & (~std::uint64_t{0} << (slot_ & 63));
    while (live == 0 && ++word < bits.size())
      live = bits[word];
    if (live != 0) {
      slot_ = word * 64 + static_cast<std::size_t>(std::countr_zero(live));
      current_ = {slot_, owner_->slots_[slot_]};
      return;
    }
    slot_ = slotCount;
  }
  if (spare_ != owner_->spare_.end()) current_ = *spare_;
}

EntityIdIndex::const_iterator& EntityIdIndex::const_iterator::operator++() {
  if (slot_ < owner_->slots_.size()) {
    ++slot_;
  } else {
    ++spare_;
  }
  settle();
  return *this;
}

const EntityRef* EntityIdIndex::lookUp(std::uint64_t id) const {
  // The map holds no id below the list's end.
  if (inList(id)) return liveInList(id) ? &slots_[id] : nullptr;
  const auto found = spare_.find(id);
  return found == spare_.end() ? nullptr : &found->second;
}

EntityIdIndex::const_iterator EntityIdIndex::find(std::uint64_t id) const {
  if (inList(id)) return liveInList(id) ? const_iterator(this, id, spare_.begin()) : end();
  const auto found = spare_.find(id);
  return found == spare_.end() ? end() : const_iterator(this, slots_.size(), found);
}

EntityIdIndex::const_iterator EntityIdIndex::begin() const {
  return const_iterator(this, 0, spare_.begin());
}

EntityIdIndex::const_iterator EntityIdIndex::end() const {
  return const_iterator(this, slots_.size(), spare_.end());
}

const EntityRef& EntityIdIndex::at(std::uint64_t id) const {
  if (const EntityRef* ref = lookUp(id)) return *ref;
  throw std::out_of_range("entity id not in the index");
}

EntityRef& EntityIdIndex::operator[](std::uint64_t id) {
  if (const EntityRef* ref = lookUp(id)) return const_cast<EntityRef&>(*ref);
  return add(id);
}

bool EntityIdIndex::emplace(std::uint64_t id, EntityRef ref) {
  if (lookUp(id) != nullptr) return false;
  add(id) = ref;
  return true;
}

std::size_t EntityIdIndex::erase(std::uint64_t id) {
  if (!inList(id)) return spare_.erase(id);
  if (!liveInList(id)) return 0;
  liveBits_[id >> 6] &= ~(std::uint64_t{1} << (id & 63));
  --listLive_;
  return 1;
}

void EntityIdIndex::clear() {
  slots_.clear();
  liveBits_.clear();
  listLive_ = 0;
  spare_.clear();
}

void EntityIdIndex::reserve(std::size_t count) {
  if (count >= slots_.max_size()) return;
  slots_.reserve(count + 1);
  liveBits_.reserve(count / 64 + 1);
}

void EntityIdIndex::sortedIds(std::vector<std::uint64_t>& ids) const {
  ids.clear();
  ids.reserve(size());
  for (std::size_t word = 0; word < liveBits_.size(); ++word) {
    for (std::uint64_t live = liveBits_[word]; live != 0; live &= live - 1)
      ids.push_back(word * 64 + static_cast<std::uint64_t>(std::countr_zero(live)));
  }
  // The map's ids all lie past the list's, so only they need sorting.
  const auto listed = static_cast<std::ptrdiff_t>(ids.size());
  for (const auto& [id, ref] : spare_)
    ids.push_back(id);
  std::sort(ids.begin() + listed, ids.end());
}

std::size_t EntityIdIndex::heapBytes() const {
  constexpr std::size_t kSpareNodeBytes =
      sizeof(void*) + sizeof(std::pair<const std::uint64_t, EntityRef>);
  return slots_.capacity() * sizeof(EntityRef) + liveBits_.capacity() * sizeof(std::uint64_t) +
         spare_.bucket_count() * sizeof(void*) + spare_.size() * kSpareNodeBytes;
}

bool operator==(const EntityIdIndex& a, const EntityIdIndex& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [id, ref] : a) {
    const auto found = b.find(id);
    if (found == b.end() || found->second != ref) return false;
  }
  return true;
}

bool EntityIdIndex::listMayReach(std::uint64_t id) const {
  // Slots up to id, at least half of them live once this one is, beyond the slack.
  return id < 2 * (std::uint64_t{listLive_} + 1) + kListSlack;
}

EntityRef& EntityIdIndex::add(std::uint64_t id) {
  if (inList(id)) return makeLiveInList(id);
  if (!listMayReach(id)) return spare_[id];
  growListTo(id);
  return makeLiveInList(id);
}

void EntityIdIndex::growListTo(std::uint64_t id) {
  const std::size_t first = slots_.size();
  slots_.resize(id + 1);
  liveBits_.resize(id / 64 + 1);
  if (spare_.empty()) return;
  for (std::uint64_t covered = first; covered <= id; ++covered) {
    const auto found = spare_.find(covered);
    if (found == spare_.end()) continue;
    makeLiveInList(covered) = found->second;
    spare_.erase(found);
  }
}

EntityRef& EntityIdIndex::makeLiveInList(std::uint64_t id) {
  liveBits_[id >> 6] |= std::uint64_t{1} << (id & 63);
  ++listLive_;
  slots_[id] = EntityRef{};
  return slots_[id];
}

}  // namespace kv
