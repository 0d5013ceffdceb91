// Turning one staged DWG entity into native records of a geometry store, each carrying the
// entity's handle and CAD source, either as a model-space entity or as components of the block
// definition that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"

namespace kv {

class Document;
class GeometryStore;
struct DwgStagedEntity;
struct DwgStagingDocument;
struct TextSourceFrame;

// Where the records of one definition member go.
struct DwgComponentContext {
  Document& document;
  // Staged definition index to block definition id.
  const std::vector<std::uint32_t>& definitionIds;
  std::int32_t ownerDefinition = -1;
  // "MLINE", "HATCH" or "DWG".
  std::string_view componentName;
  const DwgStagedEntity& entity;
};

// The component name of a definition member of the given staged type.
std::string_view dwgComponentName(std::uint8_t type);

// The points a staged CIRCLE or ARC is sampled at: 8 to 512 segments of at most pi / 32, and
// the closing point.
std::size_t dwgCircularPointCount(const DwgStagedEntity& entity);

// The style a staged entity has by its own fields: layer, colour, linetype and its scale, and
// invisibility.
EntityStyle dwgOwnStyle(const DwgStagedEntity& entity, const DwgStagingDocument& staging,
                        const std::vector<std::uint32_t>& layerIds);

// Lives for one materialisation and is shared by its definition and model-space phases. INSERTs
// and VIEWPORTs are never handed to it. The store's adders throw for invalid input (a polyline's
// invalid-argument error excepted, which becomes the error text) and those errors pass to the
// caller; records already added then stay in the store.
class DwgEntityMaterializer {
 public:
  // scratch is the reused point buffer of circles, arcs and multi-paths; skippedTexts counts
  // the empty texts passed over. error may be null.
  DwgEntityMaterializer(const std::vector<std::uint32_t>& layerIds,
                        const DwgStagingDocument& staging, GeometryStore& store, std::string* error,
                        std::vector<Vec2>& scratch, std::uint64_t& skippedTexts);

  // True when at least one record was made and attached to the owner definition (every attach
  // succeeding), or the entity is an empty text passed over.
  bool materializeComponent(const DwgStagedEntity& entity, const AffineFunction2D& placement,
                            const DwgComponentContext& component);
  // True when at least one record was made, or the entity is an empty text passed over.
  bool materializeRoot(const DwgStagedEntity& entity, const AffineFunction2D& placement);

 private:
  bool materialize(const DwgStagedEntity& entity, const AffineFunction2D& placement,
                   const DwgComponentContext* component);
  EntityStyle styleOf(const DwgStagedEntity& entity) const;

  void addCircular(bool fullCircle);
  bool addPolyline();
  void keepEllipse(std::uint64_t id, bool closed);
  void addText();
  void addMultiPath();
  void addHatch();
  void addDimension();
  void addFill(std::uint8_t materialKind, double opacity);
  void addImage();

  // Stores handle and source on a new record and counts it; in component mode also attaches it
  // to the owner definition.
  void finish(std::uint64_t id);
  void finishRoot(std::uint64_t id);
  void finishComponent(std::uint64_t id);

  const std::vector<std::uint32_t>& layerIds_;
  const DwgStagingDocument& staging_;
  GeometryStore& store_;
  std::string* error_;
  std::vector<Vec2>& scratch_;
  std::uint64_t& skippedTexts_;

  // The entity being materialised.
  const DwgStagedEntity* entity_ = nullptr;
  const DwgComponentContext* component_ = nullptr;
  AffineFunction2D placement_;
  EntityStyle style_;
  bool made_ = false;
  bool attachFailed_ = false;
};

}  // namespace kv
