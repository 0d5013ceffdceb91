// What a point pick finds, and how a selection names one member: an entity of the drawing (a
// BLOCKEDIT component included), or a block instance (a reference placement's host included).
#pragma once

#include <cstdint>

namespace kv {

// Exactly one id is non-zero.
struct PickHit {
  std::uint64_t entityId = 0;
  // Non-zero for an instance.
  std::uint64_t instanceId = 0;

  bool isInstance() const { return instanceId != 0; }

  friend bool operator==(const PickHit&, const PickHit&) = default;
};

}  // namespace kv
