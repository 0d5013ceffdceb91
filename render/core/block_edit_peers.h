// The boxes of the other instances of the definition under BLOCKEDIT, which the painters use to
// decide whether content is in the edit's scope.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/aabb2.h"

namespace kv {

class Document;

namespace ui {

struct BlockEditPeers {
  // 0 = none.
  std::int32_t definitionId = 0;
  Aabb2 unionBox;
  std::vector<Aabb2> boxes;

  // True without an edit, without boxes or without a valid union; otherwise whether the box
  // meets one of the peers.
  bool mayTouch(const Aabb2& box) const;
};

BlockEditPeers collectBlockEditPeers(const Document& document);

}  // namespace ui
}  // namespace kv
