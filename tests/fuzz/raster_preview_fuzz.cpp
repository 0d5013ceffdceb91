// The default raster path over arbitrary previews: sizes, pixel bytes that may not match them,
// and clip polygons with any coordinates, NaN and infinities included.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "render/core/render_backend.h"

namespace {

// Keeps one input's work small: at most 64 by 64 pixels and 16 clip vertices.
constexpr std::size_t kMaxSide = 64;
constexpr std::size_t kMaxClipVertices = 16;

// Leaves drawRasterImage to the base class, so the inherited implementation runs and its polygons
// arrive in fillPolygon below.
class CountingBackend final : public kv::render::IRenderBackend {
 public:
  void drawLine(kv::Vec2, kv::Vec2, const kv::render::PrimitiveStyle&) override {}
  void fillPolygon(std::span<const kv::Vec2> points, const kv::render::PrimitiveStyle&) override {
    if (points.size() < 3) __builtin_trap();
    vertices += points.size();
  }
  void drawDot(kv::Vec2, double, const kv::render::PrimitiveStyle&) override {}
  void drawText(const kv::render::TextPrimitive&, const kv::render::PrimitiveStyle&) override {}
  std::size_t vertices = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Three header bytes are needed. A shorter input would also make the unsigned size - offset
  // below wrap around.
  if (size < 3) return 0;
  auto preview = std::make_shared<kv::CadRasterPreview>();
  // The remainder runs from 0 to 64, so empty images are tried too: byte 200 gives 5 and byte 130
  // gives 0.
  preview->width = static_cast<std::uint32_t>(data[0] % (kMaxSide + 1));
  preview->height = static_cast<std::uint32_t>(data[1] % (kMaxSide + 1));
  const std::size_t clipCount = data[2] % (kMaxClipVertices + 1);
  std::size_t offset = 3;
  std::vector<kv::Vec2> clip;
  // A vertex is read only while 16 bytes remain, so offset never passes size. With 40 bytes and a
  // count of 5, two vertices are read and the last 5 bytes become pixels.
  for (std::size_t i = 0; i < clipCount && size - offset >= 2 * sizeof(double); ++i) {
    kv::Vec2 p;
    // Copied bytewise because the data at this offset need not be aligned for a double.
    std::memcpy(&p.x, data + offset, sizeof(double));
    std::memcpy(&p.y, data + offset + sizeof(double), sizeof(double));
    clip.push_back(p);
    offset += 2 * sizeof(double);
  }
  for (std::size_t i = offset; i < size; ++i)
    preview->pixels.push_back(std::byte{data[i]});
  const kv::render::RasterCorners corners{kv::Vec2{0, 0}, kv::Vec2{1, 0}, kv::Vec2{1, 1},
                                          kv::Vec2{0, 1}};
  CountingBackend backend;
  backend.drawRasterImage(preview, corners, clip, kv::render::PrimitiveStyle{});
  return 0;
}
