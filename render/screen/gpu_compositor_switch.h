// The process-wide switch that turns the GPU composite of imported drawings off.
#pragma once

namespace kv::render {

// True for a value of 1 to 7 characters whose first character is 1, T, t, Y or y; anything
// else, a longer value and no value (null) leave the composite on.
bool gpuCompositorSwitchDisables(const char* value);

// False when KALVENOR_DISABLE_DWG_GPU_COMPOSITOR disables the composite; read once per process.
bool dwgGpuCompositorEnabled();

}  // namespace kv::render
