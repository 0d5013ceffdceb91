// Tests of the block leaf walk, flattening and the block instance operations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/blocks/block_leaf_walk.h"
#include "core/cad_source/cad_entity_source.h"
#include "document/document.h"
#include "document/flatten_document.h"
#include "tests/core/cad_source/payload_builder.h"

namespace kv {
namespace {

AffineFunction2D translation(double x, double y) {
  return AffineFunction2D::translation({x, y});
}

// Adds a line that belongs to a block: with kStyleNotShownAlone set it does not stand in the
// drawing by itself and appears only where an instance places its block.
std::uint64_t addContentLine(Document& document, Vec2 a, Vec2 b) {
  EntityStyle style = document.defaultEntityStyle();
  style.flags |= kStyleNotShownAlone;
  return document.store.addLine(a, b, style);
}

// Plain line (handle 0x20); INNER holds one line; OUTER places INNER at (10, 0) and holds a
// second line; T1 places OUTER mirrored at (100, 0) with a clip (handle 0x30); T2 places INNER
// at (0, 50) (handle 0x10).
struct Drawing {
  Document document;
  std::uint64_t plain = 0;
  std::uint32_t inner = 0;
  std::uint32_t outer = 0;
  std::uint64_t t1 = 0;
  std::uint64_t t2 = 0;
};

// Fills a Drawing owned by the caller instead of returning one, since ASSERT_TRUE needs a function
// that returns void. A failed assertion leaves this function but not the test that called it.
void buildDrawing(Drawing& d) {
  Document& doc = d.document;
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  d.plain = doc.store.addLine(a, b, doc.defaultEntityStyle());
  doc.store.setEntityHandle(d.plain, 0x20);
  const std::uint64_t innerLine = addContentLine(doc, {0, 0}, {1, 0});
  const std::uint64_t outerLine = addContentLine(doc, {0, 0}, {0, 1});
  d.inner = doc.blocks.createDefinitionWithMembers("INNER", {innerLine});
  // OUTER starts empty so that its nested insert goes in before its own line. The flattened leaves
  // of T1 are expected in that same order.
  d.outer = doc.blocks.addDefinition("OUTER", "", {});
  doc.blocks.addNestedInsert(d.outer, d.inner, translation(10, 0), "");
  doc.blocks.addComponent(d.outer, outerLine, "", "");
  AffineFunction2D mirrored = translation(100, 0);
  // Negating m00 mirrors x before the shift, so x in OUTER lands at 100 - x.
  mirrored.m00 = -1.0;
  d.t1 = doc.blocks.addInstance(d.outer, mirrored, 0, 0, "");
  doc.blocks.findInstance(d.t1)->sourceHandle = 0x30;
  // In OUTER's own coordinates its content runs from (0, 0) to (11, 1), which this outline
  // encloses.
  const std::vector<Vec2> square{{-1, -1}, {20, -1}, {20, 2}, {-1, 2}};
  ASSERT_TRUE(doc.blocks.setInstanceClip(d.t1, true, false, square));
  d.t2 = doc.blocks.addInstance(d.inner, translation(0, 50), 0, 0, "");
  // T2 is created last but gets the lowest handle, so draw order by handle differs from the order
  // of creation.
  doc.blocks.findInstance(d.t2)->sourceHandle = 0x10;
}

TEST(FlattenDocumentTest, LeavesArePlacedAndRenumberedInDrawOrder) {
  Drawing d;
  buildDrawing(d);
  GeometryStore flat = flattenDocument(d.document);
  std::map<std::uint64_t, LineRecord> byHandle;
  const std::vector<std::uint64_t> ids(flat.entityIds().begin(), flat.entityIds().end());
  for (const std::uint64_t id : ids) {
    // A leaf that kept this flag would stay hidden, as no block instance is left to show it.
    EXPECT_EQ(flat.entityStyleOrDefault(id).flags & kStyleNotShownAlone, 0) << id;
    byHandle[flat.entityHandle(id)] = *flat.findLine(id);
  }
  // The map is keyed by handle, so a count of four also proves that no two leaves share one.
  ASSERT_EQ(byHandle.size(), 4u);
  // Sorting by source handle gives T2 (0x10), the plain line (0x20), then T1 (0x30), renumbered
  // from 1. For handle 3 the line from x 0 to 1 in INNER moves to 10 and 11 in OUTER, and the
  // mirrored placement takes these to 90 and 89.
  const struct {
    std::uint64_t handle;
    Vec2 a, b;
  } expected[] = {
      {1, {0, 50}, {1, 50}},   // T2 (handle 0x10) first
      {2, {0, 0}, {1, 0}},     // the plain line (0x20)
      {3, {90, 0}, {89, 0}},   // T1: INNER through the mirrored placement
      {4, {100, 0}, {100, 1}}  // T1: OUTER's own line
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.handle);
    ASSERT_EQ(byHandle.count(e.handle), 1u);
    EXPECT_EQ(byHandle[e.handle].a, e.a);
    EXPECT_EQ(byHandle[e.handle].b, e.b);
  }
  // The document itself is untouched.
  EXPECT_EQ(d.document.store.entityHandle(d.plain), 0x20u);
}

TEST(FlattenDocumentTest, DrawingWithoutInstancesKeepsOnlyPlainEntities) {
  Document document;
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  const std::uint64_t plain = document.store.addLine(a, b, document.defaultEntityStyle());
  // No instance places this line, so it must not reach the flat store.
  addContentLine(document, {2, 2}, {3, 3});
  GeometryStore flat = flattenDocument(document);
  ASSERT_EQ(flat.entityIds().size(), 1u);
  // An entity that was already plain keeps its id; only its handle is numbered anew, from 0 to 1
  // here or from whatever it was.
  EXPECT_EQ(flat.entityIds()[0], plain);
  EXPECT_EQ(flat.entityHandle(plain), 1u);
}

TEST(BlockLeafWalkTest, CarriesClipsAttributesAndSkipsSelfPlacement) {
  Drawing d;
  buildDrawing(d);
  BlockTree& tree = d.document.blocks;
  // OUTER places itself: the recursion is skipped where it recurs.
  tree.addNestedInsertUnchecked(d.outer, d.outer, translation(5, 5), "");
  std::vector<BlockLeaf> leaves;
  std::vector<std::size_t> clipCounts;
  walkBlockLeaves(tree, d.t1, [&](const BlockLeaf& leaf) {
    leaves.push_back(leaf);
    clipCounts.push_back(leaf.clipCount);
    // Guards the read of clipStack[0]. Inside the lambda a failed assertion ends just this visit,
    // not the walk.
    ASSERT_GE(leaf.clipCount, 1u);
    EXPECT_EQ(leaf.clipStack[0].ownerId, d.t1);
  });
  // The two leaves are INNER's line and OUTER's own line; the self-placement adds none. The nested
  // insert has no clip of its own, so each leaf carries just the one from T1.
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].instanceId, d.t1);
  EXPECT_EQ(clipCounts, (std::vector<std::size_t>{1, 1}));

  // Attribute values of the instance supply the text of a tagged component.
  BlockDefinition* inner = tree.findDefinition(d.inner);
  inner->components[0].attributeTag = "TAG";
  BlockInstance* t2 = tree.findInstance(d.t2);
  // The matching value is second in the list, which shows that values are found by tag and not by
  // position.
  t2->attributeValues = {{"OTHER", "x", 0, {}}, {"TAG", "Door 1", 0, {}}};
  std::vector<std::string> values;
  walkBlockLeaves(tree, d.t2, [&](const BlockLeaf& leaf) {
    values.push_back(leaf.attributeValue != nullptr ? *leaf.attributeValue : "<none>");
    // T2 stands at the top level and its line is a direct member of INNER, so the leaf's placement
    // is the instance's own.
    EXPECT_EQ(leaf.placement, translation(0, 50));
  });
  EXPECT_EQ(values, (std::vector<std::string>{"Door 1"}));
}

