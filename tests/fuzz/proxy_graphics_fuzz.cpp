// libFuzzer target for the proxy graphics reader: input is a stream as an ACAD_PROXY_ENTITY
// carries it. Every stream gives a picture of finite points within the limits, and one that
// does not end where its records do says why.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "dxf/decode/internal/entities/proxy_graphics.h"

namespace kv {
namespace {

void requireProxy(bool condition) {
  if (!condition) std::abort();
}

void requireFinitePoints(const std::vector<Vec2>& points) {
  for (const Vec2 p : points)
    requireProxy(std::isfinite(p.x) && std::isfinite(p.y));
}

void checkProxyPicture(const dxf_internal::ProxyPicture& picture) {
  requireProxy(picture.points <= dxf_internal::kMaxProxyPicturePoints);
  std::size_t points = 0;
  for (const DxfCompositePiece& piece : picture.pieces) {
    if (const auto* path = std::get_if<DxfPathGeometry>(&piece)) {
      requireProxy(path->points.size() >= 2);
      requireFinitePoints(path->points);
      points += path->points.size();
    } else if (const auto* area = std::get_if<DxfAreaGeometry>(&piece)) {
      requireProxy(area->loops.size() == 1 && area->loops[0].size() >= 3);
      requireFinitePoints(area->loops[0]);
      points += area->loops[0].size();
    } else {
      const DxfTextGeometry& text = std::get<DxfTextGeometry>(piece);
      requireProxy(!text.text.empty() && text.height > 0.0 && std::isfinite(text.height));
      requireProxy(std::isfinite(text.position.x) && std::isfinite(text.position.y));
      requireProxy(std::isfinite(text.rotation) && std::isfinite(text.slant.widthFactor));
      points += 1;
    }
  }
  requireProxy(points == picture.points);
}

}  // namespace
}  // namespace kv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  for (const double unitScale : {1.0, 25.4})
    kv::checkProxyPicture(kv::dxf_internal::readProxyGraphics(bytes, unitScale));
  return 0;
}
