// The per-element safety rules of the SVG import: no scripts, embedded content or event
// handlers, and no reference to anything outside the file.
#pragma once

#include <string_view>

#include "exchange/svg/svg_tokenizer.h"

namespace kv {

// Throws "Rejected unsafe SVG element: <name>", "Rejected SVG event handler: <attribute>",
// "Rejected external SVG reference" or "Rejected external SVG resource" for the first rule the
// start tag breaks. Attributes are examined in name order, so the message does not depend on
// the order of a hash map.
void validateSvgElement(const SvgToken& startTag);

// The attributes whose values may hold url(): style, fill, stroke, filter, clip-path, mask,
// cursor and the four marker attributes.
bool isSvgUrlAttribute(std::string_view name);

// True for a value that starts with a web, file or data scheme or "//", and for a value whose
// first url() is unclosed or names anything but a local "#id".
bool isExternalSvgReference(std::string_view value);

}  // namespace kv
