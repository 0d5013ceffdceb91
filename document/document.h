// One drawing in memory: its entities, layers, blocks, plot styles, links to the shared objects
// of other subsystems, the selection and editing scope, and the drawing settings.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "commands/records/command_usage_table.h"
#include "commands/records/dwg_semantic_selection_ref.h"
#include "core/blocks/block_tree.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/point_figure.h"
#include "core/geometry/vec2.h"
#include "core/layers/layer_table.h"
#include "core/store/entity_style.h"
#include "core/store/geometry_store.h"
#include "core/text/default_text_style.h"
#include "document/document_settings.h"
#include "document/id_set.h"
#include "plot/plot_styles/plot_style_table.h"
#include "xref/xref_tree.h"

namespace kv {

class DwgSemanticStore;
struct PolylineCorner;
struct SsgetFilter;
struct DocumentCheckpoint;
struct ImportRecoveryTree;
class SuchObjectIndex;
class Ostrelin64TextIndex;
class LegacyLinkRegistry;
class XrefRegistry;
struct XrefPlacement;
struct XrefInsertSource;
namespace compute {
class DwgGpuSceneCache;
}
namespace kalvgit {
struct SourceLink;
}
namespace storage {
class TextKalvDb;
}

// The frame of the innermost BLOCKEDIT instance in world coordinates.
struct BlockEditFrame {
  std::uint64_t instanceId = 0;
  std::uint32_t definitionId = 0;
  AffineFunction2D placement;
  // min x, min y, max x, max y of the definition.
  std::array<float, 4> localBounds{0.0f, 0.0f, 0.0f, 0.0f};
  // World images of (min, min), (max, min), (max, max), (min, max).
  std::array<Vec2, 4> corners{};
  Aabb2 worldBounds;

  bool isValid() const;
};

// An instance's clip boundary mapped into world coordinates.
struct InstanceClipBoundary {
  std::uint64_t instanceId = 0;
  std::uint8_t enabled = 0;
  std::uint8_t inverted = 0;
  std::vector<Vec2> polygon;
  Aabb2 bounds;

  bool isValid() const;
  // Whether the point shows through the boundary; everything shows when it does not clip.
  bool containsPoint(Vec2 point) const;
  // A fast reject by the bounds alone: a box outside the polygon but within the bounds may
  // show, and an inverted boundary may show any box.
  bool mayShowBox(const Aabb2& box) const;
};

// Copies are deep for the document's own data and share the objects of other subsystems.
// One thread uses a document at a time.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document& other);
  // All or nothing: a failure while copying leaves this document as it was.
  Document& operator=(const Document& other);
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;

  EntityStyle defaultEntityStyle() const;
  DraftingSettings draftingSettings() const { return drafting; }
  void setDraftingSettings(const DraftingSettings& settings) { drafting = settings; }
  void clearSelection();
  // Replace one side of the selection; the other side stays.
  void setEntitySelection(std::vector<std::uint64_t> ids);
  void setInstanceSelection(std::vector<std::uint64_t> ids);

  // The innermost BLOCKEDIT instance; 0 when none.
  std::uint64_t activeBlockEditInstance() const;
  bool isInWorkingScope(std::uint64_t instanceId) const;
  // In the working scope and not placed by an insert marked invisible; locks do not matter.
  bool isInstanceSelectable(std::uint64_t instanceId) const;
  // Whether the instance is the in-place edit root or lies at most 256 parents below it; false
  // while no in-place edit is open.
  bool isWithinEditScope(std::uint64_t instanceId) const;
  bool isEntityVisible(std::uint64_t id) const;
  bool isEntitySelectable(std::uint64_t id) const;
  bool isEntityEditable(std::uint64_t id) const;
  // Whether the entity passes a LISP selection filter: its type name in one of the type
  // entries and its layer's name in one of the layer entries, where each group is given.
  // Defined beside the filter's parse.
  bool matchesSsgetFilter(std::uint64_t id, const SsgetFilter& filter) const;
  BlockEditFrame blockEditFrame() const;
  bool isXrefInstance(std::uint64_t instanceId) const;
  // The reference placement of the instance in the registry; null when there is none. Valid
  // while this document holds the registry and no placement is added.
  const XrefPlacement* xrefAssetForInstance(std::uint64_t instanceId) const;
  InstanceClipBoundary worldClipBoundary(std::uint64_t instanceId) const;
  // XREFEDIT: the loaded registry source a reference instance shows; out is written only on
  // success, else error says why. Defined with the attach (xref/attach).
  bool resolveXrefInsertSource(std::uint64_t instanceId, XrefInsertSource& out,
                               std::string* error = nullptr) const;
  // The instance that stands in this drawing for one copy of a reference placement: of the
  // reference instances in the working scope whose handle is the placement's key, the one whose
  // world placement lies closest to the copy's, the first in instance order on a tie; 0 when
  // there is none. Defined beside the reference selection walks (commands/selection).
  std::uint64_t xrefHostInstance(const XrefPlacement& placement,
                                 const AffineFunction2D& copyTransform) const;

