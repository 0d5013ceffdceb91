// Coordinate reads from CAD source payloads and the empty source.
#include "core/cad_source/cad_entity_source.h"

#include <cmath>
#include <stdexcept>

#include "core/codec/little_endian.h"

namespace kv {

double CadEntitySource::coordinateAt(std::size_t offset) const {
  if (!payload || offset > payload->size() || payload->size() - offset < 8) {
    throw std::runtime_error("truncated CAD source coordinate");
  }
  const double value = loadF64Le(payload->data() + offset);
  if (!std::isfinite(value)) throw std::runtime_error("nonfinite CAD source coordinate");
  return value;
}

Vec2 CadEntitySource::placedPointAt(std::size_t offset) const {
  const double x = coordinateAt(offset);
  const double y = coordinateAt(offset + 8);
  return placement.apply({x, y});
}

std::shared_ptr<CadEntitySource> makeCadEntitySource() {
  return std::make_shared<CadEntitySource>();
}

}  // namespace kv
