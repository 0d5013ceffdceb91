// libFuzzer target for the SHX font reader: input is a whole SHX file. Every file is refused or
// read into shapes sorted by code, and every shape's glyph either fails or stays within the
// segment cap and the coordinate bound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "text/shx/shape_interpreter.h"
#include "text/shx/shx_font.h"

namespace kv {
namespace {

void requireShx(bool condition) {
  if (!condition) std::abort();
}

bool withinBound(double v) {
  return std::isfinite(v) && std::abs(v) <= shx::vector_text::kMaxPenCoordinate;
}

}  // namespace
}  // namespace kv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv::shx::vector_text;
  Font font;
  if (!font.parse(std::span<const std::uint8_t>(data, size))) return 0;
  kv::requireShx(!font.shapes.empty());
  Glyph glyph;
  for (std::size_t i = 0; i < font.shapes.size(); ++i) {
    if (i > 0) kv::requireShx(font.shapes[i - 1].code <= font.shapes[i].code);
    kv::requireShx(font.hasShape(font.shapes[i].code));
    if (!font.glyph(font.shapes[i].code, glyph)) {
      kv::requireShx(!glyph.valid);
      continue;
    }
    kv::requireShx(glyph.valid && glyph.segments.size() <= kMaxGlyphSegments);
    kv::requireShx(kv::withinBound(glyph.advance));
    for (const kv::shx::StrokeSegment& s : glyph.segments) {
      kv::requireShx(kv::withinBound(s.x0) && kv::withinBound(s.y0) && kv::withinBound(s.x1) &&
                     kv::withinBound(s.y1));
    }
  }
  return 0;
}
