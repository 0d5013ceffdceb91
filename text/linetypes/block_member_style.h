// The style a block's content shows under the inserts that place it: content on layer "0" joins
// the insert's layer, and colour, linetype or lineweight by block take the insert's.
#pragma once

#include <cstdint>
#include <optional>

#include "core/store/entity_style.h"

namespace kv {

class BlockTree;
struct BlockLeaf;
class LayerTable;

// member as shown through its placing insert. Content on layer "0" takes the insert's layer (its
// by-layer colour and linetype and its visibility with it); colour, linetype and lineweight by
// block take the insert's. Where the insert's own colour, linetype or lineweight is by layer and
// the content stays on a layer of its own, the insert layer's is written in. Everything else is
// the member's own.
EntityStyle inheritInsertStyle(const EntityStyle& member, const EntityStyle& insert,
                               const LayerTable& layers);

// False when inheritInsertStyle gives the member back as it is whatever the insert: it stays on a
// layer of its own and takes neither colour, linetype nor lineweight from its insert.
bool readsInsertStyle(const EntityStyle& member);

// The insert style of the instance as shown where it is placed: each insert from the outermost in
// is shown as content of the block above it (its layer "0", by-layer and by-block colour resolved
// from that block's insert), a nested instance by its nested-insert component's style. None when
// the instance is missing; an instance or component missing above it ends the chain there.
std::optional<EntityStyle> shownInsertStyle(const BlockTree& tree, std::uint64_t instanceId,
                                            const LayerTable& layers);

// member as shown through the instance that holds it: inheritInsertStyle under the instance's
// shown insert style; member as it is when the instance is missing.
EntityStyle blockMemberStyle(const EntityStyle& member, const BlockTree& tree,
                             std::uint64_t instanceId, const LayerTable& layers);

// member as the block walk's leaf shows it: through its instance and then through each nested
// insert between that instance and the leaf that has no instance of its own, the nearest applied
// to member itself.
EntityStyle blockLeafStyle(const EntityStyle& member, const BlockTree& tree, const BlockLeaf& leaf,
                           const LayerTable& layers);

}  // namespace kv
