// Run partitioning, entity classes and the compact property columns of DXF containers.
#include "dxf/dxf_property_db.h"

#include <algorithm>
#include <stdexcept>

#include "core/text/ascii_upper.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/chunked_work.h"
#include "dxf/internal/populated_resize.h"
#include "platform/compute/worker_pool.h"

namespace kv {
namespace {

using dxf_internal::chunkCountFor;
using dxf_internal::equalsKeyword;
using dxf_internal::poolWorkersFor;
using dxf_internal::resizeInPopulatedRoom;

// Record indices are stored in 32 bits to keep the columns dense.
constexpr std::uint64_t kMaxCompactRecordIndex = 0xFFFFFFFFu;

constexpr std::uint32_t kFnv1a32OffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t kFnv1a32Prime = 16777619u;

// A chunk holds at least this many records or runs; fewer are not worth handing to a thread.
constexpr std::size_t kItemsPerChunk = 8192;

// One chunk's layer and block names, numbered from 1 in the order its runs meet them.
struct ChunkNames {
  std::unordered_map<std::string, std::uint32_t> layerIds;
  std::unordered_map<std::string, std::uint32_t> blockIds;
  std::vector<std::string> layers;
  std::vector<std::string> blocks;
};

// One past the records of type `part` from i on, and one SEQEND after them.
std::size_t endOfParts(const DxfRecordTable& records, std::size_t i, std::size_t end,
                       std::string_view part) {
  while (i < end && equalsKeyword(records[i].type, part))
    ++i;
  if (i < end && equalsKeyword(records[i].type, "SEQEND")) ++i;
  return i;
}

// The runs of records first to end: first begins a run, and end is the table's end or begins a
// run too.
void partitionRange(const DxfRecordTable& records, std::size_t first, std::size_t end,
                    DxfGeometryBuffers& buffers) {
  buffers.runs.reserve(end - first);
  std::size_t i = first;
  while (i < end) {
    const std::string_view type = records[i].type;
    const bool polyline = equalsKeyword(type, "POLYLINE");
    if (polyline || equalsKeyword(type, "INSERT")) {
      const DxfEntityClass c =
          polyline ? DxfEntityClass::kPolylines : DxfEntityClass::kBlockInserts;
      const std::size_t e = endOfParts(records, i + 1, end, polyline ? "VERTEX" : "ATTRIB");
      buffers.classRanges[static_cast<std::size_t>(c)].push_back({i, e});
      buffers.runs.push_back({c, i, e});
      i = e;
      continue;
    }
    const DxfEntityClass c = dxfEntityClass(type);
    buffers.classRanges[static_cast<std::size_t>(c)].push_back({i, i + 1});
    buffers.runs.push_back({c, i, i + 1});
    ++i;
  }
}

// Runs that lie outside the table get no row of the columns.
bool liesInTable(const DxfRun& run, std::uint64_t recordCount) {
  return run.first < run.end && run.end <= recordCount;
}

std::uint32_t fnv1a32(std::string_view text) {
  std::uint32_t hash = kFnv1a32OffsetBasis;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnv1a32Prime;
  }
  return hash;
}

}  // namespace

DxfEntityClass dxfEntityClass(std::string_view type) {
  struct Entry {
    std::string_view type;
    DxfEntityClass entityClass;
  };
  static constexpr Entry kTable[] = {
      {"INSERT", DxfEntityClass::kBlockInserts},
      {"LINE", DxfEntityClass::kLines},
      {"3DLINE", DxfEntityClass::kLines},
      {"RAY", DxfEntityClass::kLines},
      {"XLINE", DxfEntityClass::kLines},
      {"POINT", DxfEntityClass::kPoints},
      {"LWPOLYLINE", DxfEntityClass::kPolylines},
      {"POLYLINE", DxfEntityClass::kPolylines},
      {"MLINE", DxfEntityClass::kPolylines},
      {"3DFACE", DxfEntityClass::kPolylines},
      {"MESH", DxfEntityClass::kPolylines},
      {"ARC", DxfEntityClass::kCurves},
      {"CIRCLE", DxfEntityClass::kCurves},
      {"ELLIPSE", DxfEntityClass::kCurves},
      {"SPLINE", DxfEntityClass::kCurves},
      {"HELIX", DxfEntityClass::kCurves},
      {"TEXT", DxfEntityClass::kAnnotations},
      {"MTEXT", DxfEntityClass::kAnnotations},
      {"ATTRIB", DxfEntityClass::kAnnotations},
      {"ATTDEF", DxfEntityClass::kAnnotations},
      {"DIMENSION", DxfEntityClass::kAnnotations},
      {"ARC_DIMENSION", DxfEntityClass::kAnnotations},
      {"LARGE_RADIAL_DIMENSION", DxfEntityClass::kAnnotations},
      {"TOLERANCE", DxfEntityClass::kAnnotations},
      {"SHAPE", DxfEntityClass::kAnnotations},
      {"HATCH", DxfEntityClass::kSurfaces},
      {"SOLID", DxfEntityClass::kSurfaces},
      {"TRACE", DxfEntityClass::kSurfaces},
      {"WIPEOUT", DxfEntityClass::kSurfaces},
      {"IMAGE", DxfEntityClass::kSurfaces},
  };
  for (const Entry& entry : kTable)
    if (equalsKeyword(type, entry.type)) return entry.entityClass;
  return DxfEntityClass::kDeferred;
}

