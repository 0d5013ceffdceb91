// Restoring the reference registry of a drawing read without one: sources imported once per
// file, unavailable sources counted, one placement per top-level instance, and the reference
// tree built only when it is empty.
#include "xref/source_drawing/xref_restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// Tests that import this text expect exactly one entity in the resulting document, so a second
// record here would break their entityIndex counts.
std::string oneLineDxf() {
  test::DxfDrawingText drawing;
  drawing.entities = test::lineRecord("0", "10");
  return drawing.text();
}

// Sets just the translation and leaves the linear part at its default, so an instance's position
// can be read back from tx and ty.
AffineFunction2D shiftedBy(double x, double y) {
  AffineFunction2D map;
  map.tx = x;
  map.ty = y;
  return map;
}

// Host drawing held in memory beside real source files in a temporary folder. The fixture does not
// write host.kvbin: hostPath_ serves to give the folder against which recorded relative paths such
// as "site.dxf" resolve. SetUp leaves the host with one line and no references, and each test adds
// the definitions it needs before calling restoreXrefDependencies.
class XrefRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files, the host path and the absolute path recorded by a test all build on this one
    // canonical root, so a temporary folder reached through a link cannot give one file two
    // spellings.
    root_ = canonicalPath(dir_.path());
    test::writeFile(root_ / "site.dxf", oneLineDxf());
    // Exists but does not parse, which sets it apart from "deleted.dxf", a name that has no file
    // at all.
    test::writeFile(root_ / "broken.dxf", "not a drawing");
    hostPath_ = root_ / "host.kvbin";
    addHostLine();
  }

  // Kept apart from SetUp because a test that replaces host_ with a new Document has to put the
  // line back itself.
  void addHostLine() {
    Vec2 start{0, 0};
    Vec2 end{5, 5};
    host_.store.addLine(start, end, host_.defaultEntityStyle());
  }

  // A reference definition recording path, with top-level instances "<name>-1" .. "<name>-n".
  std::uint32_t addReference(const std::string& name, const std::string& path, int instances) {
    // The definition id is what later calls use to add instances or nest the reference in another
    // block.
    const std::uint32_t id = host_.blocks.addDefinition(name, "src-" + name, {0.0, 0.0});
    host_.blocks.setDefinitionXrefPath(id, true, false, path);
    // The two zeros are the parent instance and the nested insert, so these instances are top
    // level. Counting from 1 puts "<name>-1" at x = 10 and "<name>-2" at x = 20.
    for (int i = 1; i <= instances; ++i)
      host_.blocks.addInstance(id, shiftedBy(10.0 * i, 0.0), 0, 0, name + "-" + std::to_string(i));
    return id;
  }

  // Parent source 0 stands for the host drawing itself. Without a registry the list is empty, so a
  // size check fails instead of a null pointer being followed. The pointers are raw, so the
  // registry has to outlive their use.
  std::vector<const XrefPlacement*> hostPlacements() const {
    return host_.xrefRegistry ? host_.xrefRegistry->placementsOf(0)
                              : std::vector<const XrefPlacement*>{};
  }

  // Declared first and so destroyed last: host_ and the source documents its registry holds go
  // before the folder does.
  test::TempDir dir_;
  std::filesystem::path root_;
  std::filesystem::path hostPath_;
  Document host_;
};

