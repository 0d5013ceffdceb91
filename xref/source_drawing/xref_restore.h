// Loading the reference sources of a drawing again: the registry of a drawing read from a file
// or rebuilt from a revision state is never stored with it, so its sources are imported anew.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kv {

class Document;

// Imports a DWG or DXF source into target as the reference tasks do: ".dxf" in any case by the
// DXF import with the source's folder as the base of its own references, anything else by the
// DWG import, with default options and without a snapshot of the source. False with the
// importer's reason in error (may be null).
bool importXrefSource(Document& target, const std::filesystem::path& sourcePath,
                      std::string* error = nullptr);

// Imports a DWG or DXF source (".dxf" in any case by the DXF import with the source's folder as
// the base of its own references, anything else by the DWG import), with default options and
// without a snapshot of the source. Empty on failure, with "XREF source import failed: " and the
// importer's reason in error (may be null).
std::shared_ptr<Document> importXrefSourceDocument(const std::filesystem::path& sourcePath,
                                                   std::string* error = nullptr);

// Rebuilds the document's registry from the reference definitions of its block tree: each
// recorded path resolved against hostPath (an empty host path against the current folder),
// checked and imported once per file, its own references merged, one placement per top-level
// instance, and the reference tree built when it has no nodes yet. The block tree and the
// geometry never change. Failures while building install nothing; once installed, unavailable
// sources give false with "<N> external references unavailable (host drawing preserved)".
bool restoreXrefDependencies(Document& document, const std::filesystem::path& hostPath,
                             std::string* error = nullptr);

}  // namespace kv
