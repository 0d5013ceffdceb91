// The entity arenas of one drawing: records by kind, shared point and loop arenas, the id map,
// CAD sources, source handles and the revision stamp that moves with every mutation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_id_index.h"
#include "core/store/entity_records.h"

namespace kv {

namespace platform {
class WorkerPool;
}

struct CadEntitySource;
struct Matrix3;

// Arena offsets and counts are stored in 32 bits; every arena and record vector stays below.
inline constexpr std::uint64_t kMaxArenaEntries = 0xFFFFFFFFull;
// Handles of entities that have none of their own are the id moved into this range.
inline constexpr std::uint64_t kGeneratedHandleBase = 1ull << 62;
// More pending changes than this and the spatial index is rebuilt instead of patched.
inline constexpr std::size_t kMaxNotedChanges = 511;
// A dimension's style name follows the drawing-format name limit; override texts are bounded.
inline constexpr std::size_t kMaxDimensionStyleNameBytes = 255;
inline constexpr std::size_t kMaxDimensionOverrideBytes = 16384;
// Supported bulge magnitude of a segment that has length: beyond it the arc is numerically a
// full circle of unbounded radius.
inline constexpr double kMaxActiveBulge = 1000000.0;

// The adders throw std::invalid_argument for invalid input, std::length_error for arena
// limits and std::overflow_error "entity id space exhausted". Accessors never throw.
class GeometryStore {
 public:
  // The spatial index batch that copies share; it is only ever replaced, never changed.
  struct SpatialIndexBatch16;
  // What the upload thread of a batch receives (spatial_index_batch.h).
  struct CanvasUploadJob;

  // One indexed entity; its entry index is its position in canvasEntries.
  struct CanvasEntry {
    std::uint64_t id = 0;
    Aabb2 bounds;  // the entity's bounds when the index was built
  };

  // What an area selection asks of each candidate, in one read that does not go through the id
  // map: the record's kind, the flags and layer of its style, and whether it is a hidden wipeout.
  struct EntityTraits {
    EntityKind kind = EntityKind::kAbsent;  // kAbsent: no live record under the id
    std::uint8_t hiddenWipeout = 0;         // a surface of material kind 6
    std::uint16_t styleFlags = 0;
    std::int32_t layerId = 0;
  };
  // What the traits of all live entities have in common, so that a query can see a filter keep
  // every one of them without reading their traits: their distinct layers (absent when the
  // table was not filled or a layer id is negative or too large to list), the style flags any of
  // them has, and whether one has no record or is a hidden wipeout.
  struct EntityTraitsSummary {
    std::optional<std::vector<std::uint32_t>> layers;
    std::uint16_t anyStyleFlags = 0;
    bool anyAbsentOrHiddenWipeout = false;
  };
  // The traits of the ids below the table's size, as of one revision; shared by copies.
  struct EntityTraitsTable {
    std::uint64_t revision = 0;
    std::vector<EntityTraits> byId;
    EntityTraitsSummary summary;
  };

  // One (cell, entry) pair of the grid.
  struct CanvasRow {
    std::uint32_t cellX = 0;
    std::uint32_t cellY = 0;
    std::uint32_t entry = 0;
  };

  // Entry bounds quantised to 32 bits over the index extent, one column per coordinate, with a
  // margin that makes the integer overlap test conservative.
  struct QuantizedBoundsColumns {
    std::vector<std::uint32_t> qMinX;
    std::vector<std::uint32_t> qMinY;
    std::vector<std::uint32_t> qMaxX;
    std::vector<std::uint32_t> qMaxY;
    Aabb2 extent;
    double width = 0.0;
    double height = 0.0;
    std::uint8_t valid = 0;

    struct Box {
      std::uint32_t minX = 0;
      std::uint32_t minY = 0;
      std::uint32_t maxX = 0;
      std::uint32_t maxY = 0;
    };

    void reset();
    // The quantised box, or the box that overlaps everything when the columns are not valid or
    // the box is not ordered and finite.
    Box quantize(const Aabb2& box) const;
    static std::uint32_t quantizeLow(double value, double origin, double span);
    static std::uint32_t quantizeHigh(double value, double origin, double span);
  };

