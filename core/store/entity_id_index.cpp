#include "core/store/entity_id_index.h"

namespace kv {

template class IdSlotIndex<EntityRef, kEntityIdNotInIndex>;

}  // namespace kv