// One definition records a relative path and the other an absolute one. Both lead to the same
// file, so the registry must hold one source, loaded once, with a placement for each definition's
// instance.
TEST_F(XrefRestoreTest, TwoDefinitionsOfOneFileImportItOnceAndShareTheSource) {
  addReference("SITE", "site.dxf", 1);
  addReference("SITE2", portablePathString(root_ / "site.dxf"), 1);
  // A non-empty start value shows that success clears the text rather than leaving it alone.
  std::string error = "stale";
  ASSERT_TRUE(restoreXrefDependencies(host_, hostPath_, &error)) << error;
  EXPECT_EQ(error, "");

  ASSERT_TRUE(host_.xrefRegistry);
  // The weak pointer must lead to the same registry that the host owns; the imported document is
  // given the same link further down.
  EXPECT_EQ(host_.xrefRegistryWeak.lock(), host_.xrefRegistry);
  ASSERT_EQ(host_.xrefRegistry->sources().size(), 1u);
  const XrefSource& source = host_.xrefRegistry->sources()[0];
  EXPECT_EQ(source.state, kXrefSourceLoaded);
  EXPECT_EQ(source.loadCount, 1u);
  ASSERT_TRUE(source.document);
  EXPECT_EQ(source.document->store.entityIndex.size(), 1u);
  // The source's id is stored in its document, so code that has just the document can tell which
  // source it belongs to.
  EXPECT_EQ(source.document->xrefOwnerKey, source.id);
  EXPECT_EQ(source.document->xrefRegistryWeak.lock(), host_.xrefRegistry);

  const auto placements = hostPlacements();
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0]->source, source.id);
  EXPECT_EQ(placements[1]->source, source.id);
  EXPECT_EQ(placements[0]->key, "SITE-1");
  EXPECT_DOUBLE_EQ(placements[0]->transform.tx, 10.0);
  // Tree nodes go by definition, not by file: two definitions of one source give two nodes, and
  // each placement points to its own definition's node.
  ASSERT_EQ(host_.xrefTree.nodes.size(), 2u);
  EXPECT_EQ(placements[1]->treeNodeId, host_.xrefTree.nodes[1].id);
  ASSERT_TRUE(host_.xrefTreeDb);
  EXPECT_EQ(host_.xrefTreeDb->nodeCount, 2u);
}

// A failed restore returns false but still leaves a registry and a tree that describe the failure,
// while the host's entities, blocks and instances stay as they were.
TEST_F(XrefRestoreTest, UnavailableSourcesAreCountedAndTheDrawingIsPreserved) {
  struct Case {
    const char* path;
    std::uint8_t sourceState;
    std::uint8_t nodeKind;
  } cases[] = {
      {"deleted.dxf", kXrefSourceUnavailable, kXrefNodeMissing},
      {"broken.dxf", kXrefSourceLoadFailed, kXrefNodeLoadFailed},
  };
  for (const Case& c : cases) {
    // The previous case left a registry and a filled tree, and a filled tree is not rebuilt, so
    // each case needs a new document. The files on disk stay.
    host_ = Document{};
    addHostLine();
    addReference("REF", c.path, 2);
    // Read after the reference is added, so a difference later can come only from the restore.
    const std::uint64_t blocksRevision = host_.blocks.revision();
    std::string error;
    EXPECT_FALSE(restoreXrefDependencies(host_, hostPath_, &error)) << c.path;
    // The count is 1 although the reference has two instances: instances do not add to it.
    EXPECT_EQ(error, "1 external references unavailable (host drawing preserved)") << c.path;
    ASSERT_TRUE(host_.xrefRegistry) << c.path;
    ASSERT_EQ(host_.xrefRegistry->sources().size(), 1u) << c.path;
    EXPECT_EQ(host_.xrefRegistry->sources()[0].state, c.sourceState) << c.path;
    EXPECT_FALSE(host_.xrefRegistry->sources()[0].document) << c.path;
    // Without a document there is nothing to place, yet the tree node below still reports both
    // instances.
    EXPECT_TRUE(hostPlacements().empty()) << c.path;
    ASSERT_EQ(host_.xrefTree.nodes.size(), 1u) << c.path;
    EXPECT_EQ(host_.xrefTree.nodes[0].kind, c.nodeKind) << c.path;
    EXPECT_EQ(host_.xrefTree.nodes[0].instanceCount, 2u) << c.path;
    EXPECT_EQ(host_.store.entityIndex.size(), 1u) << c.path;
    EXPECT_EQ(host_.blocks.revision(), blocksRevision) << c.path;
    EXPECT_EQ(host_.blocks.instances().size(), 2u) << c.path;
  }
}

