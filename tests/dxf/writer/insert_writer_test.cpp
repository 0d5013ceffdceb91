// INSERTs with their placements, ATTRIBs and SEQEND, nested INSERTs in BLOCKS and the clip
// objects of OBJECTS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "dxf/writer/dxf_insert_writer.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"

namespace kv::test {
namespace {

// Splits a placement into position, two scales and a rotation, which is all an INSERT can hold.
// The rotation follows the image of the x axis, and a mirror always ends up as a negative y scale.
TEST(DxfInsertPlacement, DecomposesMirrorsAndRefusesShear) {
  struct Case {
    const char* name;
    AffineFunction2D placement;
    bool ok;
    DxfInsertPlacement values;
  };
  // Each placement lists the translation, the image of the x axis and that of the y axis. Mirrored
  // in x, the x axis maps to (-1, 0): length 1 at 180 degrees. That turn would send y to (0, -1),
  // but it maps to (0, 1), so scaleY is -1. The shear cases put the limit between 1e-10 and 1e-6.
  // The last two are refused because the axes coincide or the x axis has no direction.
  const Case cases[] = {
      {"identity", {}, true, {0, 0, 1, 1, 0}},
      {"mirrored in y", {3, 4, 1, 0, 0, -1}, true, {3, 4, 1, -1, 0}},
      {"mirrored in x", {0, 0, -1, 0, 0, 1}, true, {0, 0, 1, -1, 180}},
      {"rotated and scaled", {0, 0, 0, 2, -2, 0}, true, {0, 0, 2, 2, 90}},
      {"shear 1e-10", {0, 0, 1, 0, 1e-10, 1}, true, {0, 0, 1, 1, 0}},
      {"shear 1e-6", {0, 0, 1, 0, 1e-6, 1}, false, {}},
      {"singular", {0, 0, 1, 0, 1, 0}, false, {}},
      {"no x axis", {0, 0, 0, 0, 0, 1}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DxfInsertPlacement values;
    ASSERT_EQ(dxfInsertPlacement(c.placement, {0, 0}, values), c.ok);
    // The output is not looked at after a refusal, so its content in that case is no part of the
    // contract.
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(values.x, c.values.x);
    EXPECT_DOUBLE_EQ(values.y, c.values.y);
    EXPECT_DOUBLE_EQ(values.scaleX, c.values.scaleX);
    EXPECT_NEAR(values.scaleY, c.values.scaleY, 1e-9);
    EXPECT_DOUBLE_EQ(values.rotationDegrees, c.values.rotationDegrees);
  }
  DxfInsertPlacement values;
  // With base point (1, 1) the INSERT position is that point carried through the placement: x = 10
  // + 2 * 1 = 12 and y = 0 + 2 * 1 = 2.
  ASSERT_TRUE(dxfInsertPlacement({10, 0, 2, 0, 0, 2}, {1, 1}, values));
  EXPECT_DOUBLE_EQ(values.x, 12);
  EXPECT_DOUBLE_EQ(values.y, 2);
}

// A document with one definition that holds a single text at (1, 2). The tag set on its component
// makes the writer emit it as an ATTDEF, and it serves as the prototype for ATTRIBs.
struct Door {
  Document document;
  std::uint32_t definition = 0;

  Door() {
    definition = document.blocks.addDefinition("Door", "", {0, 0});
    EntityStyle member;
    // Marks the prototype as something not drawn by itself, since it only stands for the attribute
    // values of the inserts.
    member.flags |= kStyleNotShownAlone;
    Vec2 at{1, 2};
    const std::uint64_t prototype =
        document.store.addText(at, "area", 2.5, 0.0, member, "", 0, 0.0, 1.2);
    document.blocks.findComponent(document.blocks.addComponent(definition, prototype, "", ""))
        ->attributeTag = "AREA";
  }
};

// Without values an instance is a lone INSERT; with one it becomes INSERT, ATTRIB, SEQEND. Two
// instances therefore give four entities.
TEST(DxfInsertWriter, AttributesFollowTheirInsertAndCloseWithSeqend) {
  Door door;
  const std::uint64_t plain =
      door.document.blocks.addInstance(door.definition, AffineFunction2D{}, 0, 0, "");
  (void)plain;
  // A quarter turn moved to x = 10: (x, y) goes to (10 - y, x), so the prototype at (1, 2) lands
  // at (8, 1).
  const AffineFunction2D turned{10, 0, 0, 1, -1, 0};
  const std::uint64_t tagged = door.document.blocks.addInstance(door.definition, turned, 0, 0, "");
  // The tag is in lower case on purpose for the match with "AREA"; the ATTRIB checked below
  // carries the prototype's spelling.
  door.document.blocks.findInstance(tagged)->attributeValues = {{"area", "12 m2", 0, {}}};

  const std::vector<WrittenRecord> records = dxfRecords(exportedText(door.document));
  const std::vector<WrittenRecord> entities = sectionRecords(records, "ENTITIES");
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(entities[0].type, "INSERT");
  // Group 66 announces that attributes follow. It must be absent here, or a reader would expect
  // ATTRIBs and a SEQEND after this INSERT.
  EXPECT_FALSE(entities[0].has(66));
  EXPECT_EQ(entities[0].value(30), "0");
  EXPECT_EQ(entities[0].value(43), "1");
  const WrittenRecord& insert = entities[1];
  EXPECT_EQ(insert.type, "INSERT");
  EXPECT_EQ(insert.value(66), "1");
  EXPECT_EQ(insert.value(50), "90");
  const WrittenRecord& attrib = entities[2];
  EXPECT_EQ(attrib.type, "ATTRIB");
  // ATTRIB and SEQEND both name the INSERT's handle as their owner, which ties them to it beyond
  // their order in the file.
  EXPECT_EQ(attrib.value(330), insert.value(5));
  EXPECT_EQ(attrib.value(10), "8");
  EXPECT_EQ(attrib.value(20), "1");
  EXPECT_EQ(attrib.value(40), "2.5");
  EXPECT_EQ(attrib.value(41), "1");
  EXPECT_EQ(attrib.value(50), "90");
  EXPECT_EQ(attrib.value(1), "12 m2");
  EXPECT_EQ(attrib.value(2), "AREA");
  EXPECT_EQ(entities[3].type, "SEQEND");
  EXPECT_EQ(entities[3].value(330), insert.value(5));

  const std::vector<WrittenRecord> attdefs = recordsOfType(records, "ATTDEF");
  ASSERT_EQ(attdefs.size(), 1u);
  // The fixture sets only a tag, and the prompt in group 3 comes out equal to it.
  EXPECT_EQ(attdefs[0].value(3), "AREA");
  EXPECT_EQ(attdefs[0].value(2), "AREA");
  // The owner handle is pinned as a literal, so a change in how the writer hands out handles shows
  // up here.
  EXPECT_EQ(attdefs[0].value(330), "102");
}

// A nested insert is written once, inside its BLOCK, for all instances of the parent. A child
// instance that deviates from its component cannot be expressed, and the export fails instead of
// dropping the difference.
TEST(DxfInsertWriter, NestedInstancesMustMirrorTheirComponent) {
  Door door;
  Document& document = door.document;
  const std::uint32_t wall = document.blocks.addDefinition("Wall", "", {0, 0});
  const std::uint64_t component =
      document.blocks.addNestedInsert(wall, door.definition, {5, 0, 1, 0, 0, 1}, "");
  ASSERT_NE(component, 0u);
  const std::uint64_t parent = document.blocks.addInstance(wall, AffineFunction2D{}, 0, 0, "");
  // The child names both its parent instance and the component it stands for, and repeats the
  // component's placement exactly. This is the state that exports.
  const std::uint64_t child =
      document.blocks.addInstance(door.definition, {5, 0, 1, 0, 0, 1}, parent, component, "");
  std::string error;
  const std::string text = exportedText(document, &error);
  ASSERT_FALSE(text.empty()) << error;
  // Only the parent appears as an INSERT here; the child is covered by the nested one in the block
  // of Wall.
  EXPECT_EQ(entityTypes(text), std::vector<std::string>{"INSERT"});

  document.blocks.findInstance(child)->placement.tx = 5.1;
  EXPECT_TRUE(exportedText(document, &error).empty());
  EXPECT_EQ(error, "Per-instance nested INSERT transform requires block specialization");
  // The placement is put back first, so the next refusal can come from the attribute value alone.
  document.blocks.findInstance(child)->placement.tx = 5;
  document.blocks.findInstance(child)->attributeValues = {{"AREA", "1", 0, {}}};
  EXPECT_TRUE(exportedText(document, &error).empty());
  EXPECT_EQ(error, "Per-instance nested ATTRIB/XCLIP overrides require BLOCK specialization");
}

TEST(DxfInsertWriter, ClipsBecomeDictionaryFilterChains) {
  // A clip that is switched off is still written with its full chain; only group 71 of the filter
  // tells the two cases apart.
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    Document document;
    const std::uint32_t door = document.blocks.addDefinition("Door", "", {0, 0});
    const std::uint64_t instance = document.blocks.addInstance(door, AffineFunction2D{}, 0, 0, "");
    const std::vector<Vec2> rectangle{{0, 0}, {4, 0}, {4, 2}, {0, 2}};
    ASSERT_TRUE(document.blocks.setInstanceClip(instance, enabled, false, rectangle));
    const std::vector<WrittenRecord> records = dxfRecords(exportedText(document));
    const std::vector<WrittenRecord> inserts = recordsOfType(records, "INSERT");
    ASSERT_EQ(inserts.size(), 1u);
    // The clip chain follows the root dictionary, its layout dictionary and the two LAYOUTs.
    const std::vector<WrittenRecord> all = sectionRecords(records, "OBJECTS");
    // Four objects are present in any case and three belong to the clip. The count must hold
    // before the slice from index 4 is taken.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[3].type, "LAYOUT");
    const std::vector<WrittenRecord> objects(all.begin() + 4, all.end());
    // The chain is followed by handles: group 360 of the INSERT leads to its extension dictionary,
    // ACAD_FILTER there to a second dictionary, and SPATIAL in that one to the filter. The first
    // dictionary points back to the INSERT as its owner.
    EXPECT_EQ(inserts[0].value(102), "{ACAD_XDICTIONARY");
    EXPECT_EQ(inserts[0].value(360), objects[0].value(5));
    EXPECT_EQ(objects[0].value(330), inserts[0].value(5));
    EXPECT_EQ(objects[0].value(3), "ACAD_FILTER");
    EXPECT_EQ(objects[1].value(5), objects[0].value(350));
    EXPECT_EQ(objects[1].value(3), "SPATIAL");
    const WrittenRecord& filter = objects[2];
    EXPECT_EQ(filter.type, "SPATIAL_FILTER");
    EXPECT_EQ(filter.value(5), objects[1].value(350));
    // Four is the number of corners in the rectangle set above.
    EXPECT_EQ(filter.value(70), "4");
    EXPECT_EQ(filter.value(71), enabled ? "1" : "0");
    EXPECT_EQ(filter.values(40).size(), 24u);
  }
  // The counterpart: without a clip the section ends with the layouts, and no part of the file
  // mentions a spatial filter.
  Document unclipped;
  unclipped.blocks.addInstance(unclipped.blocks.addDefinition("Door", "", {0, 0}),
                               AffineFunction2D{}, 0, 0, "");
  const std::vector<WrittenRecord> objects =
      sectionRecords(dxfRecords(exportedText(unclipped)), "OBJECTS");
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[3].type, "LAYOUT");
  EXPECT_EQ(exportedText(unclipped).find("SPATIAL"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