  // Announced sizes of an import, reserved ahead so adding does not reallocate repeatedly.
  struct ImportCounts {
    std::uint64_t entityCapacity = 0;
    std::uint64_t lineCapacity = 0;
    std::uint64_t pathCapacity = 0;
    std::uint64_t pathPointCapacity = 0;
    std::uint64_t pointCapacity = 0;
    std::uint64_t dimensionCapacity = 0;
    std::uint64_t textCapacity = 0;
    std::uint64_t surfaceCapacity = 0;
    std::uint64_t surfaceLoopCapacity = 0;
  };

  GeometryStore();
  GeometryStore(const GeometryStore&) = default;
  GeometryStore& operator=(const GeometryStore&) = default;
  // Takes the arenas, maps and pointers over and copies the plain members; the source is left
  // a valid, empty store.
  GeometryStore(GeometryStore&& other);
  GeometryStore& operator=(GeometryStore&&) = default;

  std::uint64_t allocateEntityId();
  // Records the id for the spatial index, or marks the index stale when it cannot keep up.
  void noteEntityChanged(std::uint64_t id);

  // Points passed by reference are quantised in place: the caller sees the stored values.
  std::uint64_t addLine(Vec2& start, Vec2& end, const EntityStyle& style);
  std::uint64_t addPolyline(std::span<const PolylineVertex> vertices, bool closed,
                            const EntityStyle& style);
  std::uint64_t addNativeSpline(const NurbsCurveData& spline, const EntityStyle& style);
  std::uint64_t addPath(std::span<const Vec2> points, bool closed, EntityKind kind,
                        const EntityStyle& style);
  std::uint64_t addPoint(Vec2& position, const EntityStyle& style);
  std::uint64_t addDimension(Vec2& p1, Vec2& p2, Vec2& p3, const EntityStyle& style,
                             std::uint8_t dimensionType, double angle, std::string styleName,
                             std::string textOverride, DimensionMetadata metadata);
  // A width factor that is not positive and finite is 1, an oblique angle that is not finite 0;
  // a line alignment other than centred or right is left, a row other than middle or bottom is
  // top, and only an MTEXT keeps them.
  std::uint64_t addText(Vec2& position, std::string text, double height, double rotation,
                        const EntityStyle& style, std::string font, std::uint8_t isMText,
                        double boxWidth, double lineSpacing, TextSlant slant = {},
                        std::uint8_t lineAlignment = kTextLinesLeft,
                        std::uint8_t attachmentRow = kTextRowTop);
  // The first loop is the outer boundary, the others are holes.
  std::uint64_t addSurface(const std::vector<std::vector<Vec2>>& loops, const EntityStyle& style,
                           SurfaceMaterial material);

  // Attaches (or with null removes) the entity's source and re-derives the record fields a
  // source governs. Throws std::runtime_error for a source that does not fit the entity.
  void setCadSource(std::uint64_t id, std::shared_ptr<const CadEntitySource> source);
  std::shared_ptr<const CadEntitySource> cadSource(std::uint64_t id) const;
  std::uint64_t entityHandle(std::uint64_t id) const;
  void setEntityHandle(std::uint64_t id, std::uint64_t handle);
  void refreshContentFlags();

  // A copy of the entity mapped by the matrix, with its CAD source; 0 when nothing was added.
  std::uint64_t duplicateTransformed(std::uint64_t id, const Matrix3& matrix);
  // The same for the geometry alone: source and handle are not copied.
  std::uint64_t addTransformedCopy(std::uint64_t id, const Matrix3& matrix);
  // The plain record copy that ARRAY makes: points mapped, a NURBS curve becomes a curve through
  // its points, a text and a dimension keep their angle and sizes, and no CAD source travels
  // except a ray's. 0 for a legacy hatch, an unknown id or a ray whose direction collapses.
  // If the store throws after the copy was added, the copy is erased before the rethrow.
  std::uint64_t copyRecordTransformed(std::uint64_t id, const Matrix3& matrix);
  bool eraseEntity(std::uint64_t id);
  bool remapEntityId(std::uint64_t oldId, std::uint64_t newId);

  EntityStyle* entityStyle(std::uint64_t id);
  const EntityStyle* entityStyle(std::uint64_t id) const;
  bool setEntityStyle(std::uint64_t id, const EntityStyle& style);
  // Maps the entity in place (points quantised); false for unknown ids, records whose ranges do
  // not lie inside their arenas, and a ray whose direction would collapse.
  bool transformEntity(std::uint64_t id, const Matrix3& matrix);

