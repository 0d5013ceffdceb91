// A line on a given layer for the selection tests, with style flags added to the document's
// default style.
#pragma once

#include <cstdint>

#include "document/document.h"

namespace kv::test {

inline std::uint64_t addLayeredLine(Document& doc, Vec2 a, Vec2 b, std::uint32_t layer,
                                    std::uint16_t extraFlags = 0) {
  EntityStyle style = doc.defaultEntityStyle();
  style.layerId = static_cast<std::int32_t>(layer);
  style.flags |= extraFlags;
  return doc.store.addLine(a, b, style);
}

}  // namespace kv::test
