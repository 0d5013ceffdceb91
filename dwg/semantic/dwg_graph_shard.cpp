// The sealed graph shard: rows of definitions and INSERTs with their links and name hashes.
#include "dwg/semantic/dwg_graph_shard.h"

#include <bit>
#include <chrono>
#include <exception>
#include <span>

#include "core/hash/fnv1a.h"
#include "core/hash/hex.h"
#include "dwg/semantic/dwg_definition_graph.h"
#include "dwg/semantic/internal/sealed_word_rows.h"
#include "dwg/staging/dwg_staging_document.h"
#include "kalvdb/sandbox/workspace_sandbox.h"

namespace kv {
namespace {

constexpr std::uint64_t kDefinitionRow = 1;
constexpr std::uint64_t kInsertRow = 2;
constexpr std::uint64_t kNone = ~std::uint64_t{0};  // -1 as a word

// These bits share word 4 of both row kinds. The reference and overlay bits are set on definition
// rows and the others on INSERT rows, so a reader must check the row kind in word 0 first.
constexpr std::uint64_t kReferenceFlag = 0x01;
constexpr std::uint64_t kOverlayFlag = 0x02;
constexpr std::uint64_t kModelSpaceInsertFlag = 0x04;
constexpr std::uint64_t kArrayInsertFlag = 0x08;
constexpr std::uint64_t kClippedInsertFlag = 0x20;
constexpr std::uint64_t kInvertedClipFlag = 0x40;

// A clip counts only when it is enabled and has at least three vertices, since fewer enclose no
// area. The rows and the statistics both use this test, so their clip figures agree.
bool isClipped(const DwgStagedEntity& insert) {
  return insert.clip.state == kXclipEnabled && insert.clip.polygon.size() >= 3;
}

// Every negative value becomes the same all-ones word, so -1 and -7 can't be told apart
// afterwards; zero and above pass unchanged.
std::uint64_t signedWord(std::int64_t value) {
  return value < 0 ? kNone : static_cast<std::uint64_t>(value);
}

// Appends exactly kDwgGraphRowWords words in the positions appendInsertRow also uses: kind, index,
// owner, definition, flags, three hashes, two clip words, two coordinates, rank, ancestor. A
// definition has no owner and no clip, so those words are kNone and zero. A word added here must
// be added there and in the constant too.
void appendDefinitionRow(std::vector<std::uint64_t>& rows, std::size_t index,
                         const DwgStagedBlock& block, const DwgDefinitionGraph& graph) {
  const std::uint64_t flags =
      (block.isReference ? kReferenceFlag : 0) | (block.isOverlay ? kOverlayFlag : 0);
  // Coordinates are stored as their exact bits, so a stored row matches only a bit-identical
  // point; 0.0 and -0.0 differ.
  rows.insert(rows.end(),
              {kDefinitionRow, index, kNone, index, flags, dwgGraphNameHash(block.sourceHandle),
               dwgGraphNameHash(block.name), dwgGraphNameHash(block.referencePath), 0, 0,
               std::bit_cast<std::uint64_t>(block.basePoint.x),
               std::bit_cast<std::uint64_t>(block.basePoint.y),
               static_cast<std::uint32_t>(graph.topologicalRank[index]),
               signedWord(graph.namedAncestor[index])});
}

// The index is the position in document.entities, not a running count of INSERTs: INSERTs at
// entities 3 and 9 give rows with index 3 and 9. Word 12, the rank of a definition row, stays zero
// here.
void appendInsertRow(std::vector<std::uint64_t>& rows, std::size_t index,
                     const DwgStagedEntity& insert, const DwgStagingDocument& document) {
  const std::int32_t r = insert.definitionIndex;
  // An INSERT whose definition index is out of range still gets a row, with zero for the name and
  // path hashes, so that the row count matches insertCount.
  const bool known = r >= 0 && static_cast<std::size_t>(r) < document.blocks.size();
  const bool clipped = isClipped(insert);
  std::uint64_t flags = 0;
  if (insert.ownerDefinition < 0) flags |= kModelSpaceInsertFlag;
  if (insert.columns > 1 || insert.rows > 1) flags |= kArrayInsertFlag;
  if (clipped) flags |= kClippedInsertFlag;
  if (clipped && insert.clip.inverted) flags |= kInvertedClipFlag;
  rows.insert(
      rows.end(),
      {kInsertRow, index, signedWord(insert.ownerDefinition), signedWord(r), flags,
       dwgGraphNameHash(insert.handle), known ? dwgGraphNameHash(document.blocks[r].name) : 0,
       known ? dwgGraphNameHash(document.blocks[r].referencePath) : 0,
       clipped ? insert.clip.polygon.size() : 0, clipped ? insert.clip.hash : 0,
       std::bit_cast<std::uint64_t>(insert.firstPoint.x),
       std::bit_cast<std::uint64_t>(insert.firstPoint.y), 0, signedWord(insert.dynamicRoot)});
}

// The name joins the source hash with both counts, so the counts must be final before this is
// called. With 12 definitions and 340 INSERTs it ends in _12_340.kdb.
std::filesystem::path graphShardPath(const DwgStagingDocument& document,
                                     const DwgGraphShardStats& stats) {
  const std::string name = "graph_" + hex16(document.sourceHash) + "_" +
                           std::to_string(stats.definitionCount) + "_" +
                           std::to_string(stats.insertCount) + ".kdb";
  return WorkspaceSandbox::instance().path() / name;
}

}  // namespace

void DwgGraphShardStats::snapshot(const std::unique_ptr<DwgGraphShardStats>& slot,
                                  DwgGraphShardStats& out) {
  out = slot ? *slot : DwgGraphShardStats{};
  out.path.clear();
}

// Hashes the bytes as they are stored, without case folding, so "Door" and "DOOR" give different
// words.
std::uint64_t dwgGraphNameHash(const std::string& text) {
  return fnv1a64Update(kFnv1a64DwgStart, std::as_bytes(std::span(text.data(), text.size())));
}

// Definition d starts at word 14 * d, so definition 3 starts at word 42. The order depends only on
// the document, which lets a second build be compared with the stored rows.
std::vector<std::uint64_t> buildDwgGraphRows(const DwgStagingDocument& document,
                                             const DwgDefinitionGraph& graph) {
  std::vector<std::uint64_t> rows;
  for (std::size_t d = 0; d < document.blocks.size(); ++d)
    appendDefinitionRow(rows, d, document.blocks[d], graph);
  for (std::size_t i = 0; i < document.entities.size(); ++i) {
    if (document.entities[i].type == static_cast<std::uint8_t>(DwgStagedType::Insert))
      appendInsertRow(rows, i, document.entities[i], document);
  }
  return rows;
}

bool readGraphShard(const std::filesystem::path& path, const std::string& key,
                    std::vector<std::uint64_t>& rows) {
  return readSealedWordRows(path, key, kDwgGraphRowWords, rows);
}

bool buildSealedDwgGraphShard(std::unique_ptr<DwgGraphShardStats>& statsSlot,
                              const DwgStagingDocument& document, std::string* error) {
  // The figures are gathered in a local object and moved into the slot on each way out, so after a
  // failure the slot holds the figures reached so far and not those of an earlier build.
  auto stats = std::make_unique<DwgGraphShardStats>();
  try {
    const DwgDefinitionGraph graph = buildDwgDefinitionGraph(document);
    stats->graphFigures = {graph.anonymousDefinitions,     graph.anonymousWithAncestor,
                           graph.anonymousWithoutAncestor, graph.dynamicLinks,
                           graph.conflictingSources,       graph.unordered};
    stats->definitionCount = document.blocks.size();
    for (const DwgStagedBlock& block : document.blocks) {
      if (block.isReference) ++stats->flaggedDefinitionCount;
    }
    for (const DwgStagedEntity& entity : document.entities) {
      if (entity.type != static_cast<std::uint8_t>(DwgStagedType::Insert)) continue;
      ++stats->insertCount;
      if (entity.ownerDefinition < 0) ++stats->rootInsertCount;
      if (isClipped(entity)) {
        ++stats->clippedInsertCount;
        stats->clipVertexCount += entity.clip.polygon.size();
      }
    }
    stats->nodeCount = stats->definitionCount + stats->insertCount;
    // Set as soon as the counts are complete. If a later step fails, counted stays true while
    // ready is false, and the counts can still be used.
    stats->counted = true;
    // With no rows there is nothing to store: the result is ready, but the path stays empty and no
    // shard is written. This comes before the hash test, so an empty drawing passes even with a
    // zero source hash.
    if (stats->nodeCount == 0) {
      stats->ready = true;
      statsSlot = std::move(stats);
      return true;
    }
    // The hash is what tells drawings apart in the shard name. With zero, two drawings with equal
    // counts would get the same name.
    if (document.sourceHash == 0) {
      if (error) *error = "DWG staging sourceHash is zero (missing bridge fingerprint)";
      statsSlot = std::move(stats);
      return false;
    }
    // The time covers building the rows and verifying or writing them, not the definition graph or
    // the counting above.
    const auto started = std::chrono::steady_clock::now();
    stats->path = graphShardPath(document, *stats);
    std::vector<std::uint64_t> rows = buildDwgGraphRows(document, graph);
    // The key takes in the path, so the path has to be set first.
    stats->reused = verifyOrWriteSealedWordRows(stats->path, sealedShardKey("graph:", stats->path),
                                                kDwgGraphRowWords, rows,
                                                {"encrypted graph authentication/content mismatch",
                                                 "encrypted graph commit/reopen failed"});
    stats->elapsedMicroseconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());
    stats->ready = true;
  } catch (const std::exception& e) {
    if (error) *error = std::string("KalvDB semantic graph: ") + e.what();
    stats->ready = false;
    stats->reused = false;
  } catch (...) {
    if (error) *error = "KalvDB semantic graph: non-standard exception";
    stats->ready = false;
    stats->reused = false;
  }
  // Read before the move, because stats is null after it.
  const bool ready = stats->ready;
  statsSlot = std::move(stats);
  return ready;
}

}  // namespace kv
