// Building a host's next reference registry: a clone of the one it has, the nested references
// of an attached source merged in, and every loaded source document linked to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "xref/xref_registry.h"

namespace kv {

class Document;

// A new registry holding the host's sources and placements (found through its owner pointer,
// else its link); empty when the host has none. Sources get new ids in the same order; loaded
// sources link to the new registry.
std::shared_ptr<XrefRegistry> cloneXrefRegistry(const Document& host);

// Registers every source and placement of nested in registry, the nested drawing's own top
// level (parent 0) hanging under rootSourceId. Succeeds at once when nested is empty.
bool registerNestedXrefAssets(XrefRegistry& registry, std::uint64_t rootSourceId,
                              const XrefRegistry& nested, std::string* error = nullptr);

// Every loaded source document drops any registry it owned and links to this one with its id.
void relinkXrefSourceDocuments(const std::shared_ptr<XrefRegistry>& registry);

}  // namespace kv