bool referencesDxfBlock(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"INSERT", "ACAD_TABLE", "DIMENSION",
                                                "ARC_DIMENSION", "LARGE_RADIAL_DIMENSION"};
  for (const std::string_view referencing : kTypes)
    if (equalsKeyword(type, referencing)) return true;
  return false;
}

void DxfGeometryBuffers::addCounts(
    std::span<std::uint64_t, kDxfEntityClassCount + 1> counters) const {
  for (std::size_t k = 0; k < kDxfEntityClassCount; ++k)
    counters[k + 1] += classRanges[k].size();
}

std::uint64_t DxfPropertyDb::footprintBytes() const {
  return classes.size() * 1 + firsts.size() * 4 + ends.size() * 4 + layerIds.size() * 4 +
         blockIds.size() * 4 + ownerHashes.size() * 4 + flags.size() * 2;
}

DxfGeometryBuffers partitionDxfRecords(const DxfRecordTable& records, std::uint32_t workers) {
  const std::size_t n = records.size();
  const std::size_t chunkCount = chunkCountFor(n, kItemsPerChunk, workers);
  // A chunk starts at a record that begins a run whatever came before it: one that is neither a
  // VERTEX, an ATTRIB nor a SEQEND, which a POLYLINE or an INSERT before them takes into its run.
  const std::vector<std::size_t> starts =
      dxf_internal::chunkStarts(0, n, chunkCount, [&](std::size_t i) {
        return !equalsKeyword(records[i].type, "VERTEX") &&
               !equalsKeyword(records[i].type, "ATTRIB") &&
               !equalsKeyword(records[i].type, "SEQEND");
      });
  std::vector<DxfGeometryBuffers> parts(chunkCount);
  platform::WorkerPool pool(poolWorkersFor(chunkCount, workers));
  pool.run(chunkCount,
           [&](std::uint64_t k) { partitionRange(records, starts[k], starts[k + 1], parts[k]); });
  if (chunkCount == 1) return std::move(parts.front());
  // Each chunk's lists are copied into place by its own task, after those of the chunks before.
  DxfGeometryBuffers buffers;
  std::vector<std::size_t> runStarts(chunkCount + 1, 0);
  std::vector<std::array<std::size_t, kDxfEntityClassCount>> rangeStarts(chunkCount + 1);
  for (std::size_t k = 0; k < chunkCount; ++k) {
    runStarts[k + 1] = runStarts[k] + parts[k].runs.size();
    for (std::size_t c = 0; c < kDxfEntityClassCount; ++c)
      rangeStarts[k + 1][c] = rangeStarts[k][c] + parts[k].classRanges[c].size();
  }
  resizeInPopulatedRoom(buffers.runs, runStarts[chunkCount], chunkCount, pool);
  for (std::size_t c = 0; c < kDxfEntityClassCount; ++c)
    resizeInPopulatedRoom(buffers.classRanges[c], rangeStarts[chunkCount][c], chunkCount, pool);
  pool.run(chunkCount, [&](std::uint64_t k) {
    const DxfGeometryBuffers& part = parts[k];
    std::copy(part.runs.begin(), part.runs.end(), buffers.runs.begin() + runStarts[k]);
    for (std::size_t c = 0; c < kDxfEntityClassCount; ++c)
      std::copy(part.classRanges[c].begin(), part.classRanges[c].end(),
                buffers.classRanges[c].begin() + rangeStarts[k][c]);
  });
  return buffers;
}

