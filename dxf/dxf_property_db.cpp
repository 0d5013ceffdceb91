// Run partitioning, entity classes and the compact property columns of DXF containers.
#include "dxf/dxf_property_db.h"

#include <stdexcept>

#include "core/text/ascii_upper.h"
#include "dxf/internal/ascii_case.h"

namespace kv {
namespace {

// Record indices are stored in 32 bits to keep the columns dense.
constexpr std::uint64_t kMaxCompactRecordIndex = 0xFFFFFFFFu;

constexpr std::uint32_t kFnv1a32OffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t kFnv1a32Prime = 16777619u;

std::uint32_t fnv1a32(std::string_view text) {
  std::uint32_t hash = kFnv1a32OffsetBasis;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnv1a32Prime;
  }
  return hash;
}

using dxf_internal::equalsKeyword;

}  // namespace

DxfEntityClass dxfEntityClass(std::string_view type) {
  struct Entry {
    std::string_view type;
    DxfEntityClass entityClass;
  };
  static constexpr Entry kTable[] = {
      {"INSERT", DxfEntityClass::kBlockInserts},
      {"LINE", DxfEntityClass::kLines},
      {"POINT", DxfEntityClass::kPoints},
      {"LWPOLYLINE", DxfEntityClass::kPolylines},
      {"POLYLINE", DxfEntityClass::kPolylines},
      {"MLINE", DxfEntityClass::kPolylines},
      {"ARC", DxfEntityClass::kCurves},
      {"CIRCLE", DxfEntityClass::kCurves},
      {"ELLIPSE", DxfEntityClass::kCurves},
      {"SPLINE", DxfEntityClass::kCurves},
      {"TEXT", DxfEntityClass::kAnnotations},
      {"MTEXT", DxfEntityClass::kAnnotations},
      {"ATTRIB", DxfEntityClass::kAnnotations},
      {"ATTDEF", DxfEntityClass::kAnnotations},
      {"DIMENSION", DxfEntityClass::kAnnotations},
      {"HATCH", DxfEntityClass::kSurfaces},
      {"SOLID", DxfEntityClass::kSurfaces},
      {"WIPEOUT", DxfEntityClass::kSurfaces},
  };
  for (const Entry& entry : kTable)
    if (equalsKeyword(type, entry.type)) return entry.entityClass;
  return DxfEntityClass::kDeferred;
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

DxfGeometryBuffers partitionDxfRecords(const DxfRecordTable& records) {
  DxfGeometryBuffers buffers;
  const std::size_t n = records.size();
  buffers.runs.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const std::string_view type = records[i].type;
    if (equalsKeyword(type, "POLYLINE")) {
      std::size_t e = i + 1;
      while (e < n && equalsKeyword(records[e].type, "VERTEX"))
        ++e;
      if (e < n && equalsKeyword(records[e].type, "SEQEND")) ++e;
      buffers.classRanges[static_cast<std::size_t>(DxfEntityClass::kPolylines)].push_back({i, e});
      buffers.runs.push_back({DxfEntityClass::kPolylines, i, e});
      i = e;
      continue;
    }
    const DxfEntityClass c = dxfEntityClass(type);
    buffers.classRanges[static_cast<std::size_t>(c)].push_back({i, i + 1});
    buffers.runs.push_back({c, i, i + 1});
    ++i;
  }
  return buffers;
}

DxfPropertyDb buildDxfPropertyDb(const DxfRecordTable& records, const DxfGeometryBuffers& buffers) {
  DxfPropertyDb db;
  const std::size_t runCount = buffers.runs.size();
  db.classes.reserve(runCount);
  db.firsts.reserve(runCount);
  db.ends.reserve(runCount);
  db.layerIds.reserve(runCount);
  db.blockIds.reserve(runCount);
  db.ownerHashes.reserve(runCount);
  db.flags.reserve(runCount);
  std::unordered_map<std::string, std::uint32_t> layerIds;
  std::unordered_map<std::string, std::uint32_t> blockIds;
  const std::uint64_t n = records.size();
  for (const DxfRun& run : buffers.runs) {
    if (!(run.first < run.end && run.end <= n)) continue;
    if (run.first > kMaxCompactRecordIndex || run.end > kMaxCompactRecordIndex)
      throw std::runtime_error("DXF record table exceeds compact property index range");
    const DxfRecordView& head = records[run.first];
    db.classes.push_back(run.entityClass);
    db.firsts.push_back(static_cast<std::uint32_t>(run.first));
    db.ends.push_back(static_cast<std::uint32_t>(run.end));
    const std::string_view layer = findDxfGroup(head.groups, 8).value_or("0");
    db.layerIds.push_back(internDxfString(layer, layerIds, db.layerNames));
    const bool isInsert = equalsKeyword(head.type, "INSERT");
    std::uint32_t blockId = 0;
    if (isInsert) {
      const std::string_view block = findDxfGroup(head.groups, 2).value_or("");
      if (!block.empty()) blockId = internDxfString(block, blockIds, db.blockNames);
    }
    db.blockIds.push_back(blockId);
    db.ownerHashes.push_back(fnv1a32(findDxfGroup(head.groups, 330).value_or("")));
    std::uint16_t flags = 0;
    if (run.entityClass != DxfEntityClass::kAnnotations &&
        run.entityClass != DxfEntityClass::kDeferred)
      flags |= kDxfRunHasGeometry;
    if (isInsert) flags |= kDxfRunIsInsert;
    db.flags.push_back(flags);
  }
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
