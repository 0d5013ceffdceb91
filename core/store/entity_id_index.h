// Where the record of each live entity id lies: a slot per id for the dense run of ids the store
// hands out, and a hash map beside it for ids far from that run.
#pragma once

#include "core/store/entity_records.h"
#include "core/store/id_slot_index.h"

namespace kv {

inline constexpr char kEntityIdNotInIndex[] = "entity id not in the index";

using EntityIdIndex = IdSlotIndex<EntityRef, kEntityIdNotInIndex>;

// Built once, in entity_id_index.cpp, instead of in every file that includes this header.
extern template class IdSlotIndex<EntityRef, kEntityIdNotInIndex>;

}  // namespace kv
