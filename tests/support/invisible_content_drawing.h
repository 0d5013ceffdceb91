// A drawing where everything that can be marked invisible is: a top-level line, a block member,
// a nested insert and a whole instance, beside the visible line (-90, 0)-(-70, 0) and a visible
// instance whose member shows at (0, -40)-(20, -40). The renderers' tests check that only the
// visible two are drawn.
#pragma once

#include <cstdint>

#include "core/blocks/block_tree.h"
#include "core/geometry/affine_function.h"
#include "core/store/entity_style.h"
#include "document/document.h"

namespace kv::test {

inline void addInvisibleContent(Document& doc) {
  EntityStyle hidden = doc.defaultEntityStyle();
  hidden.flags |= kStyleInvisible;
  EntityStyle member = doc.defaultEntityStyle();
  member.flags |= kStyleNotShownAlone;
  EntityStyle hiddenMember = member;
  hiddenMember.flags |= kStyleInvisible;
  Vec2 a{-90, 0}, b{-70, 0}, c{-90, 20}, d{-70, 20};
  doc.store.addLine(a, b, doc.defaultEntityStyle());
  doc.store.addLine(c, d, hidden);
  Vec2 e{0, 0}, f{20, 0}, g{0, 10}, h{20, 10}, i{0, 20}, j{20, 20};
  const std::uint32_t tick =
      doc.blocks.createDefinitionWithMembers("TICK", {doc.store.addLine(i, j, member)});
  const std::uint32_t mark = doc.blocks.createDefinitionWithMembers(
      "MARK", {doc.store.addLine(e, f, member), doc.store.addLine(g, h, hiddenMember)});
  const std::uint64_t nested = doc.blocks.addNestedInsert(mark, tick, AffineFunction2D{}, "");
  doc.blocks.findComponent(nested)->insertStyle.flags |= kStyleInvisible;
  doc.blocks.addInstance(mark, AffineFunction2D::translation({0, -40}), 0, 0, "");
  const std::uint64_t hiddenInstance =
      doc.blocks.addInstance(mark, AffineFunction2D::translation({50, 0}), 0, 0, "");
  doc.blocks.findInstance(hiddenInstance)->insertStyle.flags |= kStyleInvisible;
  doc.blocks.refreshAllDefinitionBounds(doc);
}

}  // namespace kv::test
