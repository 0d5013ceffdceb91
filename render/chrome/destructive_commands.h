// The commands that delete or break up data, which the ribbon marks with its warning look.
#pragma once

#include <string_view>

namespace kv::ui {

// Exactly "EXPLODE", "PURGE", "DELETE", "LAYERDELETE" and "LAYERDELETEMULTI", byte for byte.
bool isDestructiveCommand(std::string_view name);

}  // namespace kv::ui
