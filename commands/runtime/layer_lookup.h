// The layer list that LAYER shows and the name LAYERADD gives a new layer. Layers named in tokens
// and the in-use test are members of Document defined beside it (layer_lookup.cpp).
#pragma once

#include <string>

namespace kv {

class Document;

// "Current layer: " + the current name + " | " + every layer in table order, separated by ", ",
// each name followed by "*" when current and "[OFF]", "[FROZEN]", "[LOCKED]", "[NOPLOT]".
std::string layerListText(const Document& document);

// "Layer " + n for the smallest n from 1 to 999999 that no layer is named; "Layer New" when
// every one is taken.
std::string nextNewLayerName(const Document& document);

}  // namespace kv