  // TRIM and EXTEND of one target against one boundary, a LINE or an ARC: the target is replaced
  // by a new record in its style, or nothing changes and the result is false. The boundary never
  // changes. Their bodies live with the other editing kernels (commands/editing).
  bool trimAtBoundary(std::uint64_t targetId, std::uint64_t boundaryId, Vec2 pick);
  bool extendToBoundary(std::uint64_t targetId, std::uint64_t boundaryId, Vec2 pick);
  bool trimLineAtLine(std::uint64_t targetId, std::uint64_t boundaryId, Vec2 pick);
  // LENGTH: a line's length, a path's stored segments (with the closing one when closed), a
  // surface's loops; 0 for a ray and for anything else.
  double curveLength(std::uint64_t id) const;
  // FILLET and CHAMFER at a vertex of an open polyline: the polyline comes back under a new id
  // with the corner cut; 0 and nothing changed when the cut does not fit.
  std::uint64_t replacePolylineCorner(std::uint64_t polylineId, const PolylineCorner& corner,
                                      double incomingDistance, double outgoingDistance,
                                      double bulge);

  // The BLOCKEDIT side of drawing and erasing (commands/runtime). Outside BLOCKEDIT attaching
  // is a no-op that succeeds; inside, the entity becomes a component of the edited definition,
  // and a failed bounds refresh takes the component away again and answers false.
  bool attachToBlockEdit(std::uint64_t entityId);
  // Erases the entity; a component of the edited definition is unlinked first and kept while
  // another definition still shows it. False when the unlinking fails.
  bool eraseInBlockEdit(std::uint64_t entityId);

  // Selection edits (commands/runtime). An empty list passes both tests.
  bool allEntitiesEditable(const std::vector<std::uint64_t>& entityIds) const;
  bool allInstancesUnlocked(const std::vector<std::uint64_t>& instanceIds) const;
  // Maps the entities and instances in place; components of the edited definition are mapped
  // in its own coordinates. Ids that are not there are passed over.
  void transformSelection(const std::vector<std::uint64_t>& entityIds,
                          const std::vector<std::uint64_t>& instanceIds, const Matrix3& matrix);
  // LOCK and UNLOCK: instances get their lock flag, components of the edited definition theirs,
  // other entities the not-editable style flag. Returns how many objects changed.
  std::size_t setLocked(const std::vector<std::uint64_t>& entityIds,
                        const std::vector<std::uint64_t>& instanceIds, bool locked);
  bool isEditable(std::uint64_t id) const { return isEntityEditable(id); }
  // Whether candidate is the instance or one of its parents, at most 256 levels up; a null
  // candidate never is.
  bool isInstanceOrAncestor(std::uint64_t instanceId, std::uint64_t candidate) const;
  // BLOCKEDIT, XREFEDIT, XCLIP, EXPLODE and the imported-leaf pick: the drawing is promoted and
  // the block instance made from the one selected imported object becomes the selection. True
  // at once without an imported drawing; else false with the reason in error (when given) and
  // the document as it was; exceptions of the geometry store pass to the caller.
  bool promoteSelectedSemanticBlock(std::string* error);
  // XCLIP (commands/runtime): the clip stored on the instance and, with a reference registry,
  // on its placement there (true only when both took it). The world form maps the polygon into
  // the instance first and stores it enabled and not inverted; the other two rewrite the stored
  // clip, which needs at least three points.
  bool setXrefClip(std::uint64_t instanceId, bool enabled, bool inverted,
                   std::span<const Vec2> polygon);
  bool setXrefClipWorld(std::uint64_t instanceId, std::span<const Vec2> worldPolygon);
  bool setXrefClipEnabled(std::uint64_t instanceId, bool enabled);
  bool toggleXrefClipInverted(std::uint64_t instanceId);
  // SELXREF: the selection becomes the external-reference placements in scope; their count.
  std::size_t selectXrefInstances();
  // Gives the target the source's style (and a surface's hatch, a text's height, rotation, font,
  // spacing and width). All or nothing.
  bool matchProperties(std::uint64_t sourceId, std::uint64_t targetId);

