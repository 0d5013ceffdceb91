// Adding entities that a file stores under their own ids, in file order, each record written
// once under its final id.
#pragma once

#include <cstdint>
#include <span>

#include "core/geometry/vec2.h"
#include "core/store/entity_records.h"

namespace kv {

class GeometryStore;

// Each add makes the checks, throws the exceptions and leaves the store that the store's adder
// followed by remapEntityId(added, storedId) would, with one difference: an id that remap would
// refuse (0, or one already live) returns false and adds nothing. The revision stamp is taken
// once, when the load ends, instead of once per change; the change count moves as it would.
class StoredIdLoad {
 public:
  explicit StoredIdLoad(GeometryStore& store) : store_(store) {}
  ~StoredIdLoad();
  StoredIdLoad(const StoredIdLoad&) = delete;
  StoredIdLoad& operator=(const StoredIdLoad&) = delete;

  bool addLine(std::uint64_t storedId, Vec2 start, Vec2 end, const EntityStyle& style);
  bool addPoint(std::uint64_t storedId, Vec2 position, const EntityStyle& style);
  bool addPath(std::uint64_t storedId, std::span<const Vec2> points, bool closed, EntityKind kind,
               const EntityStyle& style);

 private:
  // The id the adder would have handed out, checked and taken as allocateEntityId does.
  std::uint64_t takeAddedId();
  // Whether the stored id may replace the added one, with remapEntityId's refusals.
  bool acceptsStoredId(std::uint64_t addedId, std::uint64_t storedId) const;
  // Enters the id and the change bookkeeping of the add and of the remap.
  void recordLoaded(std::uint64_t addedId, std::uint64_t storedId, EntityKind kind,
                    std::uint32_t index);

  GeometryStore& store_;
  bool changed_ = false;
};

}  // namespace kv
