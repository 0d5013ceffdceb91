// One drawing of content marked invisible that both importers' tests read, as "code value"
// lines, and what a document made of it holds marked invisible and shows.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "document/flatten_document.h"

namespace kv::test {

// Block TICK holds the line (1, 1)-(2, 2). Block MARK holds an invisible line (0, 0)-(5, 5), a
// visible one (0, 0)-(0, 7), an invisible INSERT of TICK at (0, 0) and a visible one at (0, 50).
// Model space places MARK at (0, 0) and, by an invisible INSERT, at (100, 0), beside an invisible
// line (9, 9)-(8, 8) and a visible one (20, 0)-(21, 1). Group 60 = 1 marks what is invisible.
inline std::vector<std::string> invisibleContentDxf() {
  // clang-format off
  return {
      "0 SECTION", "2 BLOCKS",
      "0 BLOCK", "2 TICK", "70 0", "10 0", "20 0",
      "0 LINE", "8 0", "10 1", "20 1", "11 2", "21 2",
      "0 ENDBLK",
      "0 BLOCK", "2 MARK", "70 0", "10 0", "20 0",
      "0 LINE", "8 0", "60 1", "10 0", "20 0", "11 5", "21 5",
      "0 LINE", "8 0", "10 0", "20 0", "11 0", "21 7",
      "0 INSERT", "8 0", "60 1", "2 TICK", "10 0", "20 0",
      "0 INSERT", "8 0", "2 TICK", "10 0", "20 50",
      "0 ENDBLK", "0 ENDSEC",
      "0 SECTION", "2 ENTITIES",
      "0 INSERT", "8 0", "2 MARK", "10 0", "20 0",
      "0 INSERT", "8 0", "60 1", "2 MARK", "10 100", "20 0",
      "0 LINE", "8 0", "60 1", "10 9", "20 9", "11 8", "21 8",
      "0 LINE", "8 0", "10 20", "20 0", "11 21", "21 1",
      "0 ENDSEC"};
  // clang-format on
}

// What invisibleContent finds in a document made of invisibleContentDxf.
inline const std::vector<std::string> kInvisibleContent{"insert MARK 100,0", "insert TICK 0,0",
                                                        "line 0,0 5,5", "line 9,9 8,8"};
// What shownLineEnds finds there.
inline const std::vector<std::string> kShownLineEnds{"0,0 0,7", "1,51 2,52", "20,0 21,1"};

// A point by the whole parts of its coordinates, as "x,y".
inline std::string wholePointText(Vec2 point) {
  return std::to_string(static_cast<int>(point.x)) + "," +
         std::to_string(static_cast<int>(point.y));
}

// What the document holds marked invisible, sorted: lines by their ends, inserts by their block
// and insertion point.
inline std::vector<std::string> invisibleContent(Document& document) {
  std::vector<std::string> found;
  for (const std::uint64_t id : document.store.entityIds()) {
    const std::optional<LineRecord> line = document.store.findLine(id);
    if (line && (document.store.entityStyleOrDefault(id).flags & kStyleInvisible) != 0)
      found.push_back("line " + wholePointText(line->a) + " " + wholePointText(line->b));
  }
  const auto addInsert = [&](std::uint32_t definitionId, const AffineFunction2D& placement,
                             const EntityStyle& style) {
    const BlockDefinition* definition = document.blocks.findDefinition(definitionId);
    if (definition != nullptr && (style.flags & kStyleInvisible) != 0)
      found.push_back("insert " + definition->name + " " +
                      wholePointText({placement.tx, placement.ty}));
  };
  for (const BlockInstance& instance : document.blocks.instances())
    addInsert(instance.definitionId, instance.placement, instance.insertStyle);
  for (const BlockDefinition& definition : document.blocks.definitions()) {
    for (const BlockComponent& component : definition.components) {
      if (component.kind == kBlockComponentNestedInsert)
        addInsert(component.definitionId, component.placement, component.insertStyle);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The ends of every line the flattened document shows, sorted.
inline std::vector<std::string> shownLineEnds(const Document& document) {
  GeometryStore flat = flattenDocument(document);
  std::vector<std::string> ends;
  for (const std::uint64_t id : flat.entityIds()) {
    if (const std::optional<LineRecord> line = flat.findLine(id))
      ends.push_back(wholePointText(line->a) + " " + wholePointText(line->b));
  }
  std::sort(ends.begin(), ends.end());
  return ends;
}

}  // namespace kv::test
