// The entity-type and layer filter of a LISP selection set request: its parse from the LISP
// value and the names it compares against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class GeometryStore;
class LispValue;

struct SsgetFilter {
  std::string error;                    // empty when the filter is valid, else the reason
  std::vector<std::string> typeNames;   // group-0 values, upper-cased
  std::vector<std::string> layerNames;  // group-8 values, upper-cased
};

// The filter given as a list of (code value) or (code . value) clauses with codes 0 and 8; no
// filter or nil is the empty filter. The first bad clause ends the parse with its reason.
SsgetFilter parseSsgetFilter(const LispValue* filter);

// The name an entity answers to in a type filter: LINE, LWPOLYLINE, CURVE, HATCH, POINT,
// DIMENSION, TEXT or MTEXT by its record; ENTITY for any other kind or an unknown id.
std::string ssgetEntityTypeName(const GeometryStore& store, std::uint64_t id);

// True when one item of the comma-separated list equals the name, both upper-cased; items are
// not trimmed, so " ARC" does not equal "ARC".
bool commaListContains(std::string_view list, std::string_view name);

}  // namespace kv
