#include "render/screen/gpu_compositor_switch.h"

#include <cstdlib>
#include <cstring>

#include "core/diagnostics/diagnostic_switch.h"

namespace kv::render {
namespace {

// The variable was read into a buffer of 8 characters; a longer value never fitted.
constexpr std::size_t kMaxSwitchLength = 7;

}  // namespace

bool gpuCompositorSwitchDisables(const char* value) {
  if (!value) return false;
  const std::size_t length = std::strlen(value);
  if (length == 0 || length > kMaxSwitchLength) return false;
  return switchValueSaysYes(value);
}

bool dwgGpuCompositorEnabled() {
  static const bool enabled =
      !gpuCompositorSwitchDisables(std::getenv("KALVENOR_DISABLE_DWG_GPU_COMPOSITOR"));
  return enabled;
}

}  // namespace kv::render
