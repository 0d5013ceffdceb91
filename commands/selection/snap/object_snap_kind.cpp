/*
 * Looks up a kind's tie-breaking rank and its label in one table indexed by the kind value, with a
 * last-place rank and a generic label for values beyond the table.
 */
#include "commands/selection/snap/object_snap_kind.h"

namespace kv {
namespace {

struct KindRow {
  std::string_view label;
  int priority;
};

// Indexed by the kind value.
constexpr KindRow kKinds[kObjectSnapKindCount] = {
    {"END", 0}, {"MID", 2}, {"INT", 1}, {"CEN", 3}, {"PERP", 4}, {"TAN", 5},
};

}  // namespace

int objectSnapPriority(std::uint8_t kind) {
  return kind < kObjectSnapKindCount ? kKinds[kind].priority : kObjectSnapKindCount;
}

std::string_view objectSnapLabel(std::uint8_t kind) {
  return kind < kObjectSnapKindCount ? kKinds[kind].label : std::string_view("OSNAP");
}

}  // namespace kv
