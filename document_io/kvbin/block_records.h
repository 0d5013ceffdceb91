// Block definition, block instance, placement-source, base-height and source-matrix records of
// the native drawing file.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/geometry/matrix4.h"

namespace kv {

struct BinaryRecordReader;
struct BinaryRecordWriter;

// Total components over all definitions a file may carry.
inline constexpr std::uint64_t kKvbinMaxComponents = 10000000;

// The definition record length (after its length field). Throws when the record exceeds what
// a reader accepts.
std::uint64_t kvbinBlockDefinitionLength(const BlockDefinition& definition);
void writeKvbinBlockDefinition(BinaryRecordWriter& writer, const BlockDefinition& definition);
// componentTotal counts the components of all definitions read so far and grows by this one's.
BlockDefinition readKvbinBlockDefinition(BinaryRecordReader& reader, std::uint64_t& componentTotal);

// The instance record length (after its length field), checked like the definition's.
std::uint64_t kvbinBlockInstanceLength(const BlockInstance& instance);
void writeKvbinBlockInstance(BinaryRecordWriter& writer, const BlockInstance& instance);
BlockInstance readKvbinBlockInstance(BinaryRecordReader& reader);

// The bytes the placement-source tables take; also checks every source the way the reader
// will ("Invalid component 3D source" / "Invalid placement 3D source", decoder messages).
std::uint64_t kvbinComponentPlacementSourcesSize(const std::vector<const BlockComponent*>& owners);
std::uint64_t kvbinInstancePlacementSourcesSize(const std::vector<const BlockInstance*>& owners);
void writeKvbinComponentPlacementSources(BinaryRecordWriter& writer,
                                         const std::vector<const BlockComponent*>& components);
void writeKvbinInstancePlacementSources(BinaryRecordWriter& writer,
                                        const std::vector<const BlockInstance*>& instances);
void readKvbinComponentPlacementSources(
    BinaryRecordReader& reader, std::unordered_map<std::uint64_t, BlockComponent*>& components,
    std::uint64_t componentCount);
void readKvbinInstancePlacementSources(BinaryRecordReader& reader,
                                       std::unordered_map<std::uint64_t, BlockInstance*>& instances,
                                       std::uint64_t instanceCount);

// Base heights: every definition with a non-zero base height, in the order given.
std::uint64_t kvbinBlockBaseHeightsSize(const std::vector<BlockDefinition>& definitions);
void writeKvbinBlockBaseHeights(BinaryRecordWriter& writer,
                                const std::vector<BlockDefinition>& definitions);
void readKvbinBlockBaseHeights(BinaryRecordReader& reader,
                               std::unordered_map<std::uint32_t, BlockDefinition*>& definitions,
                               std::uint64_t definitionCount);

using KvbinSourceMatrix = std::pair<std::uint64_t, Matrix4>;
void writeKvbinSourceMatrices(BinaryRecordWriter& writer,
                              const std::vector<KvbinSourceMatrix>& matrices);
void readKvbinSourceMatrices(BinaryRecordReader& reader, std::vector<KvbinSourceMatrix>& out,
                             const std::unordered_set<std::uint64_t>& owners,
                             std::uint64_t ownerCount);

}  // namespace kv
