// The worker's fixed table of registered coordinate contexts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "lisp/lisp_context.h"
#include "lisp/lisp_frame_protocol.h"

namespace kv {

// The desktop program registers one context; the rest is room for refreshes under new ids.
inline constexpr std::size_t kLispContextSlots = 32;

class LispContextTable {
 public:
  // The first used slot whose record has this id.
  const LispWorkerContext* find(std::uint64_t id) const;

  // Stores a RegisterContext payload: replaces the record with the same id or takes the
  // first free slot. Nothing changes unless the status is Ok.
  LispWorkerStatus registerContext(std::span<const std::byte> payload, std::uint64_t headerId);

 private:
  struct Slot {
    bool used = false;
    LispWorkerContext context;
  };
  Slot slots_[kLispContextSlots];
};

}  // namespace kv
