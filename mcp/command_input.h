// One answer a client gives a write tool's command: a typed token, a point, or a picked entity
// or block instance.
#pragma once

#include <cstdint>
#include <string>

#include "core/geometry/vec2.h"

namespace kv {

enum McpInputKind : std::uint8_t {
  kMcpInputToken = 0,
  kMcpInputPoint = 1,
  kMcpInputEntity = 2,
  kMcpInputBlock = 3,
};

struct McpCommandInput {
  std::uint8_t kind = kMcpInputToken;
  std::string text;  // a token
  Vec2 point;        // a point
  std::uint64_t entityId = 0;
  std::uint64_t blockId = 0;  // a block instance's entity id
  Vec2 pickPoint;             // where an entity was picked, when hasPick
  bool hasPick = false;
};

}  // namespace kv
