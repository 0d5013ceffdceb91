// The worker's fixed table of registered coordinate contexts.
#include "lisp/worker/lisp_context_table.h"

namespace kv {

// Returns a pointer into the table: registering the same id again changes the record behind it.
const LispWorkerContext* LispContextTable::find(std::uint64_t id) const {
  for (const Slot& slot : slots_)
    if (slot.used && slot.context.contextId == id) return &slot.context;
  return nullptr;
}

LispWorkerStatus LispContextTable::registerContext(std::span<const std::byte> payload,
                                                   std::uint64_t headerId) {
  if (payload.size() != kLispWorkerContextSize) return LispWorkerStatus::BadPayload;
  const LispWorkerContext context = decodeLispWorkerContext(payload.data());
  // The id stands in both the frame header and the record, and the two must agree.
  if (context.contextId != headerId) return LispWorkerStatus::BadPayload;
  // Replacing comes first, so a refresh under a known id takes no further slot.
  for (Slot& slot : slots_) {
    if (slot.used && slot.context.contextId == headerId) {
      slot.context = context;
      return LispWorkerStatus::Ok;
    }
  }
  for (Slot& slot : slots_) {
    if (!slot.used) {
      slot.used = true;
      slot.context = context;
      return LispWorkerStatus::Ok;
    }
  }
  // Slots are not released, so a 33rd distinct id ends here.
  return LispWorkerStatus::BadPayload;
}

}  // namespace kv
