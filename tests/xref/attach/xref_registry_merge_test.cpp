// Tests of loaded sources, registry clones, nested merges and the linking of source documents.
#include "xref/attach/xref_registry_merge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "document/document.h"
#include "tests/support/temp_dir.h"
#include "tests/xref/xref_placement_fixture.h"

namespace kv {
namespace {

using test::makePlacement;

// Builds registries over small files and follows sources and placements as they are registered,
// cloned, merged under a root source and relinked. Ids are local to one registry, so every copy
// has to translate the parent and source of its placements. A registry owns its source documents,
// and each document points back through xrefRegistryWeak and xrefOwnerKey. Id 0 means no source
// when returned and the drawing itself when used as a parent.
TEST(XrefRegistryMergeTest, RegisteringALoadedSourceLinksItsDocument) {
  test::TempDir dir;
  std::ofstream(dir / "a.dwg") << "x";
  auto registry = std::make_shared<XrefRegistry>();
  auto document = std::make_shared<Document>();

  // Without a document or a path the call returns 0 and adds nothing.
  EXPECT_EQ(registry->registerLoadedSource(dir / "a.dwg", nullptr, 1), 0u);
  EXPECT_EQ(registry->registerLoadedSource("", document, 1), 0u);
  EXPECT_TRUE(registry->sources().empty());

  // A load count of 0 is raised to 1, since a loaded source has been loaded at least once.
  const std::uint64_t id = registry->registerLoadedSource(dir / "a.dwg", document, 0);
  ASSERT_EQ(id, 1u);
  EXPECT_EQ(registry->sources()[0].loadCount, 1u);
  EXPECT_EQ(registry->sources()[0].state, kXrefSourceLoaded);
  EXPECT_EQ(registry->sourceDocument(id), document);
  EXPECT_EQ(document->xrefOwnerKey, id);
  EXPECT_EQ(document->xrefRegistryWeak.lock(), registry);

  // A refresh keeps the id and takes the larger count; another state drops the document.
  EXPECT_EQ(registry->registerLoadedSource(dir / "./a.dwg", document, 5), id);
  EXPECT_EQ(registry->sources()[0].loadCount, 5u);
  EXPECT_EQ(registry->registerSourceState(dir / "a.dwg", kXrefSourceUnavailable), id);
  EXPECT_EQ(registry->sourceDocument(id), nullptr);
  // Losing the document does not reset the count.
  EXPECT_EQ(registry->sources()[0].loadCount, 5u);
  EXPECT_EQ(registry->sources().size(), 1u);
}

TEST(XrefRegistryMergeTest, CloneRenumbersSourcesAndKeepsPlacements) {
  test::TempDir dir;
  std::ofstream(dir / "a.dwg") << "x";
  auto old = std::make_shared<XrefRegistry>();
  auto loaded = std::make_shared<Document>();
  // Registered first, so gone.dwg is source 1 and a.dwg is source 2. The clone keeps that order,
  // which the lookups by number below rely on.
  old->registerSourceState(dir / "gone.dwg", kXrefSourceLoadFailed);
  const std::uint64_t a = old->registerLoadedSource(dir / "a.dwg", loaded, 3);
  XrefPlacement top = makePlacement(0, a, "K1");
  // An explicit id is honoured on registration, which makes the renumbering in the clone visible:
  // 40 becomes 1.
  top.id = 40;
  top.columnCount = 4;
  ASSERT_EQ(old->registerPlacement(top), 40u);
  ASSERT_NE(old->registerPlacement(makePlacement(a, 1, "K2")), 0u);

  Document host;
  // A host without a registry yields an empty one, not null.
  EXPECT_TRUE(cloneXrefRegistry(host)->sources().empty());
  // Only the weak pointer is set, as in a source document that belongs to another drawing's
  // registry, and the clone must still find the old registry.
  host.xrefRegistryWeak = old;
  const std::shared_ptr<XrefRegistry> clone = cloneXrefRegistry(host);
  ASSERT_NE(clone, old);
  ASSERT_EQ(clone->sources().size(), 2u);
  EXPECT_EQ(clone->sources()[0].state, kXrefSourceLoadFailed);
  EXPECT_EQ(clone->sources()[1].document, loaded);
  EXPECT_EQ(clone->sources()[1].loadCount, 3u);
  ASSERT_EQ(clone->placements().size(), 2u);
  // Ids are given anew; the counts and keys carry over.
  EXPECT_EQ(clone->placements()[0].id, 1u);
  EXPECT_EQ(clone->placements()[0].columnCount, 4);
  EXPECT_EQ(clone->findPlacement(2, "K2")->source, 1u);
  // The original is left as it was.
  EXPECT_EQ(old->placements().size(), 2u);
}

// Both registries number from 1, so nested id 1 is n1.dwg while id 1 in the target is root.dwg.
// Copying the edges unchanged would attach them to the wrong files.
TEST(XrefRegistryMergeTest, NestedAssetsHangUnderTheRootSource) {
  test::TempDir dir;
  for (const char* name : {"root.dwg", "n1.dwg", "n2.dwg"})
    std::ofstream(dir / name) << "x";
  auto target = std::make_shared<XrefRegistry>();
  auto rootDocument = std::make_shared<Document>();
  const std::uint64_t root = target->registerLoadedSource(dir / "root.dwg", rootDocument, 1);

  XrefRegistry nested;
  // A nested registry with nothing in it merges successfully.
  EXPECT_TRUE(registerNestedXrefAssets(*target, root, nested));
  auto n1Document = std::make_shared<Document>();
  const std::uint64_t n1 = nested.registerLoadedSource(dir / "n1.dwg", n1Document, 2);
  const std::uint64_t n2 = nested.registerSourceState(dir / "n2.dwg", kXrefSourceLoadFailed);
  // Parent 0 is the nested drawing itself, which is root.dwg in the target, so placement A must
  // end up under root. Placement B keeps n1 as its parent, under the new id.
  ASSERT_NE(nested.registerPlacement(makePlacement(0, n1, "A")), 0u);
  ASSERT_NE(nested.registerPlacement(makePlacement(n1, n2, "B")), 0u);

  std::string error;
  ASSERT_TRUE(registerNestedXrefAssets(*target, root, nested, &error)) << error;
  ASSERT_EQ(target->sources().size(), 3u);
  const std::uint64_t newN1 = target->findSource(dir / "n1.dwg");
  const std::uint64_t newN2 = target->findSource(dir / "n2.dwg");
  ASSERT_NE(target->findPlacement(root, "A"), nullptr);
  EXPECT_EQ(target->findPlacement(root, "A")->source, newN1);
  EXPECT_EQ(target->findPlacement(newN1, "B")->source, newN2);

  // The nested document now belongs to the target's graph, with its id there.
  EXPECT_EQ(n1Document->xrefOwnerKey, newN1);
  EXPECT_EQ(n1Document->xrefRegistryWeak.lock(), target);
}

TEST(XrefRegistryMergeTest, NestedFailures) {
  test::TempDir dir;
  for (const char* name : {"root.dwg", "n1.dwg"})
    std::ofstream(dir / name) << "x";
  XrefRegistry target;
  const std::uint64_t root =
      target.registerLoadedSource(dir / "root.dwg", std::make_shared<Document>(), 1);

  XrefRegistry dangling;
  dangling.registerSourceState(dir / "n1.dwg", kXrefSourceNotLoaded);
  // Stores an edge to source 9, which this registry does not have, so the merge cannot translate
  // it.
  ASSERT_NE(dangling.insertPlacementRecord(makePlacement(0, 9, "A")), 0u);
  std::string error;
  EXPECT_FALSE(registerNestedXrefAssets(target, root, dangling, &error));
  EXPECT_EQ(error, "Nested XREF has a dangling asset edge");

  // The nested drawing placing the root's own file closes a cycle.
  XrefRegistry cyclic;
  // Parent 0 becomes root, and this source resolves to the same file, so the edge would run from
  // root to root.
  const std::uint64_t self = cyclic.registerSourceState(dir / "root.dwg", kXrefSourceNotLoaded);
  ASSERT_NE(cyclic.registerPlacement(makePlacement(0, self, "S")), 0u);
  EXPECT_FALSE(registerNestedXrefAssets(target, root, cyclic, &error));
  EXPECT_EQ(error, "Nested XREF dependency edge rejected (cycle or identity collision)");
}

TEST(XrefRegistryMergeTest, RelinkReleasesOwnedRegistries) {
  test::TempDir dir;
  std::ofstream(dir / "a.dwg") << "x";
  auto registry = std::make_shared<XrefRegistry>();
  auto document = std::make_shared<Document>();
  auto ownRegistry = std::make_shared<XrefRegistry>();
  // Gives the document a registry of its own, as a drawing with references would have. The local
  // pointer keeps that registry alive, so the null check below shows that the document let go of
  // it.
  document->xrefRegistry = ownRegistry;
  const std::uint64_t id = registry->registerLoadedSource(dir / "a.dwg", document, 1);
  // Clears the key that registration had set, so the relink has to restore it.
  document->xrefOwnerKey = 0;
  relinkXrefSourceDocuments(registry);
  // The link back must be weak: the registry owns the document, and two owning pointers would keep
  // each other alive.
  EXPECT_EQ(document->xrefRegistry, nullptr);
  EXPECT_EQ(document->xrefRegistryWeak.lock(), registry);
  EXPECT_EQ(document->xrefOwnerKey, id);
}

}  // namespace
}  // namespace kv
