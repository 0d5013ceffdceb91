// The style a block's content shows under the inserts that place it: content on layer "0" joins
// the insert's layer, and colour, linetype or lineweight by block take the insert's.
#pragma once

#include <cstdint>

#include "core/store/entity_style.h"

namespace kv {

class BlockTree;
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

// member as shown through the instance that holds it and every instance above that one. Each
// nested insert is first shown as content of the block above it (its layer "0" and by-block
// colour resolved from the outermost insert inwards), and member takes the innermost insert as
// shown. A nested instance shows its nested-insert component's style; an instance or component
// missing from the tree ends the chain there.
EntityStyle blockMemberStyle(const EntityStyle& member, const BlockTree& tree,
                             std::uint64_t instanceId, const LayerTable& layers);

}  // namespace kv
