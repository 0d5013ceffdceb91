// The groups of the SVG export: definitions measured once, runs of components shown by reference
// under the linear part of their placement, attributes and what a reference cannot show copied.
#include "exchange/svg/svg_block_groups.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/blocks/block_leaf_walk.h"
#include "core/blocks/block_tree.h"
#include "core/store/entity_style.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "document/flatten_document.h"
#include "text/linetypes/block_member_style.h"

namespace kv {
namespace {

// `  <use href="#b1" x="0" y="0"/>` and the line's end: no reference is written in fewer.
constexpr std::uint64_t kFewestReferenceBytes = 33;

bool isInvisibleInsert(const EntityStyle& insertStyle) {
  return (insertStyle.flags & kStyleInvisible) != 0;
}

bool isNestedInsert(const BlockComponent& component) {
  return component.kind == kBlockComponentNestedInsert && component.definitionId != 0;
}

// Attribute components are kept out of the shared groups because their text comes from the placing
// insert.
bool isAttribute(const BlockComponent& component) {
  return component.kind == kBlockComponentEntity && component.entityId != 0 &&
         !component.attributeTag.empty();
}

// Without the translation, placements that differ only in position share a group. A block placed
// unrotated at (10,0) and at (50,0) needs one group and two references with those offsets.
AffineFunction2D linearPart(const AffineFunction2D& placement) {
  AffineFunction2D linear = placement;
  linear.tx = 0.0;
  linear.ty = 0.0;
  return linear;
}

Aabb2 translated(const Aabb2& box, Vec2 offset) {
  return {box.minX + offset.x, box.minY + offset.y, box.maxX + offset.x, box.maxY + offset.y};
}

std::size_t mixHash(std::size_t seed, std::uint64_t value) {
  // Folding the high bits down matters for the matrix entries: doubles such as 1.0 and 2.0 differ
  // only in their upper bits.
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  return seed ^
         (static_cast<std::size_t>(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

// Covers the same fields as the key's equality, so equal keys hash alike.
std::size_t SvgBlockGroups::GroupKeyHash::operator()(const GroupKey& key) const {
  std::size_t seed = mixHash(0, key.definitionId);
  seed = mixHash(seed, key.segment);
  seed = mixHash(seed, key.insertStyle);
  seed = mixHash(seed, static_cast<std::uint32_t>(key.depth));
  for (const std::uint64_t bits : key.linear)
    seed = mixHash(seed, bits);
  return seed;
}

SvgBlockGroups::SvgBlockGroups(const Document& document, GeometryStore& store, SvgKeepTest keeps,
                               std::uint64_t maxBytes)
    : document_(document), store_(store), keeps_(std::move(keeps)), maxBytes_(maxBytes) {
  // Has to run before any placement, which looks up these facts. They are gathered once, so the
  // document's blocks must stay unchanged while this object is in use.
  measureDefinitions();
  for (const BlockInstance& instance : document_.blocks.instances())
    if (instance.parentInstanceId != 0) withNestedInstances_.insert(instance.parentInstanceId);
}

// Depth first over the definition graph without recursion, as a chain of definitions may be
// longer than any stack: a definition is done once every definition it places is.
void SvgBlockGroups::measureDefinitions() {
  const BlockTree& tree = document_.blocks;
  enum class State : std::uint8_t { kOpen, kDone };
  std::unordered_map<std::uint32_t, State> states;
  struct Frame {
    const BlockDefinition* definition;
    std::size_t next;
  };
  std::vector<Frame> stack;
  // Enters a definition on its first visit and records what its own entities tell; what nested
  // definitions add is folded in later, when they are done.
  const auto open = [&](const BlockDefinition& definition) {
    states[definition.id] = State::kOpen;
    DefinitionFacts& facts = facts_[definition.id];
    for (const BlockComponent& component : definition.components) {
      if (component.kind != kBlockComponentEntity || component.entityId == 0) continue;
      facts.readsInsert =
          facts.readsInsert ||
          readsInsertStyle(document_.store.entityStyleOrDefault(component.entityId));
      const std::optional<LineRecord> line = document_.store.findLine(component.entityId);
      facts.placedInPlace = facts.placedInPlace || (line && line->isRay != 0);
    }
    // This may move the frames in memory, which ends the use of any reference to one.
    stack.push_back({&definition, 0});
  };
  for (const BlockDefinition& root : tree.definitions()) {
    if (states.contains(root.id)) continue;
    open(root);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const std::vector<BlockComponent>& components = frame.definition->components;
      if (frame.next == components.size()) {
        states[frame.definition->id] = State::kDone;
        stack.pop_back();
        continue;
      }
      const BlockComponent& component = components[frame.next];
      // Invisible and missing children add no facts, just as they draw nothing when groups are
      // made.
      const BlockDefinition* child =
          isNestedInsert(component) && !isInvisibleInsert(component.insertStyle)
              ? tree.findDefinition(component.definitionId)
              : nullptr;
      if (child == nullptr) {
        ++frame.next;
        continue;
      }
      const auto state = states.find(child->id);
      if (state == states.end()) {
        // The parent's position is not advanced, so the same component is met again once the child
        // is done and its facts can be folded in.
        open(*child);  // `frame` is not used after this; the component is looked at again
        continue;
      }
      DefinitionFacts& facts = facts_[frame.definition->id];
      // A child that is still open is on the stack, so it leads back to itself. The mark then
      // travels up to the definitions that place this one.
      if (state->second == State::kOpen) {
        facts.placedInPlace = true;  // a cycle
      } else {
        const DefinitionFacts& below = facts_[child->id];
        // A definition without nested inserts has height 0. If A places B and B places C, then C
        // has 0, B has 1 and A has 2.
        facts.height = std::max(facts.height, below.height + 1);
        facts.readsInsert = facts.readsInsert || below.readsInsert;
        facts.placedInPlace = facts.placedInPlace || below.placedInPlace;
      }
      ++frame.next;
    }
  }
}

const std::vector<SvgBlockGroups::Segment>& SvgBlockGroups::segmentsOf(std::uint32_t definitionId) {
  // A missing definition is cached too, as an empty list. References to the lists stay valid while
  // others are added, which place() needs as it recurses with one in hand.
  const auto [entry, added] = segments_.try_emplace(definitionId);
  if (!added) return entry->second;
  const BlockDefinition* definition = document_.blocks.findDefinition(definitionId);
  if (definition == nullptr) return entry->second;
  const auto count = static_cast<std::uint32_t>(definition->components.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    // Attributes split the runs so that draw order is kept. Components line, line, attribute,
    // circle give the ranges 0-2, 2-3 as the attribute, and 3-4.
    if (isAttribute(definition->components[i])) {
      entry->second.push_back({i, i + 1, true});
    } else if (entry->second.empty() || entry->second.back().attribute) {
      entry->second.push_back({i, i + 1, false});
    } else {
      entry->second.back().end = i + 1;
    }
  }
  return entry->second;
}

void SvgBlockGroups::placeInstance(const BlockInstance& instance, SvgPartList& page) {
  if (isInvisibleInsert(instance.insertStyle)) return;
  const auto facts = facts_.find(instance.definitionId);
  if (facts == facts_.end()) return;  // a missing definition places nothing
  // The facts cover the definition, the set covers this particular instance; either is enough to
  // rule out references.
  if (facts->second.placedInPlace || withNestedInstances_.contains(instance.instanceId)) {
    expandInPlace(instance, page);
    return;
  }
  InsertContext made;
  made.instanceId = instance.instanceId;
  // The instance's own insert style stands in when no shown style is found.
  const InsertContext& context =
      contextShowing(shownInsertStyle(document_.blocks, instance.instanceId, document_.layers)
                         .value_or(instance.insertStyle),
                     made);
  place(instance.definitionId, instance.placement, &instance.attributeValues, context, 0, page);
}

// Insert styles with equal bytes share one context, so the first one made serves them all and
// later ones are discarded. The returned reference survives later additions, since an
// unordered_map does not move its elements.
const SvgBlockGroups::InsertContext& SvgBlockGroups::contextShowing(const EntityStyle& shown,
                                                                    const InsertContext& made) {
  std::string styleBytes(sizeof(EntityStyle), '\0');
  std::memcpy(styleBytes.data(), &shown, sizeof(EntityStyle));
  // Taken before the insertion, so numbering starts at 1 and 0 stays free for content that reads
  // nothing from its insert.
  const auto number = static_cast<std::uint32_t>(insertStyles_.size() + 1);
  const auto [entry, added] = insertStyles_.try_emplace(std::move(styleBytes), made);
  if (added) entry->second.styleNumber = number;
  return entry->second;
}

// The nested insert's style is itself resolved as a leaf under the outer inserts, so what it takes
// from them is settled before its content is shown.
const SvgBlockGroups::InsertContext& SvgBlockGroups::nestedContext(
    const InsertContext& outer, const BlockComponent& component) {
  BlockLeaf below;
  below.instanceId = outer.instanceId;
  below.nestedInsertStyles = outer.nestedInserts.data();
  below.nestedInsertCount = outer.nestedInserts.size();
  InsertContext made = outer;
  // Points into the document's component, another reason the blocks must not change meanwhile.
  made.nestedInserts.push_back(&component.insertStyle);
  return contextShowing(
      blockLeafStyle(component.insertStyle, document_.blocks, below, document_.layers), made);
}

// Adds one placement of a definition to a list, either the page or a group being built. It
// recurses through groupFor, which calls back for nested inserts. attributes must not be null.
void SvgBlockGroups::place(std::uint32_t definitionId, const AffineFunction2D& placement,
                           const std::vector<BlockAttributeValue>* attributes,
                           const InsertContext& context, std::size_t depth, SvgPartList& into) {
  // Content nested deeper than the limit is left out. groupFor takes account of this cut in its
  // key.
  if (depth > kMaxBlockLeafDepth) return;
  const BlockDefinition* definition = document_.blocks.findDefinition(definitionId);
  if (definition == nullptr) return;
  const AffineFunction2D linear = linearPart(placement);
  const Vec2 offset{placement.tx, placement.ty};
  const std::vector<Segment>& segments = segmentsOf(definitionId);
  for (std::uint32_t i = 0; i < segments.size(); ++i) {
    if (segments[i].attribute) {
      const BlockComponent& component = definition->components[segments[i].begin];
      placeAttribute(component.entityId, component.attributeTag, placement, attributes, context,
                     into);
      continue;
    }
    const std::uint32_t group = groupFor(definitionId, i, linear, context, depth);
    // Taken after groupFor, which may grow groups_ and move its elements, and used only until the
    // next call. The list being filled is never an element of groups_, so that growth does not
    // touch it.
    const SvgPartList& shown = groups_[group];
    // An empty group stays in groups_ but costs no reference.
    if (shown.parts.empty()) continue;
    // One count runs over the page and all groups. With a limit of 330 bytes the 10th reference
    // still fits, at 330, and the 11th, at 363, is refused.
    if (++references_ * kFewestReferenceBytes > maxBytes_) {
      throw std::runtime_error("SVG export refused: the file would pass the limit of " +
                               std::to_string(maxBytes_) + " bytes while placing block \"" +
                               definition->name + "\" (" + std::to_string(references_) +
                               " references by then); nothing was written");
    }
    // The entity id 0 marks the part as a reference; the offset restores the translation that was
    // taken off the group.
    into.parts.push_back({0, group, offset});
    into.bounds.include(translated(shown.bounds, offset));
    into.holdsPoints = into.holdsPoints || shown.holdsPoints;
  }
}

// An attribute definition shows only as the value the placing insert gives it, and not at all
// where that value is marked invisible.
void SvgBlockGroups::placeAttribute(std::uint64_t entityId, const std::string& tag,
                                    const AffineFunction2D& placement,
                                    const std::vector<BlockAttributeValue>* attributes,
                                    const InsertContext& context, SvgPartList& into) {
  const auto match =
      std::find_if(attributes->begin(), attributes->end(),
                   [&](const BlockAttributeValue& value) { return value.tag == tag; });
  // With several values under one tag, the first in the list decides.
  if (match == attributes->end() || match->invisible != 0) return;
  BlockLeaf leaf;
  leaf.entityId = entityId;
  leaf.instanceId = context.instanceId;
  leaf.nestedInsertStyles = context.nestedInserts.data();
  leaf.nestedInsertCount = context.nestedInserts.size();
  // Uses the full placement, translation included, because the copy goes straight into the holding
  // list and not behind a reference.
  leaf.placement =
      match->hasPlacement != 0 ? AffineFunction2D::compose(placement, match->placement) : placement;
  leaf.attributeValue = &match->value;
  addCopy(copyBlockLeaf(store_, document_, leaf), into);
}

// Looks the run up by all that can change its look, and builds its content when no such group
// exists. Definitions in a cycle do not get here, since placeInstance expands them in place.
std::uint32_t SvgBlockGroups::groupFor(std::uint32_t definitionId, std::uint32_t segment,
                                       const AffineFunction2D& linear, const InsertContext& context,
                                       std::size_t depth) {
  const DefinitionFacts& facts = facts_[definitionId];
  GroupKey key;
  key.definitionId = definitionId;
  key.segment = segment;
  // Content that reads nothing from its insert gets 0, so inserts of different styles share the
  // group.
  key.insertStyle = facts.readsInsert ? context.styleNumber : 0;
  // With height 2 at depth 1 the deepest level is 3. If that is within the limit nothing is cut
  // and the group serves any such depth; otherwise the depth decides what is cut and must be part
  // of the key.
  key.depth = depth + facts.height <= kMaxBlockLeafDepth ? -1 : static_cast<std::int32_t>(depth);
  // Bit patterns make the match exact and let a NaN equal itself, so such a key can still be
  // found. 0.0 and -0.0 count as different, which costs at most an extra group.
  key.linear = {std::bit_cast<std::uint64_t>(linear.m00), std::bit_cast<std::uint64_t>(linear.m10),
                std::bit_cast<std::uint64_t>(linear.m01), std::bit_cast<std::uint64_t>(linear.m11)};
  if (const auto found = groupIndex_.find(key); found != groupIndex_.end()) return found->second;

  // Built in a local list because the recursion below appends groups of its own and may move
  // groups_.
  SvgPartList content;
  content.definitionId = definitionId;
  const BlockDefinition& definition = *document_.blocks.findDefinition(definitionId);
  const Segment range = segmentsOf(definitionId)[segment];
  for (std::uint32_t i = range.begin; i < range.end; ++i) {
    const BlockComponent& component = definition.components[i];
    if (isNestedInsert(component)) {
      if (isInvisibleInsert(component.insertStyle)) continue;
      // The nested translation, turned by this group's linear part, stays in the composed
      // placement and becomes the offset of the inner reference.
      place(component.definitionId, AffineFunction2D::compose(linear, component.placement),
            &component.attributeValues, nestedContext(context, component), depth + 1, content);
    } else if (component.kind == kBlockComponentEntity && component.entityId != 0) {
      BlockLeaf leaf;
      leaf.entityId = component.entityId;
      leaf.instanceId = context.instanceId;
      leaf.nestedInsertStyles = context.nestedInserts.data();
      leaf.nestedInsertCount = context.nestedInserts.size();
      // Drawn about the group's origin; the references to the group supply the position.
      leaf.placement = linear;
      addCopy(copyBlockLeaf(store_, document_, leaf), content);
    }
  }
  // Read after the recursion, so inner groups have lower indices and a group follows those it
  // refers to.
  const auto index = static_cast<std::uint32_t>(groups_.size());
  groups_.push_back(std::move(content));
  groupIndex_.emplace(key, index);
  return index;
}

// Copies each leaf the walk visits under its own placement, so the output grows with the full
// expansion here. These copies do not count toward the reference limit.
void SvgBlockGroups::expandInPlace(const BlockInstance& instance, SvgPartList& into) {
  walkBlockLeaves(document_.blocks, instance.instanceId, [&](const BlockLeaf& leaf) {
    addCopy(copyBlockLeaf(store_, document_, leaf), into);
  });
}

void SvgBlockGroups::addCopy(std::uint64_t copy, SvgPartList& into) {
  // An id of 0 means there is no copy to show.
  if (copy == 0) return;
  const std::optional<SvgKeptExtent> kept = keeps_(copy);
  // A copy the test turns down adds neither a part nor bounds, so a group may end up empty.
  if (!kept) return;
  into.parts.push_back({copy, 0, {}});
  into.bounds.include(kept->box);
  into.holdsPoints = into.holdsPoints || kept->point;
}

}  // namespace kv
