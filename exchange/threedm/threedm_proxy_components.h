// The components of the proxy block an XY import makes of a brep, mesh, surface or point cloud.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/blocks/block_records.h"

namespace kv {

// One entity component per wire of the proxy, named after the object it stands for; the entity
// ids are left for the caller. As many as a large mesh's lines are built on a few threads.
std::vector<BlockComponent> threeDmProxyComponents(std::size_t count, const std::string& objectId);

}  // namespace kv
