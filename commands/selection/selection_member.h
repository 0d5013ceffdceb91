// One member of a selection: an entity of the drawing, or a block instance.
#pragma once

#include <cstdint>

namespace kv {

struct SelectionMember {
  std::uint64_t entityId = 0;
  // Non-zero for an instance member.
  std::uint64_t instanceId = 0;

  bool isInstance() const { return instanceId != 0; }

  friend bool operator==(const SelectionMember&, const SelectionMember&) = default;
};

}  // namespace kv
