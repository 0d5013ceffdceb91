// Naming the cycle that a nested INSERT would close in a drawing's block definitions.
#pragma once

#include <cstdint>
#include <string>

namespace kv {
class BlockTree;
}

namespace kv::dxf_internal {

// "block reference cycle: " and the names of the cycle's definitions joined by " -> ", beginning
// and ending with the smallest name (byte order) whichever INSERT closed it: an INSERT of child
// in parent, where child is parent or places parent through nested INSERTs.
std::string blockReferenceCycle(const BlockTree& tree, std::uint32_t parent, std::uint32_t child);

}  // namespace kv::dxf_internal