DxfPropertyDb buildDxfPropertyDb(const DxfRecordTable& records, const DxfGeometryBuffers& buffers,
                                 std::uint32_t workers) {
  const std::vector<DxfRun>& runs = buffers.runs;
  const std::uint64_t n = records.size();
  const std::size_t chunkCount = chunkCountFor(runs.size(), kItemsPerChunk, workers);
  const auto chunkBegin = [&](std::size_t k) { return runs.size() * k / chunkCount; };
  platform::WorkerPool pool(poolWorkersFor(chunkCount, workers));

  // Each chunk's rows start after those of the runs in the table before it.
  std::vector<std::size_t> rowStarts(chunkCount + 1, 0);
  pool.run(chunkCount, [&](std::uint64_t k) {
    std::size_t rows = 0;
    for (std::size_t r = chunkBegin(k); r < chunkBegin(k + 1); ++r) {
      const DxfRun& run = runs[r];
      if (!liesInTable(run, n)) continue;
      if (run.first > kMaxCompactRecordIndex || run.end > kMaxCompactRecordIndex)
        throw std::runtime_error("DXF record table exceeds compact property index range");
      ++rows;
    }
    rowStarts[k + 1] = rows;
  });
  for (std::size_t k = 0; k < chunkCount; ++k)
    rowStarts[k + 1] += rowStarts[k];
  DxfPropertyDb db;
  const std::size_t rowCount = rowStarts[chunkCount];
  resizeInPopulatedRoom(db.classes, rowCount, chunkCount, pool);
  resizeInPopulatedRoom(db.firsts, rowCount, chunkCount, pool);
  resizeInPopulatedRoom(db.ends, rowCount, chunkCount, pool);
  resizeInPopulatedRoom(db.layerIds, rowCount, chunkCount, pool);
  resizeInPopulatedRoom(db.blockIds, rowCount, chunkCount, pool);
  resizeInPopulatedRoom(db.ownerHashes, rowCount, chunkCount, pool);
  resizeInPopulatedRoom(db.flags, rowCount, chunkCount, pool);

  // Each chunk numbers the names it meets in its own tables first.
  std::vector<ChunkNames> names(chunkCount);
  pool.run(chunkCount, [&](std::uint64_t k) {
    std::size_t row = rowStarts[k];
    for (std::size_t r = chunkBegin(k); r < chunkBegin(k + 1); ++r) {
      const DxfRun& run = runs[r];
      if (!liesInTable(run, n)) continue;
      const DxfRecordView& head = records[run.first];
      db.classes[row] = run.entityClass;
      db.firsts[row] = static_cast<std::uint32_t>(run.first);
      db.ends[row] = static_cast<std::uint32_t>(run.end);
      const std::string_view layer = findDxfGroup(head.groups, 8).value_or("0");
      db.layerIds[row] = internDxfString(layer, names[k].layerIds, names[k].layers);
      const bool referencesBlock = referencesDxfBlock(head.type);
      std::uint32_t blockId = 0;
      if (referencesBlock) {
        const std::string_view block = findDxfGroup(head.groups, 2).value_or("");
        if (!block.empty()) blockId = internDxfString(block, names[k].blockIds, names[k].blocks);
      }
      db.blockIds[row] = blockId;
      db.ownerHashes[row] = fnv1a32(findDxfGroup(head.groups, 330).value_or(""));
      std::uint16_t flags = 0;
      if (run.entityClass != DxfEntityClass::kAnnotations &&
          run.entityClass != DxfEntityClass::kDeferred)
        flags |= kDxfRunHasGeometry;
      if (referencesBlock) flags |= kDxfRunReferencesBlock;
      db.flags[row] = flags;
      ++row;
    }
  });

  // Then the chunks' names join the drawing's tables in run order, so that every name keeps the
  // id of its first run, as one pass over all runs would number them.
  std::unordered_map<std::string, std::uint32_t> layerIds;
  std::unordered_map<std::string, std::uint32_t> blockIds;
  std::vector<std::vector<std::uint32_t>> layerOf(chunkCount);
  std::vector<std::vector<std::uint32_t>> blockOf(chunkCount);
  for (std::size_t k = 0; k < chunkCount; ++k) {
    for (const std::string& layer : names[k].layers)
      layerOf[k].push_back(internDxfString(layer, layerIds, db.layerNames));
    for (const std::string& block : names[k].blocks)
      blockOf[k].push_back(internDxfString(block, blockIds, db.blockNames));
  }
  pool.run(chunkCount, [&](std::uint64_t k) {
    for (std::size_t row = rowStarts[k]; row < rowStarts[k + 1]; ++row) {
      db.layerIds[row] = layerOf[k][db.layerIds[row] - 1];
      if (db.blockIds[row] != 0) db.blockIds[row] = blockOf[k][db.blockIds[row] - 1];
    }
  });
  return db;
}

std::uint32_t internDxfString(std::string_view text,
                              std::unordered_map<std::string, std::uint32_t>& ids,
                              std::vector<std::string>& table) {
  std::string key = asciiUpperCopy(text);
  if (const auto found = ids.find(key); found != ids.end()) return found->second;
  if (table.size() >= kMaxCompactRecordIndex)
    throw std::runtime_error("DXF record table exceeds compact property index range");
  table.push_back(key);
  const auto id = static_cast<std::uint32_t>(table.size());
  ids.emplace(std::move(key), id);
  return id;
}

}  // namespace kv
