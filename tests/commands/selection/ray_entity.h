// A stored ray for the selection tests: the store has no ray adder, ray sources leave a line
// record marked as a ray.
#pragma once

#include <cstdint>

#include "document/document.h"

namespace kv::test {

// A ray from base along direction, as a ray source would leave it.
inline std::uint64_t addRayEntity(Document& doc, Vec2 base, Vec2 direction) {
  Vec2 end = base + direction;
  const std::uint64_t id = doc.store.addLine(base, end, doc.defaultEntityStyle());
  LineRecord& record = doc.store.lines[doc.store.entityIndex.at(id).index];
  record.isRay = 1;
  record.a = base;
  record.b = direction;
  doc.store.noteEntityChanged(id);
  return id;
}

}  // namespace kv::test
