// Reads one entity record of a staging file: prefix, body by type and source payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {
struct DwgStagedEntity;
}  // namespace kv

namespace kv::staging_internal {

class StagedDimensionStyles;
class StagingCursor;

// The smallest entity record: type, flags, linetype code, layer, colour, owner, empty handle.
inline constexpr std::size_t kMinEntityBytes = 20;

// Record types that stand for what they draw: the reader turns each into plain staged entities
// (a leader's lines, arrowheads and text), which are all a staging document holds.
inline constexpr std::uint8_t kStagedLeader = 16;
inline constexpr std::uint8_t kStagedMultileader = 17;

struct EntityContext {
  std::uint32_t version = 0;
  std::uint32_t layerCount = 0;
  std::uint32_t definitionCount = 0;
  // The drawing's DIMSTYLE table, which dresses a dimension and sizes a leader's arrowhead.
  const StagedDimensionStyles* dimStyles = nullptr;
  // What sampling the hatch boundaries' spline edges may still cost, in evaluations; every
  // record read takes its share.
  std::uint64_t* splineWorkLeft = nullptr;
  // Reading the text an attribute of an INSERT draws, which must be a text record.
  bool attributeText = false;
};

// What one record stages besides the entity read: the further entities a record that stands
// for several draws, or why it stages none.
struct RecordOutcome {
  std::vector<DwgStagedEntity> more;
  std::string omission;  // empty: the entity is staged
  std::string kind;      // the record's kind, when it is omitted
};

// Moves a staged MTEXT to the top-left corner of its block, which the program keeps it by: its
// source fields name the point of the block the staged insertion point stands for, and the line
// spacing factor. Throws StagingFault for a malformed source.
void placeStagedMText(DwgStagedEntity& entity);

// Reads one record into entity and outcome (cleared first). Throws StagingFault on the first
// fault of the file; a record the file holds well but that draws nothing is omitted instead.
void readEntity(StagingCursor& c, const EntityContext& context, DwgStagedEntity& entity,
                RecordOutcome& outcome);

}  // namespace kv::staging_internal
