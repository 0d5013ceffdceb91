// Entity runs of a DXF container, their classes, and the compact per-run property columns.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dxf/dxf_group.h"
#include "dxf/dxf_record_table.h"

namespace kv {

enum class DxfEntityClass : std::uint8_t {
  kBlockInserts = 0,  // INSERT (with its ATTRIB and SEQEND records)
  kLines = 1,         // LINE, 3DLINE, RAY, XLINE
  kPoints = 2,        // POINT
  kPolylines = 3,     // LWPOLYLINE, POLYLINE (with VERTEX and SEQEND), MLINE, 3DFACE, MESH
  kCurves = 4,        // ARC, CIRCLE, ELLIPSE, SPLINE, HELIX
  kAnnotations = 5,   // TEXT, MTEXT, ATTRIB, ATTDEF, the DIMENSION types, TOLERANCE, SHAPE
  kSurfaces = 6,      // HATCH, SOLID, TRACE, WIPEOUT, IMAGE
  kDeferred = 7,      // every other type (ACAD_TABLE among them)
};

inline constexpr std::size_t kDxfEntityClassCount = 8;

// The class of a record type, compared upper-cased (a-z only).
DxfEntityClass dxfEntityClass(std::string_view type);

// Whether a record of the type names in its first group 2 a block it may be drawn as an instance
// of: an INSERT, an ACAD_TABLE and the dimensions, compared upper-cased (a-z only).
bool referencesDxfBlock(std::string_view type);

struct DxfRecordSpan {
  std::uint64_t first = 0;
  std::uint64_t end = 0;  // exclusive
};

struct DxfRun {
  DxfEntityClass entityClass = DxfEntityClass::kDeferred;
  std::uint64_t first = 0;
  std::uint64_t end = 0;  // exclusive
};

// The runs of one container (model space or a block); every record belongs to exactly one run.
// Moved, never copied: the lists are as long as the drawing.
struct DxfGeometryBuffers {
  DxfGeometryBuffers() = default;
  DxfGeometryBuffers(DxfGeometryBuffers&&) = default;
  DxfGeometryBuffers& operator=(DxfGeometryBuffers&&) = default;
  DxfGeometryBuffers(const DxfGeometryBuffers&) = delete;
  DxfGeometryBuffers& operator=(const DxfGeometryBuffers&) = delete;

  // Adds the run count of class k to counters[k + 1]; counters[0] (block definitions) is left.
  void addCounts(std::span<std::uint64_t, kDxfEntityClassCount + 1> counters) const;

  std::array<std::vector<DxfRecordSpan>, kDxfEntityClassCount> classRanges;
  std::vector<DxfRun> runs;  // record order
};

// One element per run in each numeric column, in run order.
struct DxfPropertyDb {
  DxfPropertyDb() = default;
  DxfPropertyDb(DxfPropertyDb&&) = default;
  DxfPropertyDb& operator=(DxfPropertyDb&&) = default;
  DxfPropertyDb(const DxfPropertyDb&) = delete;
  DxfPropertyDb& operator=(const DxfPropertyDb&) = delete;

  // Bytes of the seven numeric columns (23 per run); the name tables are not counted.
  std::uint64_t footprintBytes() const;

  std::vector<DxfEntityClass> classes;
  std::vector<std::uint32_t> firsts;
  std::vector<std::uint32_t> ends;         // exclusive
  std::vector<std::uint32_t> layerIds;     // 1-based into layerNames
  std::vector<std::uint32_t> blockIds;     // 1-based into blockNames; 0 = none (see below)
  std::vector<std::uint32_t> ownerHashes;  // 32-bit FNV-1a of group 330
  std::vector<std::uint16_t> flags;        // 0x1 geometry class, 0x2 references a block
  std::vector<std::string> layerNames;     // upper-cased
  std::vector<std::string> blockNames;     // upper-cased
};

inline constexpr std::uint16_t kDxfRunHasGeometry = 0x1;
// The run's first record references the block of its blockIds entry (referencesDxfBlock).
inline constexpr std::uint16_t kDxfRunReferencesBlock = 0x2;

// Cuts records into runs: a POLYLINE takes the VERTEX records after it and one SEQEND, an INSERT
// the ATTRIB records after it and one SEQEND. Many
// records are cut on up to workers threads (0 and 1: the calling thread alone), with the same
// runs for every thread count.
DxfGeometryBuffers partitionDxfRecords(const DxfRecordTable& records, std::uint32_t workers = 1);

// Builds the columns of the runs, on up to workers threads for many runs (0 and 1: the calling
// thread alone); the columns are the same for every thread count. Throws "DXF record table exceeds
// compact property index range" when a record index does not fit 32 bits.
DxfPropertyDb buildDxfPropertyDb(const DxfRecordTable& records, const DxfGeometryBuffers& buffers,
                                 std::uint32_t workers = 1);

// The 1-based id of the upper-cased text in table, appending it when new.
std::uint32_t internDxfString(std::string_view text,
                              std::unordered_map<std::string, std::uint32_t>& ids,
                              std::vector<std::string>& table);

}  // namespace kv
