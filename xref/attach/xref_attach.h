// Attaching a loaded drawing to the open one as an external reference, all at once or not at
// all.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "xref/xref_placement_input.h"

namespace kv {

class Document;

// The source's stem, made safe for a definition name, unless a definition of the host has it
// (ASCII case folded); else the stem with "_2" .. "_99999"; empty when every one is taken.
std::string uniqueXrefDefinitionName(const Document& host,
                                     const std::filesystem::path& resolvedPath);

// Gives the host a reference definition, one instance of it at the placement, a root node of
// its reference tree, a registry placement and a fresh reference database. hostPath is empty
// for a drawing never saved. On failure the host's block tree, reference tree, registry and
// database stay as they were and error holds the reason; on success error is cleared.
bool attachXref(Document& host, const std::filesystem::path& hostPath,
                const std::filesystem::path& sourcePath, std::shared_ptr<Document> source,
                const XrefPlacementInput& placement, std::string* error = nullptr);

}  // namespace kv