TEST(BlockInstanceOperationsTest, CopyWithChildrenAndFailedCopyLeavesNothing) {
  Document document;
  BlockTree& tree = document.blocks;
  const std::uint32_t leaf = tree.addDefinition("LEAF", "", {});
  const std::uint32_t host = tree.addDefinition("HOST", "", {});
  // HOST holds LEAF twice. Each insert gets an instance below that names its parent and the
  // component it stands for, with the same placement as that component.
  const std::uint64_t c1 = tree.addNestedInsert(host, leaf, translation(1, 0), "");
  const std::uint64_t c2 = tree.addNestedInsert(host, leaf, translation(2, 0), "");
  const std::uint64_t parent = tree.addInstance(host, translation(5, 5), 0, 0, "H");
  tree.addInstance(leaf, translation(1, 0), parent, c1, "");
  tree.addInstance(leaf, translation(2, 0), parent, c2, "");

  const std::uint64_t copy = tree.copyInstance(parent, translation(0, 100));
  ASSERT_NE(copy, 0u);
  // The copy brings its two children along: three instances become six.
  EXPECT_EQ(tree.instances().size(), 6u);
  // Components belong to the definition, which the original and the copy share, so c2 finds the
  // matching child under either parent.
  const std::uint64_t child = tree.findChildInstance(copy, c2);
  ASSERT_NE(child, 0u);
  // The child's (2, 0), the parent's (5, 5) and the copy's move (0, 100) add up to (7, 105).
  EXPECT_EQ(tree.instanceWorldTransform(child), translation(7, 105));

  // A map that collapses the plane: the top copy is made, its children cannot be placed under
  // it, and the partial copy is removed again.
  AffineFunction2D collapse;
  collapse.m00 = 0.0;
  collapse.m11 = 0.0;
  EXPECT_EQ(tree.copyInstance(parent, collapse), 0u);
  // Still six, so neither the new top instance nor a child of it was left behind by the failed
  // copy.
  EXPECT_EQ(tree.instances().size(), 6u);
  // Parent 0 stands for the top level, which holds the original and the one successful copy.
  EXPECT_EQ(tree.childInstances(0).size(), 2u);
}

