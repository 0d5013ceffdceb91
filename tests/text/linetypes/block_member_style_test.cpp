// A block's content under the insert that places it: the lineweight by block takes the insert's,
// and the insert's by-layer lineweight is its own layer's.
#include "text/linetypes/block_member_style.h"

#include <gtest/gtest.h>

#include "core/layers/layer_table.h"

namespace kv {
namespace {

TEST(InheritInsertStyle, LineweightByBlockTakesTheInserts) {
  LayerTable layers;
  const std::uint32_t doors = *layers.ensureLayer("DOORS");
  const std::uint32_t notes = *layers.ensureLayer("NOTES");
  for (LayerRecord& record : layers.mutableRecords()) {
    if (record.id == doors) record.sourceLineweight = 35;
  }
  layers.rebuildIndex();
  const auto styled = [](std::uint32_t layer, std::int64_t lineweight) {
    EntityStyle style;
    style.layerId = static_cast<std::int32_t>(layer);
    style.lineweight = lineweightCode(lineweight);
    return style;
  };
  struct Case {
    const char* name;
    EntityStyle member;
    EntityStyle insert;
    std::int16_t shown;
  };
  const Case cases[] = {
      {"the insert's own weight", styled(notes, kLineweightByBlock), styled(doors, 70), 70},
      {"the insert's layer's weight", styled(notes, kLineweightByBlock),
       styled(doors, kLineweightByLayer), 35},
      {"the same layer stays by layer", styled(doors, kLineweightByBlock),
       styled(doors, kLineweightByLayer), kLineweightByLayer},
      {"a weight of the member's own", styled(notes, 25), styled(doors, 70), 25},
      {"by layer stays the member's layer's", styled(notes, kLineweightByLayer), styled(doors, 70),
       kLineweightByLayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dxfLineweight(inheritInsertStyle(c.member, c.insert, layers)), c.shown);
  }
}

}  // namespace
}  // namespace kv