// Five instances of SITE exist, three at top level and two inside OUTER. Just the three become
// placements, and the tree node counts the same three.
TEST_F(XrefRestoreTest, OnlyTopLevelInstancesArePlaced) {
  const std::uint32_t site = addReference("SITE", "site.dxf", 3);
  // No reference path is recorded for OUTER, so it is an ordinary block and adds no tree node.
  const std::uint32_t outer = host_.blocks.addDefinition("OUTER", "", {0.0, 0.0});
  const std::uint64_t insert = host_.blocks.addNestedInsert(outer, site, {}, "nested");
  for (int i = 0; i < 2; ++i) {
    const std::uint64_t parent = host_.blocks.addInstance(outer, shiftedBy(0, 100.0 * i), 0, 0,
                                                          "outer-" + std::to_string(i));
    // The non-zero parent is what makes this instance nested and keeps it out of the placements.
    host_.blocks.addInstance(site, {}, parent, insert, "nested-" + std::to_string(i));
  }
  std::string error;
  ASSERT_TRUE(restoreXrefDependencies(host_, hostPath_, &error)) << error;
  const auto placements = hostPlacements();
  ASSERT_EQ(placements.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(placements[i]->key, "SITE-" + std::to_string(i + 1));
  ASSERT_EQ(host_.xrefTree.nodes.size(), 1u);
  EXPECT_EQ(host_.xrefTree.nodes[0].instanceCount, 3u);
  EXPECT_EQ(host_.xrefTree.nodes[0].placements.size(), 3u);
}

// The tree already holds a node for SITE, so the restore must not build one for OTHER. Both
// sources are still imported and placed.
TEST_F(XrefRestoreTest, AnExistingTreeGainsNoNodeAndUnmatchedDefinitionsGetNodeZero) {
  addReference("SITE", "site.dxf", 1);
  addReference("OTHER", "./site.dxf", 1);
  const std::uint32_t kept =
      host_.xrefTree.addNode(0, "site.dxf", root_ / "site.dxf", kXrefNodeLoaded, 0, Aabb2::empty(),
                             "SITE", "", 1, {"SITE-1"}, 1, {});
  // Ids start above 0 because 0 on a placement means that it has no node.
  ASSERT_NE(kept, 0u);
  std::string error;
  ASSERT_TRUE(restoreXrefDependencies(host_, hostPath_, &error)) << error;
  EXPECT_EQ(host_.xrefTree.nodes.size(), 1u);
  const auto placements = hostPlacements();
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0]->treeNodeId, kept);
  // OTHER resolves to the very file that the kept node names and still gets 0, so sharing the file
  // is not enough for a match.
  EXPECT_EQ(placements[1]->treeNodeId, 0u);
}

// Having nothing to restore counts as success, and the registry and the encoded tree exist
// afterwards, both empty.
TEST_F(XrefRestoreTest, ADrawingWithoutReferencesGetsAnEmptyRegistryAndAnEncodedTree) {
  std::string error = "stale";
  ASSERT_TRUE(restoreXrefDependencies(host_, hostPath_, &error));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(host_.xrefRegistry);
  EXPECT_TRUE(host_.xrefRegistry->sources().empty());
  ASSERT_TRUE(host_.xrefTreeDb);
  EXPECT_EQ(host_.xrefTreeDb->nodeCount, 0u);
}

TEST_F(XrefRestoreTest, AnEmptyHostPathResolvesAgainstTheCurrentFolder) {
  addReference("SITE", "site.dxf", 1);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  std::string error;
  const bool restored = restoreXrefDependencies(host_, {}, &error);
  // The current folder belongs to the whole process, so it is put back before the checks and
  // before the temporary folder goes away.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(restored) << error;
  EXPECT_EQ(hostPlacements().size(), 1u);
}

TEST(XrefSourceImport, DxfInAnyCaseIsReadAndFailuresCarryTheImportersReason) {
  test::TempDir dir;
  test::writeFile(dir / "a.DxF", oneLineDxf());
  test::writeFile(dir / "bad.dxf", "garbage");
  std::string error;
  const std::shared_ptr<Document> loaded = importXrefSourceDocument(dir / "a.DxF", &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->store.entityIndex.size(), 1u);
  EXPECT_FALSE(importXrefSourceDocument(dir / "bad.dxf", &error));
  // A result of 0 from rfind with start 0 means that the text begins with the prefix. The next
  // check then requires something after it, the importer's own reason.
  EXPECT_EQ(error.rfind("XREF source import failed: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("XREF source import failed: ").size());
}

}  // namespace
}  // namespace kv
