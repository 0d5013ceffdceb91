// The host side of LISP's SSGET: selection sets of all objects or of a window or crossing box,
// narrowed by a type or layer filter, and their token lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "lisp/lisp_value.h"

namespace kv {

class Document;
struct BoundsSelection;

// The selection set of one SSGET call: _X (every selectable entity), _W or _C with two points
// (the document's window or crossing selection), each optionally with a filter as the last
// argument. Nil for an empty selection or a failure; the error, when asked for, is cleared
// first and receives the reason of a failure. The selection is left alone; only the store's
// bounds cache and spatial index may be brought up to date.
LispValue evaluateSsget(Document& document, const std::vector<LispValue>& arguments,
                        std::string* error);

// ($KVSEL entity-tokens... block-tokens... leaf-tokens...) in selection order.
LispValue makeSelectionSetTokenList(const BoundsSelection& selection);

// "KVENT:<id>", "KVBLOCK:<id>" and "KVSEM:<source id>:<leaf id>", in unsigned decimal.
std::string entityToken(std::uint64_t id);
std::string blockInstanceToken(std::uint64_t id);
std::string semanticLeafToken(const DwgSemanticSelectionRef& leaf);

// The upper-cased text of a string or symbol without its underscores ("_w" and "W_" give "W");
// empty text for any other value.
std::string normalizeSsgetMode(const LispValue& value);

// The point of a list whose first two items are finite numbers; none otherwise.
std::optional<LispPoint> lispPointArgument(const LispValue& value);

}  // namespace kv
