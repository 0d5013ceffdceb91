// The scene mirror's cull, raster and draw-arguments kernels: the instances a view box meets,
// their line vertices in normalised device coordinates with colour and paint order, and the
// vertex count of the draw.
#pragma once

#include <cstdint>
#include <span>

namespace kv::compute {

// One line vertex of the raster buffer.
struct RasterVertex {
  float x = 0.0f;  // normalised device coordinates
  float y = 0.0f;
  std::uint32_t colour = 0;  // 0x00RRGGBB
  std::uint32_t paintOrder = 0;
};

// The clipped emitter cuts one segment at most this many times before it classifies the rest
// whole.
inline constexpr std::uint32_t kMaxClipPiecesPerSegment = 64;

// A persistent clip holds at most this many regions of at most this many vertices, as the scene
// build makes them; an instance whose clip claims more is not drawn, so that no thread's work
// grows with a corrupt count.
inline constexpr std::uint32_t kMaxClipRegionsPerInstance = 8;
inline constexpr std::uint32_t kMaxClipRegionVertices = 4096;

// Words of the cull constants (48 bytes) and of the raster constants (80 bytes).
inline constexpr std::uint32_t kCullConstantWords = 12;
inline constexpr std::uint32_t kRasterConstantWords = 20;

// Raster-constant word positions.
enum RasterConstant : std::uint32_t {
  kRcCentreWord0 = 0,
  kRcCentreWord1 = 1,
  kRcCentreResidualX = 2,
  kRcCentreResidualY = 3,
  kRcInstanceCount = 4,
  kRcStepX = 5,
  kRcStepY = 6,
  kRcZoom = 7,
  kRcDpiX = 8,
  kRcDpiY = 9,
  kRcNdcPerDipX = 10,
  kRcNdcPerDipY = 11,
  kRcNdcBiasX = 12,
  kRcNdcBiasY = 13,
  kRcCapacity = 14,
  kRcStateCount = 15,
  kRcEditFlags = 16,
  kRcEditPad = 17,
  kRcEditGroupLow = 18,
  kRcEditGroupHigh = 19,
};

// Constants {centre topology x2, centre residual x2, seed count, step x, step y, half width, half
// height, pad, 0, 0}; metadata records; the visible list and its counter word, taken by atomic
// adds; appends past the list are dropped.
void runCullThread(std::uint32_t i, std::span<const std::uint32_t> constants,
                   std::span<const std::uint32_t> metadata, std::span<std::uint32_t> visible,
                   std::uint32_t& visibleCount);
// threads threads from first at once, as a wave of a device does: the visible ones take their
// slots with one atomic add, in thread order, instead of one add each on a contended word.
void runCullGroup(std::uint32_t first, std::uint32_t threads,
                  std::span<const std::uint32_t> constants, std::span<const std::uint32_t> metadata,
                  std::span<std::uint32_t> visible, std::uint32_t& visibleCount);

struct SceneRasterBindings {
  std::span<const std::uint32_t> constants;
  std::span<const std::uint32_t> visible;
  std::span<const std::uint32_t> seeds;
  std::span<const std::uint32_t> prototypes;
  std::span<const std::uint32_t> sceneVertices;
  std::span<const std::uint32_t> visibleCounter;
  std::span<const std::uint32_t> prototypeStates;
  std::span<const std::uint32_t> instanceClips;
  std::span<const std::uint32_t> clipRegions;
  std::span<const std::uint32_t> clipVertices;
  std::span<const std::uint32_t> paintRecords;
  std::span<std::uint32_t> rasterVertices;
  std::span<std::uint32_t> rasterCounter;
};

// Visible slots first to first + threads - 1, each the instance's prototype drawn as line
// segments (points as crosses, paths whole or at their level of detail, arcs in chords of about 6
// pixels), cut by its persistent clip, reserved in the raster buffer by atomic adds on the
// counter's word 0: one per gathered batch of the group, one per reservation too large for it.
void runRasterGroup(std::uint32_t first, std::uint32_t threads,
                    const SceneRasterBindings& bindings);

// {min(counter, capacity), 1, 0, 0}.
void runDrawArgumentsThread(std::span<const std::uint32_t> rasterCounter,
                            std::span<const std::uint32_t> constants,
                            std::span<std::uint32_t> drawArguments);

}  // namespace kv::compute
