// Lines added to a test drawing in the drawing's default style.
#pragma once

#include <cstdint>

#include "core/geometry/vec2.h"
#include "document/document.h"

namespace kv::test {

inline std::uint64_t addDefaultStyleLine(Document& doc, Vec2 a, Vec2 b) {
  return doc.store.addLine(a, b, doc.defaultEntityStyle());
}

}  // namespace kv::test
