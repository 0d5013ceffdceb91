/*
 * Looks a command name up in a short fixed list; the comparison is case-sensitive, so "purge" or
 * an empty name gives false.
 */
#include "render/chrome/destructive_commands.h"

#include <algorithm>
#include <array>

namespace kv::ui {

bool isDestructiveCommand(std::string_view name) {
  constexpr std::array<std::string_view, 5> kDestructive{"EXPLODE", "PURGE", "DELETE",
                                                         "LAYERDELETE", "LAYERDELETEMULTI"};
  return std::find(kDestructive.begin(), kDestructive.end(), name) != kDestructive.end();
}

}  // namespace kv::ui
