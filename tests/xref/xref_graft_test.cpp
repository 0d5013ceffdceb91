// The graft of a child staging graph: names, layer merging, index mapping, the limits on both
// sides, and the refusals of bad child indices.
#include "xref/xref_graft.h"

#include <gtest/gtest.h>

#include <functional>

#include "dwg/staging/dwg_staging_document.h"

namespace kv {
namespace {

DwgStagedLayer layer(std::string name) {
  DwgStagedLayer l;
  l.name = std::move(name);
  return l;
}

DwgStagedBlock block(std::string name, std::string handle = {}) {
  DwgStagedBlock b;
  b.name = std::move(name);
  b.sourceHandle = std::move(handle);
  return b;
}

// An owner of -1 is the drawing's model space; any other value is an index into the same
// document's blocks.
DwgStagedEntity entity(std::uint32_t layerIndex, std::int32_t owner, std::string handle = {}) {
  DwgStagedEntity e;
  e.layerIndex = layerIndex;
  e.ownerDefinition = owner;
  e.handle = std::move(handle);
  return e;
}

// Block 1 is the reference that the tests graft into. With one layer, two blocks and one entity
// already here, the first grafted layer lands at index 1, the first block at 2 and the first
// entity at 1.
DwgStagingDocument host(std::string targetName) {
  DwgStagingDocument h;
  h.layers = {layer("0")};
  h.blocks = {block("HOSTBLOCK"), block(std::move(targetName))};
  h.blocks[1].isReference = true;
  h.entities = {entity(0, -1, "A0")};
  return h;
}

// Layers take the target block's name as prefix, while blocks and handles take the child's source
// hash as 16 hex digits, so 255 becomes 00000000000000ff. A target without a name falls back to
// "XREF_" plus that hash for its layers. An empty child handle stays empty instead of turning into
// a bare prefix.
TEST(XrefGraft, Names) {
  struct Case {
    std::string target;
    std::uint64_t hash;
    std::string childLayer;
    std::string layerName;
    std::string childBlock;
    std::string blockName;
    std::string childHandle;
    std::string handle;
  };
  const Case cases[] = {
      {"SITE", 1, "Walls", "SITE|Walls", "DOOR", "XR$0000000000000001$DOOR", "1F",
       "XR0000000000000001:1F"},
      {"", 255, "Walls", "XREF_00000000000000ff|Walls", "D", "XR$00000000000000ff$D", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layerName);
    DwgStagingDocument h = host(c.target);
    DwgStagingDocument child;
    child.sourceHash = c.hash;
    child.layers = {layer(c.childLayer)};
    child.blocks = {block(c.childBlock, c.childHandle)};
    child.entities = {entity(0, 0, c.childHandle)};
    std::string error;
    ASSERT_TRUE(graftXrefInto(h, 1, child, &error)) << error;
    EXPECT_EQ(h.layers.back().name, c.layerName);
    EXPECT_EQ(h.blocks.back().name, c.blockName);
    EXPECT_EQ(h.blocks.back().sourceHandle, c.handle);
    EXPECT_EQ(h.entities.back().handle, c.handle);
  }
  // Only ASCII letters fold; the bytes of "ä" pass through unchanged.
  EXPECT_EQ(asciiLower("SITE|Wälls"), "site|wälls");
  EXPECT_EQ(xrefGraftKey("A", "b"), "A|b");
  EXPECT_EQ(xrefGraftName("00000000000000ff", ""), "");
}

// The first graft creates "SITE|Walls". Both layers of the second child fold to that name, so no
// layer is added, the first spelling stays, and the child's layer index 1 maps to host layer 1.
TEST(XrefGraft, ReusesALayerOfTheSameNameInAnyAsciiCase) {
  DwgStagingDocument h = host("SITE");
  DwgStagingDocument first;
  first.layers = {layer("Walls")};
  ASSERT_TRUE(graftXrefInto(h, 1, first));
  DwgStagingDocument second;
  second.layers = {layer("WALLS"), layer("walls")};
  second.entities = {entity(1, -1)};
  ASSERT_TRUE(graftXrefInto(h, 1, second));
  ASSERT_EQ(h.layers.size(), 2u);
  EXPECT_EQ(h.layers[1].name, "SITE|Walls");
  EXPECT_EQ(h.entities.back().layerIndex, 1u);
}

// Every index a child holds counts from the child's own arrays and has to be shifted when its
// blocks are appended to the host's.
TEST(XrefGraft, MapsOwnersTargetsAndDynamicSources) {
  DwgStagingDocument h = host("SITE");
  DwgStagingDocument child;
  child.layers = {layer("0")};
  child.blocks = {block("A"), block("B"), block("C")};
  child.blocks[2].dynamicSource = 1;
  DwgStagedEntity insert = entity(0, 2);
  insert.type = 8;
  insert.definitionIndex = 0;
  insert.dynamicRoot = 1;
  child.entities = {entity(0, -1), insert};
  ASSERT_TRUE(graftXrefInto(h, 1, child));
  // The host had two blocks, so child block i becomes host block i + 2: dynamic source 1 becomes
  // 3, owner 2 becomes 4 and definition 0 becomes 2.
  const std::int32_t base = 2;
  EXPECT_EQ(h.blocks[base + 2].dynamicSource, base + 1);
  EXPECT_EQ(h.entities[1].ownerDefinition, 1);  // the child's model space
  EXPECT_EQ(h.entities[2].ownerDefinition, base + 2);
  EXPECT_EQ(h.entities[2].definitionIndex, base + 0);
  EXPECT_EQ(h.entities[2].dynamicRoot, base + 1);
}

TEST(XrefGraft, AnEmptyChildChangesNothing) {
  DwgStagingDocument h = host("SITE");
  // A full copy, because the graft works on h in place.
  const DwgStagingDocument before = h;
  ASSERT_TRUE(graftXrefInto(h, 1, DwgStagingDocument{}));
  EXPECT_EQ(h.layers.size(), before.layers.size());
  EXPECT_EQ(h.blocks.size(), before.blocks.size());
  EXPECT_EQ(h.entities.size(), before.entities.size());
}

// Each limit applies to the host's total after the graft, not to the child alone, and a total
// equal to the limit is accepted. Small limits let the test reach the edge with a handful of
// records.
TEST(XrefGraft, LimitsOnBothSides) {
  EXPECT_EQ(kMaxGraftLayers, 100000u);
  EXPECT_EQ(kMaxGraftDefinitions, 500000u);
  EXPECT_EQ(kMaxGraftEntities, 5000000u);
  XrefGraftLimits limits;
  limits.layers = 4;
  limits.definitions = 5;
  limits.entities = 6;
  {
    DwgStagingDocument h = host("SITE");
    // The host already has all four layers allowed. "WALLS" matches an existing one and needs no
    // room, while "Doors" would be the fifth and is refused.
    h.layers = {layer("0"), layer("A"), layer("SITE|Walls"), layer("B")};
    DwgStagingDocument matching;
    matching.layers = {layer("WALLS")};
    EXPECT_TRUE(graftXrefInto(h, 1, matching, nullptr, limits));
    DwgStagingDocument fresh;
    fresh.layers = {layer("Doors")};
    std::string error;
    EXPECT_FALSE(graftXrefInto(h, 1, fresh, &error, limits));
    EXPECT_EQ(error, "XREF graft layer limit exceeded");
  }
  {
    DwgStagingDocument child;
    child.blocks.resize(3);  // 2 + 3 = 5 definitions
    DwgStagingDocument h = host("SITE");
    EXPECT_TRUE(graftXrefInto(h, 1, child, nullptr, limits));
    // The fourth child block brings the total to 2 + 4 = 6, over the limit of 5. A fresh host is
    // used because h already took in the first three.
    child.blocks.emplace_back();
    DwgStagingDocument refused = host("SITE");
    std::string error;
    EXPECT_FALSE(graftXrefInto(refused, 1, child, &error, limits));
    EXPECT_EQ(error, "XREF graft block limit exceeded");
    // The block limit is tested before any block is copied, so this refusal leaves the host's
    // blocks as they were.
    EXPECT_EQ(refused.blocks.size(), 2u);
  }
  {
    DwgStagingDocument child;
    // Entities need a valid layer index, so the child gets one layer; otherwise the layer check
    // could refuse them before the limit matters.
    child.layers = {layer("0")};
    child.entities.resize(5);  // 1 + 5 = 6 entities
    DwgStagingDocument h = host("SITE");
    EXPECT_TRUE(graftXrefInto(h, 1, child, nullptr, limits));
    child.entities.emplace_back();
    DwgStagingDocument refused = host("SITE");
    std::string error;
    EXPECT_FALSE(graftXrefInto(refused, 1, child, &error, limits));
    EXPECT_EQ(error, "XREF graft entity limit exceeded");
  }
}

// Each case spoils one index of an otherwise good child, using the first value past the end: 7 for
// seven layers, 1 for a single block.
TEST(XrefGraft, RefusesBadIndices) {
  struct Case {
    const char* message;
    // Changes the child after it is built, so each case differs from a valid graft by a single
    // field.
    std::function<void(DwgStagingDocument&)> spoil;
  };
  const Case cases[] = {
      {"XREF child references invalid layer",
       [](DwgStagingDocument& c) { c.entities[1].layerIndex = 7; }},
      {"XREF child references invalid owner block",
       [](DwgStagingDocument& c) { c.entities[1].ownerDefinition = 1; }},
      {"XREF child INSERT references invalid block",
       [](DwgStagingDocument& c) { c.entities[1].definitionIndex = 1; }},
      {"XREF child INSERT references invalid dynamic source",
       [](DwgStagingDocument& c) { c.entities[1].dynamicRoot = 1; }},
      {"XREF child definition references invalid dynamic source",
       [](DwgStagingDocument& c) { c.blocks[0].dynamicSource = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DwgStagingDocument h = host("SITE");
    DwgStagingDocument child;
    child.layers.resize(7);
    child.blocks = {block("ONLY")};
    // The first entity stays good and the cases about entities spoil the second.
    child.entities = {entity(0, -1), entity(0, 0)};
    c.spoil(child);
    std::string error;
    EXPECT_FALSE(graftXrefInto(h, 1, child, &error));
    EXPECT_EQ(error, c.message);
  }
  DwgStagingDocument h = host("SITE");
  std::string error;
  // The host has blocks 0 and 1, so 2 is past the end. The target is checked even when the child
  // has nothing to graft.
  EXPECT_FALSE(graftXrefInto(h, 2, DwgStagingDocument{}, &error));
  EXPECT_EQ(error, "XREF graft target block is invalid");
  // Entities copied before a refused one stay in the host.
  DwgStagingDocument child;
  child.layers.resize(7);
  child.entities = {entity(0, -1), entity(7, -1)};
  EXPECT_FALSE(graftXrefInto(h, 1, child, &error));
  // One host entity plus the good first child entity. A false result therefore does not mean an
  // untouched host, and a caller that needs the old state has to keep a copy.
  EXPECT_EQ(h.entities.size(), 2u);
}

}  // namespace
}  // namespace kv
