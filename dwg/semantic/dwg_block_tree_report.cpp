// The BLOCKTREE lines of a DWG semantic store and its statistics snapshot.
#include <algorithm>
#include <string>
#include <vector>

#include "core/blocks/block_names.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_definition_graph.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"

namespace kv {
namespace {

// Definitions nested deeper than this are listed by the second pass instead.
constexpr std::size_t kTreeDepthLimit = 64;

// Prints definitions depth first, expanding each at most once; a later meeting gets a one-line
// mark. It keeps references to the staging document, the graph and the line list, so all three
// must outlive it.
class BlockTreePrinter {
 public:
  BlockTreePrinter(const DwgStagingDocument& staging, const DwgDefinitionGraph& graph,
                   std::vector<std::string>& lines)
      : staging_(staging), graph_(graph), lines_(lines) {
    const std::size_t count = staging.blocks.size();
    children_.resize(count);
    for (const DwgStagedEntity& entity : staging.entities) {
      if (entity.type != static_cast<std::uint8_t>(DwgStagedType::Insert)) continue;
      // An insert links the definition that owns it to the one it places. Root inserts have a
      // negative owner and add no link.
      if (valid(entity.ownerDefinition) && valid(entity.definitionIndex))
        children_[entity.ownerDefinition].push_back(entity.definitionIndex);
    }
    for (std::size_t d = 0; d < count; ++d) {
      // A definition with a named ancestor also hangs under that ancestor, even where no insert
      // connects the two. The size test allows for a graph with fewer entries than blocks.
      if (d < graph.namedAncestor.size() && valid(graph.namedAncestor[d]))
        children_[graph.namedAncestor[d]].push_back(static_cast<std::int32_t>(d));
    }
    isChild_.assign(count, 0);
    for (std::vector<std::int32_t>& list : children_) {
      // std::unique drops only neighbouring duplicates, hence the sort: children 5, 2, 5 become 2,
      // 5, and a block inserted many times gives one line.
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      for (const std::int32_t child : list)
        isChild_[child] = 1;
    }
    printed_.assign(count, 0);
    onPath_.assign(count, 0);
  }

  std::string label(std::size_t d) const {
    const DwgStagedBlock& block = staging_.blocks[d];
    const std::int32_t ancestor =
        d < graph_.namedAncestor.size() ? graph_.namedAncestor[d] : std::int32_t{-1};
    return blockDisplayName(
        block.name, block.sourceHandle, static_cast<std::uint32_t>(d),
        valid(ancestor) ? std::string_view(staging_.blocks[ancestor].name) : std::string_view());
  }

  void printTree() {
    const std::size_t count = staging_.blocks.size();
    for (std::size_t d = 0; d < count; ++d) {
      if (!isChild_[d]) print(d, 0);
    }
    // Definitions in a closed loop are each other's children, so the first pass may reach none of
    // them. If 0 and 1 insert each other, this pass prints 0, then 1, then 0 again as [cycle]. It
    // also starts afresh from children cut off by the depth limit.
    for (std::size_t d = 0; d < count; ++d) {
      if (!printed_[d]) print(d, 0);
    }
  }

 private:
  bool valid(std::int32_t d) const {
    return d >= 0 && static_cast<std::size_t>(d) < staging_.blocks.size();
  }

  void print(std::size_t k, std::size_t depth) {
    const std::string indent(2 * depth + 2, ' ');
    std::string line = indent + "DEF #" + std::to_string(k) + " " + label(k);
    // This test must precede the printed one: a definition on the current path is already printed,
    // and the other order would report a loop as [shared].
    if (onPath_[k]) {
      lines_.push_back(line + " [cycle]");
      return;
    }
    if (printed_[k]) {
      lines_.push_back(line + " [shared]");
      return;
    }
    lines_.push_back(std::move(line));
    // Set before the depth test, so a definition at depth 64 counts as listed although its
    // children are not expanded under it. Those stay unprinted unless another branch reaches them,
    // and the second pass then picks them up.
    printed_[k] = 1;
    if (depth >= kTreeDepthLimit) {
      lines_.push_back(indent + "  [depth limit; see definition list]");
      return;
    }
    onPath_[k] = 1;
    for (const std::int32_t child : children_[k])
      print(static_cast<std::size_t>(child), depth + 1);
    // Cleared on the way out, so a sibling branch that meets this definition again reports
    // [shared] rather than [cycle].
    onPath_[k] = 0;
  }

