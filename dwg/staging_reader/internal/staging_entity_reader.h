// Reads one entity record of a staging file: prefix, body by type and source payload.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {
struct DwgStagedEntity;
}

namespace kv::staging_internal {

class StagingCursor;

// The smallest entity record: type, flags, linetype code, layer, colour, owner, empty handle.
inline constexpr std::size_t kMinEntityBytes = 20;

struct EntityContext {
  std::uint32_t version = 0;
  std::uint32_t layerCount = 0;
  std::uint32_t definitionCount = 0;
};

// Throws StagingFault on the first fault.
void readEntity(StagingCursor& c, const EntityContext& context, DwgStagedEntity& entity);

}  // namespace kv::staging_internal
