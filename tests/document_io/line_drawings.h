// Drawings of unit vertical lines for the file, checkpoint, session and autosave tests. Lines
// added by addLines stand at the next free x, so every added line changes the drawing.
#pragma once

#include <cstdint>

#include "document/document.h"

namespace kv::test {

inline std::uint64_t addLine(Document& document, double x) {
  Vec2 a{x, 0};
  Vec2 b{x, 1};
  return document.store.addLine(a, b, EntityStyle{});
}

inline void addLines(Document& document, int count) {
  const double first = static_cast<double>(document.store.entityIndex.size());
  for (int i = 0; i < count; ++i)
    addLine(document, first + i);
}

inline Document documentWithLines(int count) {
  Document document;
  addLines(document, count);
  return document;
}

}  // namespace kv::test