  const DwgStagingDocument& staging_;
  const DwgDefinitionGraph& graph_;
  std::vector<std::string>& lines_;
  // Indexed by definition; each list is ascending and free of duplicates once the constructor
  // ends.
  std::vector<std::vector<std::int32_t>> children_;
  std::vector<std::uint8_t> isChild_;
  std::vector<std::uint8_t> printed_;
  std::vector<std::uint8_t> onPath_;
};

}  // namespace

std::vector<std::string> DwgSemanticStore::describeBlockTree() const {
  const DwgGraphShardStats empty;
  const DwgGraphShardStats& shard = graphShard_ ? *graphShard_ : empty;
  const DwgDefinitionGraph graph = buildDwgDefinitionGraph(staging_);
  std::vector<std::string> lines;
  // The figures are the slots stats() copies: dynamic is anonymousWithParent over
  // anonymousDefinitions, unresolved is anonymousWithoutParent and conflicts is
  // conflictingParents. Keep both places in step.
  lines.push_back("SEMANTIC DWG \u00b7 definitions=" + std::to_string(staging_.blocks.size()) +
                  " root-inserts=" + std::to_string(insertRoots_) +
                  " dynamic=" + std::to_string(shard.graphFigures[1]) + "/" +
                  std::to_string(shard.graphFigures[0]) +
                  " unresolved=" + std::to_string(shard.graphFigures[2]) +
                  " conflicts=" + std::to_string(shard.graphFigures[4]) + " db=" +
                  (!shard.ready   ? "staging"
                   : shard.reused ? "KalvDB(reuse)"
                                  : "KalvDB"));
  lines.emplace_back("DEFINITIONS");
  // The printer appends to this same vector, so the tree lines land where printTree is called
  // between the headings.
  BlockTreePrinter printer(staging_, graph, lines);
  for (std::size_t d = 0; d < staging_.blocks.size(); ++d) {
    const DwgStagedBlock& block = staging_.blocks[d];
    std::string line = "  DEF #" + std::to_string(d) + " " + printer.label(d);
    if (block.isReference) {
      line += block.isOverlay ? " [XREF:overlay]" : " [XREF]";
      if (!block.referencePath.empty()) line += " path=" + block.referencePath;
    }
    if (!block.sourceHandle.empty()) line += " handle=" + block.sourceHandle;
    lines.push_back(std::move(line));
  }
  lines.emplace_back("DEFINITION TREE (source identities preserved)");
  printer.printTree();
  lines.emplace_back("ROOT INSERTS");
  for (std::size_t m = 0; m < staging_.entities.size(); ++m) {
    const DwgStagedEntity& insert = staging_.entities[m];
    if (insert.type != static_cast<std::uint8_t>(DwgStagedType::Insert) ||
        insert.ownerDefinition >= 0 || insert.definitionIndex < 0 ||
        static_cast<std::size_t>(insert.definitionIndex) >= staging_.blocks.size())
      continue;
    const auto r = static_cast<std::size_t>(insert.definitionIndex);
    const DwgStagedBlock& block = staging_.blocks[r];
    // The number after @ is the entity's index in the staging document, not a running count of
    // root inserts, so it may skip.
    std::string line =
        "  INSERT @" + std::to_string(m) + " -> DEF #" + std::to_string(r) + " " + printer.label(r);
    if (insert.columns > 1 || insert.rows > 1)
      line += " [" + std::to_string(insert.columns) + "x" + std::to_string(insert.rows) + "]";
    if (block.isReference) line += " [XREF]";
    if (r < graph.namedAncestor.size() && graph.namedAncestor[r] >= 0) line += " [DYNAMIC]";
    const AffineFunction2D placement = insertPlacementTransform(insert, block.basePoint, {});
    // A negative determinant means the placement reverses orientation. Scales of -1 and 1 give -1
    // and are marked; -1 and -1 give 1, a half turn, and are not.
    if (placement.m00 * placement.m11 - placement.m01 * placement.m10 < 0.0) line += " [MIRRORED]";
    if (!insert.handle.empty()) line += " handle=" + insert.handle;
    lines.push_back(std::move(line));
  }
  return lines;
}

DwgSemanticStoreStats DwgSemanticStore::stats() const {
  DwgSemanticStoreStats s;
  s.entityCount = staging_.entities.size();
  s.rootCount = roots_.size();
  s.totalLeaves = totalLeaves_;
  s.generalLeaves = generalLeaves_;
  s.lineworkLeaves = lineworkLeaves_;
  s.nonInsertRoots = nonInsertRoots_;
  s.insertRoots = insertRoots_;
  s.singleInserts = singleInserts_;
  s.arrayInserts = arrayInserts_;
  s.insertHeavyDefinitions = insertHeavyDefinitions_;
  s.worldBounds = worldBounds_;
  {
    // Each lock covers only its own group of counters, so the cache figures agree among themselves
    // but may stem from a slightly different moment than the query figures.
    std::lock_guard lock(cacheMutex_);
    s.cachedEntities = cache_.size();
    s.cachedBytes = cacheBytes_;
    s.normalizedHits = cacheHits_;
    s.normalizedMisses = cacheMisses_;
  }
  {
    std::lock_guard lock(queryBoxMutex_);
    s.rootQueries = spatialQueryCount_;
    s.rootReuses = queryBoxHits_;
  }
  // Without an index the fields below keep their defaults. With one, the query count reads 0 until
  // the cells are ready, and the root count and image length until the roots are valid.
  if (const DwgSpatialIndex* index = spatialIndex_.get()) {
    s.cellsReady = index->cellsReady;
    s.indexQueries = index->cellsReady ? index->queryCount.load() : 0;
    s.shardRows = index->cellRowCount();
    s.shardCount = static_cast<std::uint32_t>(index->shards.size());
    s.reusedShards = index->reusedShardCount;
    s.rootsValid = index->rootsValid;
    s.rootRecords = index->rootsValid ? index->rootCount() : 0;
    s.rootImageBytes = index->rootsValid ? index->rootImageLength() : 0;
    s.rootsFromCache = index->rootsFromCache ? 1 : 0;
  }
  if (const DwgGraphShardStats* graph = graphShard_.get()) {
    s.graphNodes = graph->nodeCount;
    s.graphDefinitions = graph->definitionCount;
    s.graphInserts = graph->insertCount;
    s.graphRootInserts = graph->rootInsertCount;
    s.graphFlaggedDefinitions = graph->flaggedDefinitionCount;
    s.graphClippedInserts = graph->clippedInsertCount;
    s.graphClipVertices = graph->clipVertexCount;
    s.anonymousDefinitions = graph->graphFigures[0];
    s.anonymousWithParent = graph->graphFigures[1];
    s.anonymousWithoutParent = graph->graphFigures[2];
    s.conflictingParents = graph->graphFigures[4];
    s.cycleFigure = graph->graphFigures[5];
    s.graphElapsedMicroseconds = graph->elapsedMicroseconds;
    s.graphReused = graph->reused ? 1 : 0;
    s.graphReady = graph->ready;
  }
  return s;
}

}  // namespace kv
