// The object tests and option words of CHAMFER and FILLET.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class Document;

// An open polyline made of segments that can be told apart: more than two vertices, or two
// with a straight first segment. A two-vertex polyline with a bulge is one native arc.
bool isSegmentedOpenPolyline(const Document& document, std::uint64_t id);

// "KEY=value": the value as typed (its case kept) when the upper-cased token begins with the
// key and "=", else empty.
std::optional<std::string> inlineOptionValue(std::string_view optionForm,
                                             std::string_view valueForm, std::string_view key);

}  // namespace kv