  // Erases every entity whose style carries the generated-shadow marker, on whatever layer, in
  // ascending id order; returns how many were erased. Defined with the shadow output
  // (compute/solar_shadow).
  std::uint64_t removeGeneratedShadowSurfaces();

  // Layers named in commands (commands/runtime): a decimal id of an existing layer, else a name.
  std::optional<std::uint32_t> resolveLayerRef(std::string_view text) const;
  // Whether any entity's style names the layer, or an imported DWG leaf draws on it.
  bool isLayerInUse(std::uint32_t layerId) const;

  // Native files, checkpoints and saving by type; defined with the file format (document_io/).
  // Each returns false with the reason in error (when given) on any failure.
  //
  // Writes the file through "<path>.tmp", which replaces the target only once complete and
  // flushed. Lazy DWG content is compiled first; adoptTarget, when given and a compile took
  // place, receives the compiled drawing.
  bool saveKvbinFile(const std::filesystem::path& path, std::string* error = nullptr,
                     Document* adoptTarget = nullptr) const;
  // The window's save: afterwards a lazy DWG drawing holds the compiled native content.
  bool saveNativeFile(const std::filesystem::path& path, std::string* error = nullptr);
  // Whether other holds everything this document holds, with identical content.
  bool isExtendedBy(const Document& other, bool strictlyMore) const;
  // The bytes that compare everything but the entities, and those of one entity.
  std::vector<std::uint8_t> nativeStateKey() const;
  std::vector<std::uint8_t> entityKey(std::uint64_t id) const;
  bool captureNativeFingerprint(std::vector<std::uint8_t>& out, std::string* error = nullptr) const;
  bool captureNativeImage(std::vector<std::uint8_t>& out, std::string* error = nullptr) const;
  // Fills out (its label and revision id set by the caller), reusing previous's native image
  // when nothing it holds changed; out is unchanged on failure.
  bool captureCheckpoint(DocumentCheckpoint& out, std::string* error = nullptr,
                         const DocumentCheckpoint* previous = nullptr) const;
  // The bytes by which an unchanged document is recognised within one run.
  bool captureRevision(std::vector<std::uint8_t>& out, std::string* error = nullptr) const;
  // ".kvbin" natively, ".dxf" and ".dwg" through a verified staging file; the target is
  // unchanged on failure.
  bool saveAsCadFile(const std::filesystem::path& path, std::string* reason = nullptr) const;

  // Imported DWG content made native; defined with the DWG materialiser (dwg/materialize).
  // Each returns false with the reason in error (when given) and leaves the document as it
  // was; exceptions of the geometry store pass to the caller.
  //
  // The whole semantic drawing, with the native replacements of the edit overlay, becomes
  // native geometry, blocks and layers (keeping the user's layer states), and the semantic
  // store is dropped. True at once for a drawing without one.
  bool promoteDwgSemanticGraph(
      std::string* error,
      std::function<void(std::uint64_t, std::uint64_t, std::string_view)> progress);
  // The one selected model-space LINE, POINT, TEXT or MTEXT becomes a selected native entity
  // recorded in the edit overlay. An empty semantic selection gives true, or false with
  // textOnly; with textOnly only a text may be promoted.
  bool promoteSelectedDwgRoots(std::string* error, bool textOnly);
  // DXF export, defined with the DXF writer (dxf/writer). Writes the drawing as one AC1032 DXF
  // file that keeps its block hierarchy, or refuses with one message and leaves the destination
  // untouched; the document itself never changes.
  bool exportDxf(const std::filesystem::path& destination, std::string* error = nullptr) const;
  // Throw the first refusal: a CAD source the file cannot carry, dimension style data.
  void checkDxfExportSources() const;
  void collectDxfDimStyles(std::span<const DimStyleRecord> importedStyles) const;
  // The reference placement's clip for an external-reference instance, else the instance's own.
  const XclipBoundary& xclipForInstance(const BlockInstance& instance) const;

