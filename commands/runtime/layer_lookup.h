// The layer list that LAYER shows. Layers named in tokens and the in-use test are members of
// Document defined beside it (layer_lookup.cpp).
#pragma once

#include <string>

namespace kv {

class Document;

// "Current layer: " + the current name + " | " + every layer in table order, separated by ", ",
// each name followed by "*" when current and "[OFF]", "[FROZEN]", "[LOCKED]", "[NOPLOT]".
std::string layerListText(const Document& document);

}  // namespace kv
