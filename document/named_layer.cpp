/*
 * Looks a layer up by name first and creates it only when that fails.
 */
#include "document/named_layer.h"

#include "document/document.h"

namespace kv {

std::uint32_t ensureNamedLayer(Document& document, const std::string& name) {
  if (const auto id = document.layers.findIdByName(name)) return *id;
  return document.layers.ensureLayer(name).value_or(0);
}

}  // namespace kv
