// Selection references made by a DWG semantic store: the placed occurrences of the texts FIND
// matches and of the source entity SUCH was given.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "core/text/ascii_upper.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_box_functions.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"

namespace kv {
namespace {

// FIND and SUCH stop collecting here.
constexpr std::size_t kFindResultLimit = 200000;
// Finds where given source entities are placed in the drawing, with one reference for each
// placement. findText turns the query into one flag per staged entity, and TextOccurrenceWalk
// follows the roots and their INSERTs, composing placements and instance keys on the way down to
// each flagged entity. similarOccurrences leaves the placing to visitVisible and gathers the
// leaves of one source by instance key. Both return references built from the source id, the key
// of the placement and its box.
constexpr std::uint32_t kMaxInsertDepth = 64;
// Marks a source id. The bits below it hold the entity's index plus one, as findText undoes it:
// number 5 means entity 4.
constexpr std::uint64_t kSourceBit = 1ull << 63;

DwgSemanticSelectionRef referenceFor(std::uint64_t sourceId, std::uint64_t leafId,
                                     const Aabb2& bounds) {
  return boxedLeafReference(sourceId, leafId, bounds, 0);
}

// The walk of FIND over every placed occurrence of the matched entities. Definitions that
// reach no matched entity are never entered, so arrays of unrelated blocks cost nothing.
// Entities marked invisible, and what invisible INSERTs place, are no occurrences; the roots
// already leave them out.
class TextOccurrenceWalk {
 public:
  // matched holds one flag per staged entity and is indexed without a range check. The definitions
  // are marked here because expandInsert reads reaches_ from the first root on.
  TextOccurrenceWalk(const DwgSemanticStore& store, std::vector<std::uint8_t> matched)
      : store_(store), staging_(store.staging()), matched_(std::move(matched)) {
    markReachingDefinitions();
  }

  // A root that is not an INSERT keeps the identity placement and leaf id 0. The results are moved
  // out at the end, so a walk serves one run.
  std::vector<DwgSemanticSelectionRef> run() {
    for (const DwgSemanticRoot& root : store_.roots()) {
      if (full()) break;
      const DwgStagedEntity& entity = staging_.entities[root.entityIndex];
      if (isType(entity, DwgStagedType::Insert)) {
        expandInsert(entity, root.entityIndex, AffineFunction2D{}, 0, 0);
      } else {
        testHit(root.entityIndex, AffineFunction2D{}, 0);
      }
    }
    return std::move(results_);
  }

 private:
  bool full() const { return results_.size() >= kFindResultLimit; }

  bool validDefinition(std::int32_t d) const {
    return d >= 0 && static_cast<std::size_t>(d) < staging_.blocks.size();
  }

  // reaches_[d] = 1 when definition d holds a matched entity itself or through its INSERTs;
  // an explicit stack keeps deep chains off the thread's stack.
  void markReachingDefinitions() {
    const auto& members = store_.definitionMembers();
    reaches_.assign(members.size(), 0);
    // 0 is not seen, 1 is on the stack, 2 is finished. If definition 0 holds an INSERT of 1 and 1
    // holds a matched text, 1 is marked while on top and passes its mark to 0 when popped.
    std::vector<std::uint8_t> state(members.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t start = 0; start < members.size(); ++start) {
      if (state[start] != 0) continue;
      stack.push_back({start, 0});
      state[start] = 1;
      while (!stack.empty()) {
        auto& [d, next] = stack.back();
        if (next < members[d].size()) {
          const std::uint64_t member = members[d][next++];
          const DwgStagedEntity& entity = staging_.entities[member];
          if (entity.invisible) continue;
          if (!isType(entity, DwgStagedType::Insert)) {
            if (matched_[member]) reaches_[d] = 1;
          } else if (validDefinition(entity.definitionIndex)) {
            const auto child = static_cast<std::size_t>(entity.definitionIndex);
            if (state[child] == 0) {
              state[child] = 1;
              // push_back may move the stack's pairs, so d and next, which refer into it, must not
              // be used after this.
              stack.push_back({child, 0});
            } else if (reaches_[child]) {
              reaches_[d] = 1;
            }
          }
          continue;
        }
        // d refers into the pair about to be popped, so its value is copied first.
        const std::size_t done = d;
        state[done] = 2;
        stack.pop_back();
        if (!stack.empty() && reaches_[done]) reaches_[stack.back().first] = 1;
      }
    }
  }

  void expandInsert(const DwgStagedEntity& insert, std::uint64_t insertIndex,
                    const AffineFunction2D& parent, std::uint32_t depth, std::uint64_t parentKey) {
    if (!validDefinition(insert.definitionIndex) || !reaches_[insert.definitionIndex]) return;
    const auto d = static_cast<std::size_t>(insert.definitionIndex);
    const Vec2 base = staging_.blocks[d].basePoint;
    // A count below 1 still places one cell. In the loops, column 2 at spacing 50 and row 1 at
    // spacing 30 give the offset {100, 30}.
    const std::int64_t columns = std::max(insert.columns, 1);
    const std::int64_t rows = std::max(insert.rows, 1);
    for (std::int64_t r = 0; r < rows && !full(); ++r) {
      for (std::int64_t c = 0; c < columns && !full(); ++c) {
        const AffineFunction2D cell = AffineFunction2D::compose(
            parent, insertPlacementTransform(insert, base,
                                             {static_cast<double>(c) * insert.columnSpacing,
                                              static_cast<double>(r) * insert.rowSpacing}));
        // The key chains the parent's key with the INSERT, column and row, so it stands for the
        // whole path down to this cell.
        walkDefinition(d, cell, depth + 1,
                       dwgInstanceKey(parentKey, insertIndex, static_cast<std::uint64_t>(c),
                                      static_cast<std::uint64_t>(r)));
      }
    }
  }