  GeometryStore store;
  std::vector<DimStyleRecord> dimStyleTable;
  std::shared_ptr<DwgSemanticStore> semanticStore;
  // DWG semantic source id (bit 63 set) to the native entity materialised from it.
  std::unordered_map<std::uint64_t, std::uint64_t> dwgEditOverlay;
  std::shared_ptr<std::filesystem::path> sourcePath;
  // The verified snapshot of the imported source; empty when none was taken.
  std::shared_ptr<const kalvgit::SourceLink> sourceLink;
  // Set by nothing; passed on by copies and recorded with revision checkpoints.
  std::shared_ptr<void> checkpointShared;
  std::shared_ptr<compute::DwgGpuSceneCache> dwgGpuScene;
  std::shared_ptr<compute::DwgGpuSceneCache> nativeGpuScene;
  std::shared_ptr<SuchObjectIndex> suchIndex;
  std::shared_ptr<Ostrelin64TextIndex> findIndex;
  std::shared_ptr<storage::TextKalvDb> textStore;
  SuchResults suchResults;
  LayerTable layers;
  BlockTree blocks;
  XrefTree xrefTree;
  LegacyLinkedProjectionTable legacyProjections;
  std::shared_ptr<LegacyLinkRegistry> legacyLinks;
  std::weak_ptr<LegacyLinkRegistry> legacyLinksWeak;
  std::shared_ptr<XrefRegistry> xrefRegistry;
  std::weak_ptr<XrefRegistry> xrefRegistryWeak;
  // The reference registry this drawing uses: the one it owns, else the one it is linked to.
  std::shared_ptr<XrefRegistry> activeXrefRegistry() const;
  // The legacy link registry this drawing uses: the one it owns, else the one it is linked to.
  std::shared_ptr<LegacyLinkRegistry> activeLegacyLinks() const;
  std::uint64_t xrefOwnerKey = 0;
  std::shared_ptr<XrefTreeDb> xrefTreeDb;
  // What the import that made this drawing did not carry over; replaced by the next import.
  std::shared_ptr<const ImportRecoveryTree> importRecoveryTree;
  Aabb2 snapRegion;
  std::uint8_t snapRegionEnabled = 0;
  CommandUsageTable commandUsage;
  PlotStyleTable plotStyles;
  // CTBON / CTBOFF.
  std::uint8_t plotStyleDisplay = 1;
  std::string revisionText1;
  std::string revisionText2;
  std::uint32_t revisionValue = 0;
  DraftingSettings drafting;
  double ltScale = 1.0;
  double celtScale = 1.0;
  // $PDMODE and $PDSIZE: the figure every output draws for a point.
  PointDisplay pointDisplay;
  Vec2 gridOrigin;
  double gridAngle = 0.0;  // radians
  std::uint8_t clipPlaneEnabled = 0;
  Vec2 clipPlanePoint;
  Vec2 clipPlaneDirection{1.0, 0.0};
  std::unordered_map<std::uint64_t, double> solarHeights;
  std::unordered_map<std::uint64_t, double> blockSolarHeights;
  std::vector<std::string> solarCasterLayers;
  std::vector<std::uint64_t> selectedEntities;
  // The ids of the two lists for membership tests; the setters and the selection merge keep
  // them equal to the lists.
  IdSet selectedEntitySet;
  IdSet selectedInstanceSet;
  std::vector<std::uint64_t> selectedInstances;
  std::vector<DwgSemanticSelectionRef> selectedSemantic;
  // The crossing outlines that selected an entity or instance, for STRETCH; an object selected
  // without an outline has no entry.
  std::unordered_map<std::uint64_t, std::vector<std::vector<Vec2>>> entitySelectionPolygons;
  std::unordered_map<std::uint64_t, std::vector<std::vector<Vec2>>> instanceSelectionPolygons;
  // Innermost last.
  std::vector<std::uint64_t> blockEditStack;
  std::uint64_t editScopeRoot = 0;
  std::uint8_t blockEditPrecision = 0;
  double savedGridSnapSpacing = 100.0;
  std::uint8_t savedSnapMaster = 1;
  std::uint8_t savedGridSnap = 0;
  std::uint8_t isolationActive = 0;
  std::vector<std::uint64_t> isolatedEntities;
  std::vector<std::uint64_t> isolatedInstances;
  std::optional<double> lastArea;
  std::optional<Vec2> lastLinePoint;
  // The drawing point of the grip being dragged; the screen draws that grip hot.
  std::optional<Vec2> hotGripPoint;
  double textHeight = 250.0;
  double textRotation = 0.0;  // degrees
  double mtextWidth = 1800.0;
  double textLineSpacing = 1.2;
  DimensionStyle dimStyle;
  std::vector<LayoutViewport> layoutViewports;
  std::uint32_t viewportBackground = 0x212825;
  std::string textFont = "txt.shx";
};

// Empty, "txt.shx", "shx:txt.shx", "txt" and "shx:txt", ignoring ASCII case.
bool isDefaultShxStyleName(std::string_view styleName);
// The text and the style to create it with; absent for invalid UTF-8 or a NUL byte. Non-ASCII
// text in the default SHX style gets the shipped Unicode font.
std::optional<std::pair<std::string, std::string>> resolveTextStyleForContent(
    std::string text, std::string styleName);

}  // namespace kv
