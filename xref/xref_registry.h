// The live registry of a reference graph: where each referenced file is placed in which drawing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// Source states.
enum : std::uint8_t {
  kXrefSourceNotLoaded = 0,
  kXrefSourceLoaded = 1,
  // Not a regular file, not a DWG or DXF file, or the host drawing itself.
  kXrefSourceUnavailable = 2,
  kXrefSourceLoadFailed = 3,
};

// One referenced file of the graph, unique by identity key.
struct XrefSource {
  // From 1; never reused within a registry.
  std::uint64_t id = 0;
  // The path it was last registered with.
  std::filesystem::path path;
  std::string pathKey;
  // The file identity when there is one, else the path key; never empty.
  std::string identityKey;
  // Set only while the state is kXrefSourceLoaded.
  std::shared_ptr<Document> document;
  // At least 1.
  std::uint64_t loadCount = 1;
  std::uint8_t state = kXrefSourceNotLoaded;
};

// One placement of a source in a parent drawing. (parent source, key) identifies it.
struct XrefPlacement {
  // 0 asks the registry for one.
  std::uint64_t id = 0;
  // 0 = the host drawing.
  std::uint64_t parentSource = 0;
  std::uint64_t source = 0;
  std::filesystem::path path;
  // Maps the source drawing into the parent.
  AffineFunction2D transform;
  // A polygon in the source drawing's coordinates, placed into the parent by each copy's
  // transform (not given in the parent's coordinates), as hit-testing, drawing and XCLIP use it.
  XclipBoundary clip;
  Vec2 columnSpacing;
  Vec2 rowSpacing;
  std::uint16_t columnCount = 1;
  std::uint16_t rowCount = 1;
  std::uint8_t overlay = 0;
  std::uint8_t enabled = 1;
  std::uint32_t layerId = 0;
  std::uint32_t color = 0xFFFFFF;
  std::uint8_t colorByLayer = 1;
  std::uint8_t linetypeByLayer = 1;
  std::int16_t linetypeId = 0;
  double linetypeScale = 1.0;
  std::uint32_t treeNodeId = 0;
  // The INSERT's handle text; unique per parent source when not empty.
  std::string key;

  // The box of every array copy in the parent's coordinates; empty for empty source bounds.
  Aabb2 worldBounds(const Aabb2& sourceBounds) const;
};

// Always held by a shared pointer; documents of the graph observe it weakly.
class XrefRegistry : public std::enable_shared_from_this<XrefRegistry> {
 public:
  // The first source whose identity key equals the path's; 0 for none or an empty key.
  std::uint64_t findSource(const std::filesystem::path& path) const;
  // Adds or refreshes a loaded source and links the document to this registry (its own source
  // id and registry link). 0, nothing changed, for an empty key or an empty document.
  std::uint64_t registerLoadedSource(const std::filesystem::path& path,
                                     std::shared_ptr<Document> document, std::uint64_t loadCount);
  // Adds or refreshes a source that is not loaded; an existing one drops its document and keeps
  // its load count. 0, nothing changed, for state kXrefSourceLoaded or an empty key.
  std::uint64_t registerSourceState(const std::filesystem::path& path, std::uint8_t state);
  // Gives the source with that id a newly loaded document (linked to this registry) and one
  // more load (past the largest count, 1); false when no source has the id. The source keeps its
  // identity, which a rewritten file may no longer have on disk.
  bool reloadSource(std::uint64_t sourceId, std::shared_ptr<Document> document);
  // Empty unless the source exists and is loaded.
  std::shared_ptr<Document> sourceDocument(std::uint64_t sourceId) const;

  // 0 when the source or a non-zero parent source is not registered, else as
  // insertPlacementRecord. An empty path takes the source's.
  std::uint64_t registerPlacement(XrefPlacement placement);
  // Every placement held by that parent, in registration order; valid until the next is added.
  std::vector<const XrefPlacement*> placementsOf(std::uint64_t parentSource) const;

  // The one placement with that parent source and key; null for an empty key, none, or more
  // than one. Valid until the next placement is added.
  const XrefPlacement* findPlacement(std::uint64_t parentSource, const std::string& key) const;

  // Adds a placement without source checks. 0 when its source is 0, when the edge would close
  // a cycle, or when its key is taken under that parent by another source; the id of the
  // existing placement when the key is taken by the same source.
  std::uint64_t insertPlacementRecord(XrefPlacement placement);

  // Gives the placement with that id a copy of the clip and moves the placement revision on;
  // false when no placement has the id.
  bool setPlacementClip(std::uint64_t placementId, const XclipBoundary& clip);

  const std::vector<XrefSource>& sources() const { return sources_; }
  const std::vector<XrefPlacement>& placements() const { return placements_; }
  std::uint64_t placementRevision() const { return placementRevision_; }

 private:
  bool wouldCloseCycle(std::uint64_t parentSource, std::uint64_t source) const;
  XrefSource* findSourceByKey(const std::string& identityKey);
  const XrefSource* findSourceById(std::uint64_t sourceId) const;

  std::uint64_t nextSourceId_ = 1;
  std::vector<XrefSource> sources_;
  std::uint64_t nextPlacementId_ = 1;
  std::uint64_t placementRevision_ = 1;
  std::vector<XrefPlacement> placements_;
};

}  // namespace kv