TEST(BlockInstanceOperationsTest, MoveAndRemoveRespectLocks) {
  Document document;
  BlockTree& tree = document.blocks;
  const std::uint32_t leaf = tree.addDefinition("LEAF", "", {});
  const std::uint32_t host = tree.addDefinition("HOST", "", {});
  const std::uint64_t component = tree.addNestedInsert(host, leaf, {}, "");
  const std::uint64_t parent = tree.addInstance(host, translation(5, 0), 0, 0, "");
  const std::uint64_t child = tree.addInstance(leaf, {}, parent, component, "");

  ASSERT_TRUE(tree.transformInstance(child, translation(0, 3)));
  // The child's own placement is kept relative to its parent: (0, 3) is stored, and the parent's
  // (5, 0) is added to give (5, 3) in the drawing.
  EXPECT_EQ(tree.instanceWorldTransform(child), translation(5, 3));
  EXPECT_EQ(tree.findInstance(child)->placement, translation(0, 3));
  // A lock on the component in the definition also holds the instance that stands for it, even
  // though that instance is not locked itself.
  tree.findComponent(component)->locked = 1;
  EXPECT_FALSE(tree.transformInstance(child, translation(1, 0)));
  tree.findComponent(component)->locked = 0;

  // The child's lock refuses its own removal, but it does not stop the parent from being removed,
  // and the child goes with it.
  tree.findInstance(child)->locked = 1;
  EXPECT_FALSE(tree.removeInstance(child));
  ASSERT_TRUE(tree.removeInstance(parent));
  EXPECT_TRUE(tree.instances().empty());
}

