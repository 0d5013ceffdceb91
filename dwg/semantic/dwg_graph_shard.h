// The sealed graph shard of a staged drawing: one 112-byte row per block definition and per
// INSERT, written once into the workspace and verified when the same drawing comes again.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct DwgDefinitionGraph;
struct DwgStagingDocument;

inline constexpr std::size_t kDwgGraphRowWords = 14;

struct DwgGraphShardStats {
  bool counted = false;
  bool ready = false;
  bool reused = false;
  std::uint64_t nodeCount = 0;
  std::uint64_t definitionCount = 0;
  std::uint64_t insertCount = 0;
  std::uint64_t rootInsertCount = 0;
  std::uint64_t flaggedDefinitionCount = 0;
  std::uint64_t clippedInsertCount = 0;
  std::uint64_t clipVertexCount = 0;
  // Anonymous definitions, with ancestor, without ancestor, dynamic links, conflicting
  // sources and unordered, from the definition graph.
  std::array<std::uint64_t, 6> graphFigures{};
  std::uint64_t elapsedMicroseconds = 0;
  std::filesystem::path path;

  // Copies every field but the path into out; zeros when slot is empty.
  static void snapshot(const std::unique_ptr<DwgGraphShardStats>& slot, DwgGraphShardStats& out);
};

// The hash of a name in graph rows.
std::uint64_t dwgGraphNameHash(const std::string& text);

// The rows of the shard, definitions first, then INSERTs in staging order.
std::vector<std::uint64_t> buildDwgGraphRows(const DwgStagingDocument& document,
                                             const DwgDefinitionGraph& graph);

// Builds or verifies the graph shard of the document and puts fresh statistics in statsSlot.
// Never throws; on false error (when given) holds the reason.
bool buildSealedDwgGraphShard(std::unique_ptr<DwgGraphShardStats>& statsSlot,
                              const DwgStagingDocument& document, std::string* error);

// Reads a graph shard's rows (14 words each); false when the read fails or the length is not a
// whole number of rows.
bool readGraphShard(const std::filesystem::path& path, const std::string& key,
                    std::vector<std::uint64_t>& rows);

}  // namespace kv