  // Reads by id. Pointers and spans stay valid only until the next change of the store.
  bool containsEntity(std::uint64_t id) const;
  // EntityKind as a byte; 0 for an unknown id.
  std::uint8_t entityKind(std::uint64_t id) const;
  bool isKind(std::uint64_t id, EntityKind kind) const {
    return entityKind(id) == static_cast<std::uint8_t>(kind);
  }
  std::optional<LineRecord> findLine(std::uint64_t id) const;
  // Null for any id but a line's.
  const LineRecord* lineRecord(std::uint64_t id) const;
  const PathRecord* pathRecord(std::uint64_t id) const;
  std::optional<PathRecord> findPath(std::uint64_t id) const;
  std::optional<PointRecord> findPoint(std::uint64_t id) const;
  std::optional<DimensionRecord> findDimension(std::uint64_t id) const;
  const TextRecord* textRecord(std::uint64_t id) const;
  std::optional<TextRecord> findText(std::uint64_t id) const;
  // True for a live text, also when the string is already the same (nothing then changes).
  bool setTextString(std::uint64_t id, std::string text);
  std::span<const Vec2> pathPoints(std::uint64_t id) const;
  std::vector<Vec2> copyPathPoints(std::uint64_t id) const;
  std::uint32_t surfaceLoopCount(std::uint64_t id) const;
  std::span<const Vec2> surfaceLoopPoints(std::uint64_t id, std::uint64_t loopIndex) const;
  // All loops or none: a loop whose range is broken empties the whole answer.
  std::vector<std::vector<Vec2>> surfaceLoops(std::uint64_t id) const;
  const SurfaceMaterial* surfaceHatch(std::uint64_t id) const;
  std::optional<SurfaceMaterial> findSurfaceHatch(std::uint64_t id) const;
  // The bounds do not change, so the spatial index is not told.
  bool setSurfaceHatch(std::uint64_t id, const SurfaceMaterial& material);
  EntityStyle entityStyleOrDefault(std::uint64_t id) const;
  // The entity's box, cached until the revision moves; the empty box for an unknown id.
  Aabb2 entityBounds(std::uint64_t id);
  // The same box computed from the record, leaving the cache alone.
  Aabb2 computeEntityBounds(std::uint64_t id) const;
  // entityBounds of every id, in order, worked out on the pool's threads and the caller's, and
  // kept in the cache as entityBounds keeps them.
  std::vector<Aabb2> entityBoundsOf(std::span<const std::uint64_t> ids, platform::WorkerPool& pool);
  // Kind, style and wipeout flag of the id from a table indexed by id, rebuilt when the
  // revision has moved; ids spread too thinly for a table are read through the id map.
  EntityTraits entityTraits(std::uint64_t id);
  // The summary of the same table, rebuilt with it.
  const EntityTraitsSummary& entityTraitsSummary();
  // Asks the processor to bring the id's traits near, for a caller that reads the traits of ids
  // spread across the table a few ids ahead; does nothing while the table is out of date.
  void prefetchEntityTraits(std::uint64_t id) const;
  // All live ids ascending.
  std::span<const std::uint64_t> entityIds();
  std::vector<std::uint64_t> entityIdsOfKind(std::uint8_t kind);

  // STRETCH of one entity: points inside the window move by the displacement. Returns 0 when
  // nothing is to do, 1 when stretched or moved whole, 2 when the entity cannot be stretched
  // partly this way, 3 when refused (unknown id, non-finite or unquantisable points, a
  // degenerate result, a failed rebuild or source rewrite). With apply off nothing changes.
  // Throws std::length_error "STRETCH arena overflow" or "STRETCH sample overflow" when the
  // rebuilt points do not fit the point arena; the entity is then unchanged.
  int stretchEntity(std::uint64_t id, const std::function<bool(Vec2)>& window, Vec2 displacement,
                    bool apply);

  // Drops the records of erased entities and every arena point no live path or loop uses;
  // returns the number of records removed. Ids survive, and the next id is never lowered, so
  // an erased id is never handed out again. Throws std::length_error "purge point arena
  // overflow" or "purge surface loop arena overflow" (only for a store already past its
  // limits), leaving the store as it was.
  std::uint64_t purge();
  // Raises capacities; never shrinks and keeps every record.
  void reserveForImport(const ImportCounts& counts);
  // Moves the entities of part, a store built fresh on its own, behind this store's, leaving
  // the state that adding them here in part's id order would have left: ids shifted past this
  // store's (dead records included, so ids part consumed stay consumed), arena offsets and
  // record indices past this store's arenas, sources and handles with their ids, and the change
  // count raised by part's. Returns the id shift. Throws the adders' length and overflow errors,
  // before anything moves, when an arena, a record list or the id space would overflow. part is
  // left as a fresh store whose lists keep their capacity, ready to build the next part.
  std::uint64_t appendStore(GeometryStore&& part);
  // Empties the store for a fresh import; the next id starts again at 1.
  void clear();
  // Rebuilds the id map from the live records; returns the largest live id plus one (1 when
  // none is live; all ones stays all ones).
  std::uint64_t rebuildIdMap();

