// A host drawing with a reference registry, loaded and unloaded source drawings, placements and
// the host instances that stand for their copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv::test {

struct ReferenceHost {
  ReferenceHost() : registry(std::make_shared<XrefRegistry>()) { attach(host); }

  void attach(Document& document) {
    document.xrefRegistry = registry;
    document.xrefRegistryWeak = registry;
  }

  // A loaded source holding the lines.
  std::uint64_t source(const std::string& name,
                       const std::vector<std::pair<Vec2, Vec2>>& lines = {}) {
    auto document = std::make_shared<Document>();
    for (auto [a, b] : lines)
      document->store.addLine(a, b, document->defaultEntityStyle());
    drawings.push_back(document);
    return registry->registerLoadedSource("/nonexistent/" + name + ".dwg", document, 1);
  }

  std::uint64_t unloadedSource(const std::string& name) {
    return registry->registerSourceState("/nonexistent/" + name + ".dwg", kXrefSourceNotLoaded);
  }

  static XrefPlacement placement(std::uint64_t parent, std::uint64_t source,
                                 const AffineFunction2D& transform, std::string key) {
    XrefPlacement placed;
    placed.parentSource = parent;
    placed.source = source;
    placed.transform = transform;
    placed.key = std::move(key);
    return placed;
  }

  std::uint64_t place(const XrefPlacement& placed) { return registry->registerPlacement(placed); }

  // A top-level instance of a reference definition (or, with reference false, of a plain one)
  // carrying the handle.
  std::uint64_t hostInstance(const std::string& handle, const AffineFunction2D& world,
                             bool reference = true) {
    const std::uint32_t definition =
        host.blocks.createDefinitionWithMembers("R" + std::to_string(++definitions), {});
    if (reference) host.blocks.setDefinitionXrefPath(definition, true, false, "r.dwg");
    return host.blocks.addInstance(definition, world, 0, 0, handle);
  }

  Document host;
  std::shared_ptr<XrefRegistry> registry;
  std::vector<std::shared_ptr<Document>> drawings;
  int definitions = 0;
};

inline XclipBoundary squareClip(double minX, double minY, double maxX, double maxY) {
  const std::vector<Vec2> square{{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
  return makeClipStackEntry(true, false, square, 1);
}

}  // namespace kv::test
