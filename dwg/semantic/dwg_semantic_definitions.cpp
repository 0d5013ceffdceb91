// The block-graph check of the semantic store: a depth-first walk over the definitions that
// refuses cycles and bad references and sums every definition's box and leaf counts.
#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_box_functions.h"

namespace kv {
namespace {

constexpr std::uint8_t kUnvisited = 0;
constexpr std::uint8_t kOnPath = 1;
constexpr std::uint8_t kDone = 2;

// A definition on the walk's path: the next member to fold and the sums so far.
struct DefinitionFrame {
  explicit DefinitionFrame(std::size_t index) : definition(index) {}

  std::size_t definition = 0;
  std::size_t nextMember = 0;
  Aabb2 bounds;
  std::uint64_t general = 0;
  std::uint64_t linework = 0;
  std::uint64_t wipeouts = 0;
};

}  // namespace

bool DwgSemanticStore::checkBlockGraph(std::size_t d, std::vector<std::uint8_t>& state,
                                       std::string* error) {
  const std::size_t definitions = staging_.blocks.size();
  if (d >= definitions) return false;
  if (state[d] == kDone) return true;
  const auto fail = [error](const char* message) {
    if (error) *error = message;
    return false;
  };
  if (state[d] == kOnPath) return fail("DWG semantic block graph contains a cycle");
  // An explicit stack: nesting may run as deep as there are definitions.
  std::vector<DefinitionFrame> path;
  path.emplace_back(d);
  state[d] = kOnPath;
  while (!path.empty()) {
    DefinitionFrame& frame = path.back();
    const std::vector<std::uint64_t>& members = definitionMembers_[frame.definition];
    if (frame.nextMember == members.size()) {
      const std::size_t done = frame.definition;
      definitionBounds_[done] = frame.bounds;
      definitionGeneralLeaves_[done] = frame.general;
      definitionLineworkLeaves_[done] = frame.linework;
      definitionWipeouts_[done] = frame.wipeouts;
      definitionLeaves_[done] = saturatingLeafSum(frame.general, frame.linework);
      state[done] = kDone;
      path.pop_back();
      continue;
    }
    const DwgStagedEntity& member = staging_.entities[members[frame.nextMember]];
    // A member marked invisible adds no box and no leaves. The definition an invisible INSERT
    // places is still walked, so that a cycle through it is refused.
    if (member.type != static_cast<std::uint8_t>(DwgStagedType::Insert) && member.invisible) {
      ++frame.nextMember;
      continue;
    }
    if (member.type != static_cast<std::uint8_t>(DwgStagedType::Insert)) {
      frame.bounds.include(entityBounds_[members[frame.nextMember]]);
      if (isDwgWipeoutEntity(member)) ++frame.wipeouts;
      if (isDwgUnboundedEntity(member)) definitionUnbounded_[frame.definition] = 1;
      std::uint64_t& lane = isDwgLineworkType(member.type) ? frame.linework : frame.general;
      lane = saturatingLeafSum(lane, dwgLeafWeight(member));
      ++frame.nextMember;
      continue;
    }
    const std::int32_t r = member.definitionIndex;
    if (r < 0 || static_cast<std::size_t>(r) >= definitions)
      return fail("DWG semantic nested INSERT references invalid definition");
    if (state[r] == kOnPath) return fail("DWG semantic block graph contains a cycle");
    if (state[r] == kUnvisited) {
      state[r] = kOnPath;
      path.emplace_back(static_cast<std::size_t>(r));  // frame is invalid from here
      continue;
    }
    if (member.invisible) {
      ++frame.nextMember;
      continue;
    }
    if (definitionBounds_[r].isValid()) {
      frame.bounds.include(placedInsertCornerBounds(
          member, definitionBounds_[r], staging_.blocks[r].basePoint, AffineFunction2D{}));
    }
    const std::uint64_t factor = insertArrayFactor(member);
    frame.general = saturatingLeafSum(frame.general,
                                      saturatingLeafProduct(factor, definitionGeneralLeaves_[r]));
    frame.linework = saturatingLeafSum(frame.linework,
                                       saturatingLeafProduct(factor, definitionLineworkLeaves_[r]));
    frame.wipeouts =
        saturatingLeafSum(frame.wipeouts, saturatingLeafProduct(factor, definitionWipeouts_[r]));
    if (definitionUnbounded_[r]) definitionUnbounded_[frame.definition] = 1;
    ++frame.nextMember;
  }
  return true;
}

}  // namespace kv
