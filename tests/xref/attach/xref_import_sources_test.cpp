// The reference sources of a DWG import: one source per file, placements bound to their parent
// with mapped layers, skipped nodes, the placement fields and the warning cap.
#include "xref/attach/xref_import_sources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "document/document.h"
#include "dwg/validation/dwg_validation_report.h"
#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// Drives importXrefSources with a hand-built reference tree and staged drawings, and calls
// makeXrefPlacement directly for single fields. Graph writes real files because the staging cache
// is keyed by file identity, and the import finds a node's staging through the same key. Nodes go
// into the tree parent first, since a nested node names its parent by the id that add() returned,
// with 0 standing for the host. The import then moves the staging into the host's registry and
// records its findings in the report.
std::shared_ptr<DwgStagingDocument> staged(std::vector<std::string> layers,
                                           std::vector<std::string> blocks = {}) {
  auto doc = std::make_shared<DwgStagingDocument>();
  for (std::string& name : layers) {
    doc->layers.emplace_back();
    doc->layers.back().name = std::move(name);
  }
  for (std::string& name : blocks) {
    doc->blocks.emplace_back();
    doc->blocks.back().name = std::move(name);
  }
  return doc;
}

// The layer is an index into the parent's staged layers, not a document layer id. The handle later
// becomes the key of the registered placement.
XrefTreeDb::Placement placementOnLayer(std::uint32_t layer, std::string handle) {
  XrefTreeDb::Placement p;
  p.layerIndex = layer;
  p.handle = std::move(handle);
  return p;
}

// Members initialise in declaration order, so dir must stay ahead of a and b, which are built from
// it.
struct Graph {
  test::TempDir dir;
  std::filesystem::path a = dir / "a.dwg";
  std::filesystem::path b = dir / "b.dwg";
  XrefTree tree;
  XrefStagingCache cache;
  Document host;
  DwgValidationReport report;

  Graph() {
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    host.layers.ensureLayer("WALLS");
    // The files are written before this point, as key() yields the identity for an existing file
    // and only the path key for an absent one. Drawing a gets a second layer, so that index 1 can
    // be resolved for whatever is nested in it.
    cache[fileIdentityKey(a).key()] = staged({"0", "INNER"});
    cache[fileIdentityKey(b).key()] = staged({"0"});
  }
  // Returns the node id to pass as parent for a nested reference. The fixed name DEF is the one
  // that shows up in the import's warnings.
  std::uint32_t add(std::uint32_t parent, const std::filesystem::path& path, std::uint8_t kind,
                    std::vector<XrefTreeDb::Placement> placements) {
    return tree.addNode(parent, path.filename().string(), path, kind, 0, Aabb2{}, "DEF", "",
                        std::uint32_t(placements.size()), {}, 1, std::move(placements));
  }
};

TEST(XrefImportSources, ATreeWithoutNodesLeavesTheHostWithoutARegistry) {
  Graph g;
  std::string error;
  // The cache still holds two staged files here, so staging alone must not create a registry; only
  // tree nodes do.
  EXPECT_TRUE(importXrefSources(g.host, XrefTree{}, g.cache, {0}, g.report, &error));
  EXPECT_FALSE(g.host.xrefRegistry);
  EXPECT_TRUE(g.report.checks.empty());
}

// Four nodes name three files: b.dwg is reached twice and must give one source with two
// placements, while the missing file gives neither a source nor a placement.
TEST(XrefImportSources, OneSourcePerFileWithThePlacementsOfEveryNode) {
  Graph g;
  const std::uint32_t a = g.add(0, g.a, kXrefNodeLoaded, {placementOnLayer(1, "H1")});
  // Layer 1 is looked up among a.dwg's layers, because a placement lives in the drawing that
  // contains it. The host map {0, 1} has no say in it.
  g.add(a, g.b, kXrefNodeLoaded, {placementOnLayer(1, "H2")});
  g.add(0, g.b, kXrefNodeLoaded, {placementOnLayer(0, "H3")});
  g.add(0, g.dir / "missing.dwg", kXrefNodeMissing, {placementOnLayer(0, "H4")});
  std::string error;
  ASSERT_TRUE(importXrefSources(g.host, g.tree, g.cache, {0, 1}, g.report, &error)) << error;
  ASSERT_TRUE(g.host.xrefRegistry);
  EXPECT_EQ(g.host.xrefRegistryWeak.lock(), g.host.xrefRegistry);
  const XrefRegistry& registry = *g.host.xrefRegistry;
  EXPECT_EQ(registry.sources().size(), 2u);
  // The import uses up the staging of both files.
  EXPECT_TRUE(g.cache.empty());
  const std::uint64_t sourceA = registry.findSource(g.a);
  const std::uint64_t sourceB = registry.findSource(g.b);
  // Parent source 0 is the host. H4 is absent because its node was not loaded, and H2 because it
  // belongs to a.dwg.
  const auto inHost = registry.placementsOf(0);
  ASSERT_EQ(inHost.size(), 2u);
  EXPECT_EQ(inHost[0]->key, "H1");
  EXPECT_EQ(inHost[0]->source, sourceA);
  EXPECT_EQ(inHost[0]->layerId, 1u);
  EXPECT_EQ(inHost[1]->key, "H3");
  EXPECT_EQ(inHost[1]->source, sourceB);
  const auto inA = registry.placementsOf(sourceA);
  ASSERT_EQ(inA.size(), 1u);
  EXPECT_EQ(inA[0]->source, sourceB);
  EXPECT_EQ(inA[0]->layerId, registry.sourceDocument(sourceA)->layers.findIdByName("INNER"));
  // Two checks for four nodes, the same number as the sources.
  EXPECT_EQ(g.report.checks.size(), 2u);
}

