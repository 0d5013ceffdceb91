// Finding a layer by name and creating it when missing, for generated output layers.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

class Document;

// The id of the layer of that name, created with the default properties when missing; 0, the
// id of layer "0", when it can be neither found nor created.
std::uint32_t ensureNamedLayer(Document& document, const std::string& name);

}  // namespace kv