  // The ids of the live entities whose bounds meet the box (touching counts), ascending and
  // without duplicates; rebuilds the spatial index first when it is stale and throws the
  // build's errors. An unordered or NaN box gives an empty list without a rebuild.
  void queryEntitiesInBounds(const Aabb2& box, std::vector<std::uint64_t>& output);
  std::vector<std::uint64_t> entitiesInBounds(const Aabb2& box);
  // The same for the entities whose bounds lie inside the box, borders included: what a window
  // takes. Entries well inside are taken by their quantised bounds alone.
  void queryEntitiesWithinBounds(const Aabb2& box, std::vector<std::uint64_t>& output);
  // The rebuild of the spatial index from the current bounds; called by the query.
  void buildSpatialIndex();
  // Which of the 16 row partitions a grid cell belongs to.
  static std::uint32_t canvasPartition(std::uint32_t x, std::uint32_t y);
  // Body of the upload thread: mirrors the batch's rows on a compute device, if the batch
  // still exists, and clears the process-wide in-flight flag.
  static void uploadCanvasCells(const CanvasUploadJob& job);

  std::uint64_t nextEntityId = 1;
  std::vector<LineRecord> lines;
  std::vector<PathRecord> paths;
  std::vector<Vec2> pointArena;
  std::vector<PointRecord> pointRecords;
  std::vector<DimensionRecord> dimensions;
  std::vector<TextRecord> texts;
  std::vector<SurfaceRecord> surfaces;
  std::vector<SurfaceLoopRef> loopArena;
  // An id is live exactly when it is in this index.
  EntityIdIndex entityIndex;
  std::unordered_map<std::uint64_t, std::shared_ptr<const CadEntitySource>> cadSources;
  // Non-zero source handles only.
  std::unordered_map<std::uint64_t, std::uint64_t> handles;
  std::vector<std::uint64_t> sortedIds;
  std::uint8_t idsDirty = 1;
  std::uint8_t spatialStale = 1;
  std::vector<CanvasEntry> canvasEntries;
  QuantizedBoundsColumns boundsColumns;
  std::shared_ptr<const SpatialIndexBatch16> spatialBatch;
  // Entries whose cell rectangle holds more than 64 cells, ascending; tested on every query.
  std::vector<std::uint64_t> largeEntries;
  Aabb2 canvasExtent;
  std::uint32_t gridDim = 0;
  double cellWidth = 1.0;
  double cellHeight = 1.0;
  std::uint64_t rowCount = 0;
  std::vector<std::uint64_t> changedIds;
  std::uint8_t idsRemapped = 0;
  std::uint64_t boundsCacheRevision = 0;
  std::unordered_map<std::uint64_t, Aabb2> boundsCache;
  std::shared_ptr<const EntityTraitsTable> traitsTable;
  std::uint64_t contentFlagsChangeCount = 0;
  std::uint8_t hasVisibleWipeouts = 0;
  std::uint8_t hasObjectCadSources = 0;
  std::uint64_t changeCount = 1;
  std::uint64_t revision;

 private:
  enum class BoxRelation : std::uint8_t { kMeets, kWithin };
  void queryEntities(const Aabb2& box, BoxRelation relation, std::vector<std::uint64_t>& output);
  // Bumps the change counter and takes a fresh revision stamp.
  void markMutated();
  void recordNewEntity(std::uint64_t id, EntityKind kind, std::uint32_t index);
};

// The box the store keeps for a text: its estimated lines, an MTEXT's as its codes leave them and
// wrapped in its box, as wide as its width factor draws them and leaning as far as its oblique
// angle does, rotated about the insertion point. A TEXT stands on the point, an MTEXT hangs from
// it. Also measures a text shown with other words, as an attribute shows its value.
Aabb2 textRecordBounds(const TextRecord& text);

}  // namespace kv