// An empty layer map is passed, so each host index lies beyond it. Such an index is then taken as
// a host layer id, which works for WALLS and fails for 77. Nested placements have no such
// fallback.
TEST(XrefImportSources, LayerMappingFailures) {
  struct Case {
    const char* name;
    std::uint32_t hostLayer;
    std::uint32_t nestedLayer;
    bool ok;
    std::string message;
  };
  // Supplies the two paths that the expected messages contain, so it has to outlive the loop. Its
  // WALLS id also holds for each case's host, which is built in the same way.
  Graph probe;
  const std::uint32_t walls = *probe.host.layers.findIdByName("WALLS");
  const std::vector<Case> cases = {
      {"beyond the map, an existing layer id", walls, 0, true, ""},
      {"beyond the map, no such layer", 77, 0, false,
       "XREF placement layer mapping failed for " + portablePathString(probe.a) +
           " staging-layer=77"},
      {"nested, no layer of that index in the parent", 0, 5, false,
       "XREF placement layer mapping failed for " + portablePathString(probe.b) +
           " staging-layer=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph g;
    // The nodes must point at the probe's files for the messages to match, and the staging has to
    // be entered again under the identities of those files.
    g.a = probe.a;
    g.b = probe.b;
    g.cache[fileIdentityKey(g.a).key()] = staged({"0", "INNER"});
    g.cache[fileIdentityKey(g.b).key()] = staged({"0"});
    const std::uint32_t a = g.add(0, g.a, kXrefNodeLoaded, {placementOnLayer(c.hostLayer, "H1")});
    // Index 5 fails because a.dwg has just two staged layers. The message names the placed file
    // b.dwg, not the parent that lacks the layer.
    g.add(a, g.b, kXrefNodeLoaded, {placementOnLayer(c.nestedLayer, "H2")});
    std::string error;
    EXPECT_EQ(importXrefSources(g.host, g.tree, g.cache, {}, g.report, &error), c.ok);
    EXPECT_EQ(error, c.message);
    // The host receives a registry only if the whole import succeeds.
    EXPECT_EQ(bool(g.host.xrefRegistry), c.ok);
  }
}

TEST(XrefImportSources, MissingStagingFails) {
  Graph g;
  g.cache.clear();
  // The node has no placements, so layer mapping cannot be the cause of the failure.
  g.add(0, g.a, kXrefNodeLoaded, {});
  std::string error;
  EXPECT_FALSE(importXrefSources(g.host, g.tree, g.cache, {0}, g.report, &error));
  EXPECT_EQ(error, "XREF source staging is missing: " + portablePathString(g.a));
}

TEST(XrefImportSources, PlacementFields) {
  XrefTreeDb::Node node;
  node.id = 9;
  node.overlay = 1;
  node.resolvedPath = "/x/a.dwg";
  struct Case {
    std::int32_t columns;
    std::uint16_t expected;
  };
  // The tree counts are signed 32-bit and the placement's are 16-bit, so they are clamped to 1
  // through 65535. A plain cast would turn 70000 into 4464.
  for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{70000, 65535}, Case{12, 12}}) {
    XrefTreeDb::Placement p;
    p.columnCount = c.columns;
    p.rowCount = c.columns;
    EXPECT_EQ(makeXrefPlacement(node, p, 0, 1, 0).columnCount, c.expected);
    EXPECT_EQ(makeXrefPlacement(node, p, 0, 1, 0).rowCount, c.expected);
  }
  XrefTreeDb::Placement p = placementOnLayer(3, "K");
  p.columnSpacing = 5;
  p.rowSpacing = 7;
  // Spacing runs along the direction of the transformed axis, not its length. The y axis image is
  // (0, 2), yet a row spacing of 7 gives 7 and not 14. The x axis image has no direction, so its
  // spacing must come out as zero instead of a division by zero.
  p.transform.m00 = 0.0;
  p.transform.m10 = 0.0;  // x axis image (0, 0)
  p.transform.m01 = 0.0;
  p.transform.m11 = 2.0;
  p.color = 0xABCDEF;
  // The arguments are parent source 4, source 5 and layer id 6. The mapped id wins over the
  // staging index 3 held in the placement.
  const XrefPlacement out = makeXrefPlacement(node, p, 4, 5, 6);
  EXPECT_EQ(out.columnSpacing.x, 0.0);
  EXPECT_EQ(out.columnSpacing.y, 0.0);
  EXPECT_EQ(out.rowSpacing.y, 7.0);
  EXPECT_EQ(out.parentSource, 4u);
  EXPECT_EQ(out.source, 5u);
  EXPECT_EQ(out.layerId, 6u);
  EXPECT_EQ(out.overlay, 1);
  EXPECT_EQ(out.treeNodeId, 9u);
  EXPECT_EQ(out.key, "K");
  EXPECT_EQ(out.color, 0xABCDEFu);
  EXPECT_EQ(out.path, std::filesystem::path("/x/a.dwg"));
}

TEST(XrefImportSources, MaterialiserNotesStopAtTheWarningCap) {
  Graph g;
  g.cache[fileIdentityKey(g.a).key()] = staged({"0"}, {"D", "D", "D", "D"});
  g.add(0, g.a, kXrefNodeLoaded, {});
  // Three of the four blocks repeat the name D, but with 127 warnings already present only one
  // more fits under the cap of 128.
  g.report.warnings.resize(127, "earlier");
  std::string error;
  ASSERT_TRUE(importXrefSources(g.host, g.tree, g.cache, {0}, g.report, &error)) << error;
  ASSERT_EQ(g.report.warnings.size(), 128u);
  EXPECT_EQ(g.report.warnings.back().rfind("XREF source DEF: Duplicate BLOCK name", 0), 0u);
}

}  // namespace
}  // namespace kv
