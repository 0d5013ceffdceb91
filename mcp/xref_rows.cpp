// The rows of query_xrefs.
#include <memory>
#include <string_view>

#include "core/path/utf8_path.h"
#include "document/document.h"
#include "mcp/command_bridge.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// The text after the last separator; paths recorded on Windows use backslashes.
std::string fileNamePart(std::string_view path) {
  // For example, "C:\refs\site.dwg" gives "site.dwg"; a path without a separator is returned
  // whole, and one that ends in a separator gives an empty name.
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Maps a registry source state to a row status. The cycle and invalid codes have no counterpart
// here, so a placement row does not carry them.
std::uint8_t statusOfSource(std::uint8_t state) {
  switch (state) {
    case kXrefSourceLoaded:
      return kMcpXrefResolved;
    case kXrefSourceUnavailable:
      return kMcpXrefMissing;
    case kXrefSourceLoadFailed:
      return kMcpXrefLoadFailed;
    default:
      return kMcpXrefUnresolved;
  }
}

McpXrefEntry placementRow(const XrefRegistry& registry, const XrefPlacement& placement) {
  McpXrefEntry row;
  row.id = placement.id;
  row.parent = placement.parentSource;
  row.source = placement.source;
  // Stays null when no source has the placement's id; the row then falls back to the placement's
  // own path, reads as unresolved and counts as not loaded.
  const XrefSource* source = nullptr;
  for (const XrefSource& candidate : registry.sources()) {
    if (candidate.id == placement.source) {
      source = &candidate;
      break;
    }
  }
  row.path = pathToUtf8(source ? source->path : placement.path);
  row.status = source ? statusOfSource(source->state) : std::uint8_t{kMcpXrefUnresolved};
  row.loaded = source && source->state == kXrefSourceLoaded;
  // Taken from row.path, so the path has to be set first.
  row.name = fileNamePart(row.path);
  row.overlay = placement.overlay == 1;
  row.visible = placement.enabled != 0;
  // Placements carry no lock of their own.
  row.locked = false;
  row.cleanAuthority = true;
  return row;
}

}  // namespace

std::vector<McpXrefEntry> McpCommandBridge::listXrefs() const {
  std::vector<McpXrefEntry> rows;
  // The lock keeps the registry alive while its placements are read. A live registry with no
  // placements gives an empty list; the stored tree is used only when the registry is gone.
  if (const std::shared_ptr<XrefRegistry> registry = document_->xrefRegistryWeak.lock()) {
    rows.reserve(registry->placements().size());
    for (const XrefPlacement& placement : registry->placements()) {
      rows.push_back(placementRow(*registry, placement));
    }
    return rows;
  }
  rows.reserve(document_->xrefTree.nodes.size());
  for (const XrefTreeDb::Node& node : document_->xrefTree.nodes) {
    McpXrefEntry row;
    row.id = node.id;
    row.parent = node.parentId;
    // A stored node stands for its own source, so both fields get the same id.
    row.source = node.id;
    row.name = node.definitionName;
    row.path = node.recordedPath;
    // Copied without a mapping, unlike a registry state, so kind has to use the row's status codes
    // already.
    row.status = node.kind;
    row.overlay = node.overlay != 0;
    row.loaded = node.loaded != 0;
    row.visible = true;
    row.locked = false;
    row.cleanAuthority = false;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kv