TEST(BlockInstanceOperationsTest, ExplodeCopiesLeavesOrUndoesEverything) {
  Document document;
  BlockTree& tree = document.blocks;
  const std::uint64_t line = addContentLine(document, {0, 0}, {1, 0});
  const std::uint64_t ray = addContentLine(document, {0, 0}, {1, 0});
  document.store.setCadSource(ray, test::rayPayload(0, 0, 1, 0).source(CadSourceKind::kRay));
  const std::uint32_t definition = tree.createDefinitionWithMembers("R", {line, ray});
  // Shrinks the block to 1e-17 of its size, a placement under which the explode has to fail.
  AffineFunction2D tiny;
  tiny.m00 = 1e-17;
  tiny.m11 = 1e-17;
  const std::uint64_t degenerate = tree.addInstance(definition, tiny, 0, 0, "");
  const std::size_t before = document.store.entityIds().size();

  std::vector<std::uint64_t> created;
  EXPECT_FALSE(tree.explodeInstances({degenerate}, document.store, &created));
  // An empty list, an unchanged entity count and the instance still in place together show that a
  // failure leaves nothing half done, even with several leaves to copy.
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(document.store.entityIds().size(), before);
  EXPECT_NE(tree.findInstance(degenerate), nullptr);

  // The same definition under a plain shift explodes, so the failure above came from the placement
  // and not from the content.
  const std::uint64_t fine = tree.addInstance(definition, translation(3, 0), 0, 0, "");
  ASSERT_TRUE(tree.explodeInstances({fine}, document.store, &created));
  ASSERT_EQ(created.size(), 2u);
  // A successful explode uses up the instance; its copies stand in the store as selectable
  // entities at their placed positions, here shifted by 3.
  EXPECT_EQ(tree.findInstance(fine), nullptr);
  EXPECT_TRUE(document.isEntitySelectable(created[0]));
  EXPECT_EQ(document.store.findLine(created[0])->a, (Vec2{3, 0}));
  // An empty list of instances is reported as a failure, not as a success with nothing to do.
  EXPECT_FALSE(tree.explodeInstances({}, document.store));
}

TEST(BlockInstanceOperationsTest, ExplodeFillsAttributesAndRefusesNestedOrLockedBelow) {
  Document document;
  BlockTree& tree = document.blocks;
  EntityStyle style = document.defaultEntityStyle();
  style.flags |= kStyleNotShownAlone;
  Vec2 at{0, 0};
  const std::uint64_t text =
      document.store.addText(at, "TAG", 2.5, 0.0, style, "txt.shx", 0, 0.0, 1.0);
  const std::uint32_t tagged = tree.createDefinitionWithMembers("TAGGED", {text});
  // The tag links the text to an attribute value of the instance. Without it there would be
  // nothing for "Door 1" to match.
  tree.findDefinition(tagged)->components[0].attributeTag = "TAG";
  const std::uint32_t host = tree.addDefinition("HOST", "", {});
  const std::uint64_t component = tree.addNestedInsert(host, tagged, {}, "");
  const std::uint64_t parent = tree.addInstance(host, {}, 0, 0, "");
  const std::uint64_t child = tree.addInstance(tagged, {}, parent, component, "");
  tree.findInstance(child)->attributeValues = {{"TAG", "Door 1", 0, {}}};

  // An instance nested under another cannot be exploded by itself; it has to go through its
  // parent.
  EXPECT_FALSE(tree.explodeInstances({child}, document.store));
  // A lock anywhere below counts too: the parent is unlocked, yet its locked child blocks the
  // explode, and both instances remain.
  tree.findInstance(child)->locked = 1;
  EXPECT_FALSE(tree.explodeInstances({parent}, document.store));
  EXPECT_EQ(tree.instances().size(), 2u);
  tree.findInstance(child)->locked = 0;

  std::vector<std::uint64_t> created;
  // The parent is listed twice but exploded once, so a single text is created. That text reads
  // "Door 1", the child's attribute value, in place of the "TAG" stored in the definition.
  ASSERT_TRUE(tree.explodeInstances({parent, parent}, document.store, &created));
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(document.store.findText(created[0])->text, "Door 1");
  EXPECT_EQ(document.store.entityStyle(created[0])->flags & kStyleNotShownAlone, 0);
  EXPECT_TRUE(tree.instances().empty());
  // The definition's own content stays hidden block content.
  EXPECT_NE(document.store.entityStyle(text)->flags & kStyleNotShownAlone, 0);
}

