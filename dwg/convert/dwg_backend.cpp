#include "dwg/convert/dwg_backend.h"

#include <filesystem>

#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/convert/fallback_converters.h"

namespace kv {

std::uint8_t selectDwgBackend() {
  try {
    if (!findDwgBridge().empty()) return kDwgBackendBridge;
  } catch (const std::filesystem::filesystem_error&) {
    // A bridge that cannot even be looked at is no bridge.
  }
  return findDwgread().empty() ? kDwgBackendNone : kDwgBackendDwgread;
}

}  // namespace kv
