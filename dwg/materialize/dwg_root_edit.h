// Which imported DWG source entities can be replaced by a native entity one at a time.
#pragma once

#include <cstdint>
#include <optional>

namespace kv {

struct DwgStagedEntity;

// A model-space LINE, POINT, TEXT or MTEXT that is no attribute definition and carries no
// attributes.
bool isEditableDwgRoot(const DwgStagedEntity& entity);

// The staged entity index a source id names; nothing for an id without bit 63 or with index 0.
std::optional<std::uint64_t> dwgSourceEntityIndex(std::uint64_t sourceId);

}  // namespace kv