// An exploded instance keeps what it hid: a member marked invisible, and whatever an invisible
// nested insert placed, stand on their own still marked invisible; the rest shows.
TEST(BlockInstanceOperationsTest, ExplodeKeepsInvisibleContentInvisible) {
  Document document;
  BlockTree& tree = document.blocks;
  // The three lines lie at y 0, 1 and 2, so that after the explode each copy can be told apart by
  // its y alone.
  const std::uint64_t shown = addContentLine(document, {0, 0}, {1, 0});
  const std::uint64_t hidden = addContentLine(document, {0, 1}, {1, 1});
  EntityStyle style = document.store.entityStyleOrDefault(hidden);
  style.flags |= kStyleInvisible;
  document.store.setEntityStyle(hidden, style);
  const std::uint32_t tick =
      tree.createDefinitionWithMembers("TICK", {addContentLine(document, {0, 2}, {1, 2})});
  const std::uint32_t mark = tree.createDefinitionWithMembers("MARK", {shown, hidden});
  const std::uint64_t nested = tree.addNestedInsert(mark, tick, {}, "");
  // The flag sits on the insert, not on TICK's line, whose own style stays visible. The copy can
  // therefore only be invisible if the explode carries the insert's flag down to it.
  tree.findComponent(nested)->insertStyle.flags |= kStyleInvisible;
  const std::uint64_t placed = tree.addInstance(mark, {}, 0, 0, "");

  std::vector<std::uint64_t> created;
  ASSERT_TRUE(tree.explodeInstances({placed}, document.store, &created));
  std::map<double, bool> visibleAtY;
  for (const std::uint64_t id : created)
    visibleAtY[document.store.findLine(id)->a.y] = document.isEntityVisible(id);
  EXPECT_EQ(visibleAtY, (std::map<double, bool>{{0, true}, {1, false}, {2, false}}));
}

// An attribute value marked invisible is kept but not shown: the walks that draw, pick and snap
// pass over it, the walk that keeps everything visits it marked, and exploded it stands as a text
// of its own, its value, still marked invisible.
TEST(BlockInstanceOperationsTest, InvisibleAttributeValuesAreKeptButNotShown) {
  Document document;
  BlockTree& tree = document.blocks;
  // Adds a text flagged as block content at the given height, with its tag as the stored string,
  // so a test can tell the definition's text from the value that replaces it.
  const auto addDefinitionText = [&](const char* tag, double y) {
    EntityStyle style = document.defaultEntityStyle();
    style.flags |= kStyleNotShownAlone;
    Vec2 at{0, y};
    return document.store.addText(at, tag, 1.0, 0.0, style, "", 0, 0.0, 1.0);
  };
  const std::uint64_t shownText = addDefinitionText("SHOWN", 0);
  const std::uint64_t hiddenText = addDefinitionText("HIDDEN", 2);
  const std::uint32_t title = tree.addDefinition("TITLE", "", {});
  tree.addComponent(title, shownText, "", "");
  tree.addComponent(title, hiddenText, "", "");
  // Tags are given by entity id, so they stay right whatever order the components are kept in.
  for (BlockComponent& component : tree.findDefinition(title)->components)
    component.attributeTag = component.entityId == shownText ? "SHOWN" : "HIDDEN";
  const std::uint64_t placed = tree.addInstance(title, {}, 0, 0, "");
  BlockAttributeValue hidden{"HIDDEN", "drawn by", 0, {}};
  // The mark is set on this instance's value; the text in the definition is not marked and could
  // show in another instance.
  hidden.invisible = 1;
  tree.findInstance(placed)->attributeValues = {{"SHOWN", "sheet 1", 0, {}}, hidden};

  std::vector<std::string> shown;
  // The hidden value is not visited at all here, so no leaf arrives marked and the list holds
  // "sheet 1" alone.
  walkBlockLeaves(tree, placed, [&](const BlockLeaf& leaf) {
    ASSERT_NE(leaf.attributeValue, nullptr);
    EXPECT_FALSE(leaf.markedInvisible);
    shown.push_back(*leaf.attributeValue);
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"sheet 1"}));
  std::map<std::string, bool> every;
  // This walk visits both leaves and leaves it to the caller to heed markedInvisible.
  walkEveryBlockLeaf(tree, placed, [&](const BlockLeaf& leaf) {
    every[*leaf.attributeValue] = leaf.markedInvisible;
  });
  EXPECT_EQ(every, (std::map<std::string, bool>{{"drawn by", true}, {"sheet 1", false}}));

  std::vector<std::uint64_t> created;
  ASSERT_TRUE(tree.explodeInstances({placed}, document.store, &created));
  // Keyed by the text of each copy, so the result shows both that the values replaced the tags and
  // that the mark went with the right one.
  std::map<std::string, bool> visibleByText;
  for (const std::uint64_t id : created)
    visibleByText[document.store.findText(id)->text] = document.isEntityVisible(id);
  EXPECT_EQ(visibleByText, (std::map<std::string, bool>{{"drawn by", false}, {"sheet 1", true}}));
}

}  // namespace
}  // namespace kv
