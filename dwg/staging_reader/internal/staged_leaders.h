// LEADER and MULTILEADER records of a staging file from version 28 on: what the file holds of
// them, read, and drawn into plain staged entities (lines, filled arrowheads, an MTEXT) with the
// builders the DXF import draws them with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/vec2.h"
#include "dxf/leader_pieces.h"

namespace kv {
struct DwgStagedEntity;
}

namespace kv::staging_internal {

class StagingCursor;
struct EntityContext;

struct StagedMultileaderText {
  std::string content;
  Vec2 location;   // by the alignment's point of the top line
  Vec2 direction;  // of the baseline; none given, the rotation holds
  double rotation = 0.0;
  double width = 0.0;  // before the context's scale
  double spacingFactor = 1.0;
  std::int32_t alignment = 1;
  std::string styleName;
};

struct StagedLeaderRecord {
  bool multileader = false;
  // LEADER.
  std::vector<Vec2> vertices;
  bool spline = false;
  bool arrowhead = true;
  bool hook = false;
  bool hookAlong = false;  // the hook line runs along the direction, not against it
  Vec2 direction{1.0, 0.0};
  std::string styleName;
  // MULTILEADER.
  double scale = 1.0;
  double textHeight = 0.0;
  double arrowSize = 0.0;
  std::int32_t leaderType = 1;
  bool dogleg = true;
  bool blockContent = false;
  bool hasText = false;
  bool textFrame = false;   // from version 31 on
  double landingGap = 0.0;  // between the text and its frame; from version 31 on
  StagedMultileaderText text;
  std::vector<MultileaderLeader> leaders;
};

// Reads the body of a record of that type (kStagedLeader or kStagedMultileader) in a file of
// that version.
void readLeaderRecord(StagingCursor& c, std::uint32_t version, std::uint8_t type,
                      StagedLeaderRecord& record);

// Turns entity, which holds the record's common fields, into the first entity the record draws
// and appends the others to more, each with those common fields. Returns why it draws nothing,
// or an empty string.
std::string drawLeaderRecord(const StagedLeaderRecord& record, const EntityContext& context,
                             DwgStagedEntity& entity, std::vector<DwgStagedEntity>& more);

}  // namespace kv::staging_internal