  void walkDefinition(std::size_t d, const AffineFunction2D& placement, std::uint32_t depth,
                      std::uint64_t key) {
    // Roots start at depth 0 and expandInsert adds one, so definitions are walked at depths 1 to
    // 63. This bounds the recursion when a block contains itself.
    if (full() || depth >= kMaxInsertDepth) return;
    for (const std::uint64_t member : store_.definitionMembers()[d]) {
      if (full()) return;
      const DwgStagedEntity& entity = staging_.entities[member];
      if (entity.invisible) continue;
      if (isType(entity, DwgStagedType::Insert)) {
        expandInsert(entity, member, placement, depth, key);
      } else {
        testHit(member, placement, key);
      }
    }
  }

  // leafId is the key of the innermost INSERT cell: two matched texts placed by one cell share it
  // and differ in their source id.
  void testHit(std::uint64_t entity, const AffineFunction2D& placement, std::uint64_t leafId) {
    if (full() || !matched_[entity]) return;
    const Aabb2 bounds = transformBounds(store_.entityBounds()[entity], placement);
    if (!bounds.isValid()) return;
    results_.push_back(referenceFor(dwgSourceId(entity), leafId, bounds));
  }

  const DwgSemanticStore& store_;
  const DwgStagingDocument& staging_;
  std::vector<std::uint8_t> matched_;
  std::vector<std::uint8_t> reaches_;
  std::vector<DwgSemanticSelectionRef> results_;
};

}  // namespace

std::vector<DwgSemanticSelectionRef> DwgSemanticStore::findText(std::string_view query) const {
  const std::size_t entities = staging_.entities.size();
  if (query.empty() || entities == 0) return {};
  std::vector<std::uint64_t> matches;
  if (!textIndex_.find(query, matches)) {
    // The scan starts from an empty list, whatever the index put there before it returned false.
    matches.clear();
    const std::string needle = asciiUpperCopy(query);
    for (std::size_t i = 0; i < entities; ++i) {
      const DwgStagedEntity& entity = staging_.entities[i];
      if (!isType(entity, DwgStagedType::Text) && !isType(entity, DwgStagedType::MText)) continue;
      if (entity.text.size() >= needle.size() &&
          asciiUpperCopy(entity.text).find(needle) != std::string::npos)
        matches.push_back(dwgSourceId(i));
    }
  }
  if (matches.empty()) return {};
  std::vector<std::uint8_t> matched(entities, 0);
  for (const std::uint64_t reference : matches) {
    const std::uint64_t number = reference & ~kSourceBit;
    // Number 0 would wrap around in number - 1, and a number above entities would run past the
    // flags. A repeated reference just sets its flag again.
    if ((reference & kSourceBit) == 0 || number == 0 || number > entities) continue;
    matched[number - 1] = 1;
  }
  return TextOccurrenceWalk(*this, std::move(matched)).run();
}

std::vector<DwgSemanticSelectionRef> DwgSemanticStore::similarOccurrences(
    const DwgSemanticSelectionRef& target, std::uint64_t limit) const {
  std::vector<DwgSemanticSelectionRef> found;
  if (target.sourceId == 0 || (target.sourceId & kSourceBit) == 0 || !target.bounds.isValid() ||
      !worldBounds_.isValid())
    return found;
  // Maps an instance key to a position in found rather than to an element's address, since found
  // may reallocate as it grows.
  std::unordered_map<std::uint64_t, std::size_t> byLeafId;
  visitVisible(
      worldBounds_,
      [&](const DwgSemanticLeafView& leaf) {
        // A full list takes nothing more, not even further leaves of occurrences it holds.
        if (found.size() >= limit) return;
        // Only the source id is compared, so the occurrence that target itself names is not left
        // out.
        if (leaf.reference != target.sourceId || !leaf.bounds.isValid()) return;
        if (const auto it = byLeafId.find(leaf.instanceKey); it != byLeafId.end()) {
          // An occurrence that arrives as several leaves stays one entry whose box grows: spans of
          // 0 to 4 and 3 to 9 in x become 0 to 9.
          found[it->second].bounds.include(leaf.bounds);
          return;
        }
        // found.size() is the position that the next push_back fills, so the entry must be made
        // before it.
        byLeafId.emplace(leaf.instanceKey, found.size());
        found.push_back(referenceFor(leaf.reference, leaf.instanceKey, leaf.bounds));
      },
      0.0);
  return found;
}

}  // namespace kv
