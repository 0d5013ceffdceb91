// The store's entity id index, built once for every file that uses it.
#include "core/store/entity_id_index.h"

namespace kv {

template class IdSlotIndex<EntityRef, kEntityIdNotInIndex>;

}  // namespace kv
