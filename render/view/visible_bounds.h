// The area a drawing's visible content covers: its own entities, its block instances through
// nested definitions, its imported DWG content and its loaded references through nested
// references. Zoom extents, the fits after imports and editing starts, version compare and the
// print placement frame what these return.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geometry/aabb2.h"

namespace kv {

class Document;
struct TextRecord;

// forPlot counts only what prints (layers on, thawed and plottable), measures text and
// dimension text by their SHX strokes and visits every visible DWG leaf; without it layers need
// only be on and DWG content counts by its robust box, or by its full box with fullExtents.
// Empty when nothing counts. The document is not changed (the store's bounds cache aside).
std::optional<Aabb2> visibleBoundsWithXrefs(const Document& document, bool fullExtents,
                                            bool forPlot);
// What zoom extents frames: everything that is shown, DWG content by its full box (fullExtents
// on, forPlot off).
std::optional<Aabb2> visibleBoundsWithXrefsDefault(const Document& document);

// A text's or dimension's stored box united with the box of its SHX strokes, which may reach
// past it (wide glyphs, oblique slant); any other entity, or text that cannot be laid out, gives
// the stored box. defaultFont stands in for a text without a font of its own.
Aabb2 textAwareEntityBounds(const Document& document, std::uint64_t id,
                            std::string_view defaultFont);
// The same for a text record of its own: its estimated box united with its SHX strokes' box.
Aabb2 textAwareTextBounds(const TextRecord& text, std::string_view defaultFont);

}  // namespace kv
