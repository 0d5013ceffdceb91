// A snapshot of a DWG semantic store's sizes, caches and index figures.
#pragma once

#include <cstdint>

#include "core/geometry/aabb2.h"

namespace kv {

// A plain value record returned by DwgSemanticStore::stats(), so a caller keeps the figures of
// that moment while the store goes on working. The counters start at 0 and the flags at false, so
// a record nobody has filled reads as a store that is not ready.
struct DwgSemanticStoreStats {
  std::uint64_t entityCount = 0;
  std::uint64_t rootCount = 0;
  std::uint64_t totalLeaves = 0;
  // Leaves of lane 0; those of lane 1 are the linework leaves below.
  std::uint64_t generalLeaves = 0;
  std::uint64_t lineworkLeaves = 0;
  std::uint64_t cachedEntities = 0;
  std::uint64_t cachedBytes = 0;
  std::uint64_t normalizedHits = 0;
  std::uint64_t normalizedMisses = 0;
  std::uint64_t rootQueries = 0;
  std::uint64_t rootReuses = 0;
  std::uint64_t indexQueries = 0;
  std::uint64_t shardRows = 0;
  std::uint32_t shardCount = 0;
  std::uint64_t reusedShards = 0;
  bool cellsReady = false;
  bool rootsValid = false;
  std::uint64_t rootRecords = 0;
  std::uint64_t rootImageBytes = 0;
  std::uint64_t rootsFromCache = 0;
  std::uint64_t nonInsertRoots = 0;
  std::uint64_t insertRoots = 0;
  std::uint64_t graphNodes = 0;
  std::uint64_t graphDefinitions = 0;
  std::uint64_t graphInserts = 0;
  std::uint64_t graphRootInserts = 0;
  std::uint64_t graphFlaggedDefinitions = 0;
  std::uint64_t graphClippedInserts = 0;
  std::uint64_t graphClipVertices = 0;
  std::uint64_t anonymousDefinitions = 0;
  std::uint64_t anonymousWithParent = 0;
  std::uint64_t anonymousWithoutParent = 0;
  std::uint64_t conflictingParents = 0;
  std::uint64_t cycleFigure = 0;
  std::uint64_t graphElapsedMicroseconds = 0;
  std::uint64_t graphReused = 0;
  bool graphReady = false;
  std::uint64_t singleInserts = 0;
  std::uint64_t arrayInserts = 0;
  // Definitions in which more than half of the members are INSERTs.
  std::uint64_t insertHeavyDefinitions = 0;
  Aabb2 worldBounds;
};

}  // namespace kv
