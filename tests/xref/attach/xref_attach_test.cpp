// Tests of attaching a loaded drawing to a host: what one attach creates, reuse of a source,
// recorded paths, nested graphs and the all-or-nothing rule.
#include "xref/attach/xref_attach.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "document/document.h"
#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// A host drawing and candidate sources in a temporary folder. The files hold only "x", since
// attachXref gets the loaded content as a Document and needs the file just for its path, kind and
// existence.
class XrefAttachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolved paths are compared exactly, so the root must be canonical even if the temporary
    // folder is reached through a symbolic link.
    root_ = canonicalPath(dir_.path());
    std::filesystem::create_directories(root_ / "host");
    std::filesystem::create_directories(root_ / "refs");
    for (const char* name : {"host/plan.dwg", "refs/site plan.dxf", "refs/nested.dwg",
                             "refs/deep.dwg", "refs/notes.txt", "refs/Other.Dxf"})
      std::ofstream(root_ / name) << "x";
    hostPath_ = root_ / "host/plan.dwg";
  }

  // Position with scale 1 and no rotation, for tests where only the attach itself matters.
  XrefPlacementInput at(double x, double y) const { return {x, y, 1.0, 0.0, 0}; }

  test::TempDir dir_;
  std::filesystem::path root_;
  std::filesystem::path hostPath_;
};

TEST_F(XrefAttachTest, OneAttachCreatesDefinitionInstanceNodePlacementAndDatabase) {
  Document host;
  // Takes the file's name in another letter case, so the new definition must become "site plan_2".
  host.blocks.addDefinition("SITE PLAN", "", {0.0, 0.0});
  auto source = std::make_shared<Document>();
  // A successful attach has to clear an old message.
  std::string error = "stale";
  ASSERT_TRUE(attachXref(host, hostPath_, "../refs/site plan.dxf", source, {5.0, 6.0, 2.0, 90.0, 0},
                         &error))
      << error;
  EXPECT_EQ(error, "");

  const BlockDefinition& definition = host.blocks.definitions().back();
  EXPECT_EQ(definition.name, "site plan_2");
  EXPECT_EQ(definition.externalReference, 1);
  EXPECT_EQ(definition.referencePath, "../refs/site plan.dxf");
  const BlockInstance& instance = host.blocks.instances().back();
  EXPECT_EQ(instance.definitionId, definition.id);
  // The handle is built from the instance id, and the tree node, its placement and the registry
  // all use it to name the same instance.
  EXPECT_EQ(instance.handle, "KV_XATTACH_" + std::to_string(instance.instanceId));
  EXPECT_EQ(instance.parentInstanceId, 0u);

  ASSERT_EQ(host.xrefTree.nodes.size(), 1u);
  const XrefTreeDb::Node& node = host.xrefTree.nodes[0];
  EXPECT_EQ(node.parentId, 0u);
  EXPECT_EQ(node.kind, kXrefNodeLoaded);
  EXPECT_EQ(node.loaded, 1);
  EXPECT_EQ(node.recordedPath, "../refs/site plan.dxf");
  // The relative source is resolved against the host's folder, while recordedPath keeps the text
  // as it was given.
  EXPECT_EQ(node.resolvedPath, root_ / "refs/site plan.dxf");
  EXPECT_EQ(node.definitionName, "site plan_2");
  EXPECT_EQ(node.instanceHandles, std::vector<std::string>{instance.handle});
  ASSERT_EQ(node.placements.size(), 1u);
  EXPECT_EQ(node.placements[0].handle, instance.handle);
  EXPECT_EQ(node.placements[0].transform.tx, 5.0);
  // At scale 2 and 90 degrees this element is -2 * sin 90 = -2, which shows that the rotation is
  // given in degrees.
  EXPECT_EQ(node.placements[0].transform.m01, -2.0);

  ASSERT_NE(host.xrefRegistry, nullptr);
  // The host owns the registry and also keeps the weak link that sources get. Owner key 0 stands
  // for the host itself.
  EXPECT_EQ(host.xrefRegistryWeak.lock(), host.xrefRegistry);
  EXPECT_EQ(host.xrefOwnerKey, 0u);
  const XrefPlacement* placement = host.xrefRegistry->findPlacement(0, instance.handle);
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(placement->treeNodeId, node.id);
  EXPECT_EQ(placement->path, root_ / "refs/site plan.dxf");
  EXPECT_EQ(host.xrefRegistry->sourceDocument(placement->source), source);
  EXPECT_EQ(host.xrefAssetForInstance(instance.instanceId), placement);
  // A source's key is its id in the host's registry; placements found inside that source are filed
  // under it.
  EXPECT_EQ(source->xrefOwnerKey, placement->source);
  EXPECT_EQ(source->xrefRegistryWeak.lock(), host.xrefRegistry);

  ASSERT_NE(host.xrefTreeDb, nullptr);
  XrefTree decoded;
  // The stored database must decode to the same tree, including the next node id, or a later
  // attach could hand out an id twice.
  ASSERT_TRUE(host.xrefTreeDb->decode(decoded, &error)) << error;
  ASSERT_EQ(decoded.nodes.size(), 1u);
  EXPECT_EQ(decoded.nodes[0].recordedPath, node.recordedPath);
  EXPECT_EQ(decoded.nodes[0].resolvedPath, node.resolvedPath);
  EXPECT_EQ(decoded.nodes[0].instanceHandles, node.instanceHandles);
  EXPECT_EQ(decoded.nextNodeId, host.xrefTree.nextNodeId);
}

TEST_F(XrefAttachTest, TheSameFileAgainReusesItsSource) {
  Document host;
  auto source = std::make_shared<Document>();
  auto nestedSource = std::make_shared<Document>();
  // The source arrives with a registry of its own that holds one nested drawing. Attaching has to
  // merge this graph into the host's registry.
  source->xrefRegistry = std::make_shared<XrefRegistry>();
  const std::uint64_t nestedId =
      source->xrefRegistry->registerLoadedSource(root_ / "refs/nested.dwg", nestedSource, 1);
  XrefPlacement inSource;
  inSource.source = nestedId;
  inSource.key = "2F";
  ASSERT_NE(source->xrefRegistry->registerPlacement(inSource), 0u);

  ASSERT_TRUE(attachXref(host, hostPath_, root_ / "refs/site plan.dxf", source, at(0, 0)));
  // The path is spelled differently and comes with a new Document, yet it names the same file. The
  // first document stays in the registry and the new one is not used.
  ASSERT_TRUE(attachXref(host, hostPath_, root_ / "refs/../refs/site plan.dxf",
                         std::make_shared<Document>(), at(10, 0)));

  const XrefRegistry& registry = *host.xrefRegistry;
  // The attached drawing and its nested one: the second attach adds a placement and a tree node
  // but no source.
  ASSERT_EQ(registry.sources().size(), 2u);
  EXPECT_EQ(registry.sources()[0].document, source);
  ASSERT_EQ(registry.placements().size(), 3u);
  // Two placements belong to the host and one to the source. In the source's own registry the
  // nested one had owner 0, so its owner was rewritten in the merge.
  EXPECT_EQ(registry.placementsOf(0).size(), 2u);
  EXPECT_EQ(registry.placementsOf(registry.sources()[0].id).size(), 1u);
  EXPECT_EQ(host.blocks.definitions()[0].name, "site plan");
  EXPECT_EQ(host.blocks.definitions()[1].name, "site plan_2");
  ASSERT_EQ(host.xrefTree.nodes.size(), 2u);
  EXPECT_EQ(host.xrefTree.nodes[1].id, 2u);
  EXPECT_EQ(registry.placementsOf(0)[1]->treeNodeId, 2u);
  // An absolute source is recorded in its canonical form.
  EXPECT_EQ(host.blocks.definitions()[1].referencePath,
            portablePathString(root_ / "refs/site plan.dxf"));

  // Every loaded document of the graph, nested too, links to the host's registry.
  EXPECT_EQ(source->xrefRegistry, nullptr);
  EXPECT_EQ(source->xrefRegistryWeak.lock(), host.xrefRegistry);
  EXPECT_EQ(nestedSource->xrefRegistryWeak.lock(), host.xrefRegistry);
  // The key is the id given by the host's registry, not nestedId, which counted only in the
  // source's old registry.
  EXPECT_EQ(nestedSource->xrefOwnerKey, registry.sources()[1].id);
  EXPECT_EQ(source->xrefOwnerKey, registry.sources()[0].id);
}

TEST_F(XrefAttachTest, UnsavedHostRecordsTheCanonicalAbsolutePath) {
  // A relative source of a host never saved is taken from the current folder.
  const std::filesystem::path relative =
      std::filesystem::relative(root_ / "refs/Other.Dxf", std::filesystem::current_path());
  ASSERT_TRUE(relative.is_relative());
  Document host;
  // With an empty host path there is no folder to be relative to, so the recorded path becomes
  // absolute.
  ASSERT_TRUE(attachXref(host, "", relative, std::make_shared<Document>(), at(0, 0)));
  EXPECT_EQ(host.blocks.definitions().back().referencePath,
            portablePathString(root_ / "refs/Other.Dxf"));
  EXPECT_EQ(host.blocks.definitions().back().name, "Other");
  // The folder refs/x does not exist; the path is still reduced to the same canonical form.
  ASSERT_TRUE(
      attachXref(host, "", root_ / "refs/x/../Other.Dxf", std::make_shared<Document>(), at(0, 0)));
  EXPECT_EQ(host.blocks.definitions().back().referencePath,
            portablePathString(root_ / "refs/Other.Dxf"));
}

TEST_F(XrefAttachTest, DefinitionNames) {
  Document host;
  host.blocks.addDefinition("a_b", "", {0.0, 0.0});
  // The character < becomes an underscore, which gives "a_b". That name is taken, so the suffix
  // starts at 2.
  EXPECT_EQ(uniqueXrefDefinitionName(host, "/p/a<b.dwg"), "a_b_2");
  EXPECT_EQ(uniqueXrefDefinitionName(host, "/p/x:y|z?.dwg"), "x_y_z_");
  // A file name that is only a leading dot and letters has no extension, so it is kept whole; with
  // no file name at all "XREF" is used.
  EXPECT_EQ(uniqueXrefDefinitionName(host, "/p/.dwg"), ".dwg");
  EXPECT_EQ(uniqueXrefDefinitionName(host, "/p/"), "XREF");
  // Non-ASCII letters are compared as they are.
  host.blocks.addDefinition("\xC3\x89TAGE", "", {0.0, 0.0});
  // Only ASCII letters are compared without case, so the capital and small accented forms do not
  // collide and no suffix is added.
  EXPECT_EQ(uniqueXrefDefinitionName(host, "/p/\xC3\xA9tage.dwg"), "\xC3\xA9tage");
}

TEST_F(XrefAttachTest, FailuresLeaveTheHostAsItWas) {
  Document host;
  auto first = std::make_shared<Document>();
  // One successful attach first, so that the failures run against a host that has a registry, a
  // tree and a database to lose.
  ASSERT_TRUE(attachXref(host, hostPath_, root_ / "refs/Other.Dxf", first, at(0, 0)));
  const std::shared_ptr<XrefRegistry> registry = host.xrefRegistry;
  const std::shared_ptr<XrefTreeDb> database = host.xrefTreeDb;
  const std::uint64_t revision = host.blocks.revision();
  const std::size_t definitions = host.blocks.definitions().size();
  const std::size_t instances = host.blocks.instances().size();
  const std::uint32_t nextNode = host.xrefTree.nextNodeId;
  const std::size_t sources = registry->sources().size();
  const std::size_t placements = registry->placements().size();
  const std::uint64_t firstKey = first->xrefOwnerKey;

  // A source whose nested graph places the attached file inside itself.
  auto cyclic = std::make_shared<Document>();
  cyclic->xrefRegistry = std::make_shared<XrefRegistry>();
  XrefPlacement self;
  // The nested registry lists deep.dwg, and the case below attaches this document as deep.dwg, so
  // the merged graph would have an edge from the file to itself.
  self.source =
      cyclic->xrefRegistry->registerSourceState(root_ / "refs/deep.dwg", kXrefSourceNotLoaded);
  self.key = "1";
  ASSERT_NE(cyclic->xrefRegistry->registerPlacement(self), 0u);
  // A source whose nested graph names a source it does not hold.
  auto dangling = std::make_shared<Document>();
  dangling->xrefRegistry = std::make_shared<XrefRegistry>();
  XrefPlacement loose;
  loose.source = 4;
  loose.key = "1";
  // insertPlacementRecord accepts the record although source 4 was never registered here, so the
  // gap is found only when the graph is merged.
  ASSERT_NE(dangling->xrefRegistry->insertPlacementRecord(loose), 0u);

  struct Case {
    const char* name;
    std::filesystem::path source;
    std::shared_ptr<Document> document;
    XrefPlacementInput placement;
    std::string message;
  };
  // Each case passes the checks tested before it: notes.txt exists and fails by its extension, and
  // "plan.dwg" resolves in the host's folder to the host itself. A scale of 0 makes the placement
  // invalid.
  const Case cases[] = {
      {"no document", root_ / "refs/deep.dwg", nullptr, at(0, 0), "Invalid XREF source/placement"},
      {"bad placement",
       root_ / "refs/deep.dwg",
       std::make_shared<Document>(),
       {0.0, 0.0, 0.0, 0.0, 0},
       "Invalid XREF source/placement"},
      {"missing file", root_ / "refs/none.dwg", std::make_shared<Document>(), at(0, 0),
       "External reference is not a regular file: " + portablePathString(root_ / "refs/none.dwg")},
      {"text file", root_ / "refs/notes.txt", std::make_shared<Document>(), at(0, 0),
       "XREF requires a DWG or DXF source"},
      {"the host itself", "plan.dwg", std::make_shared<Document>(), at(0, 0),
       "Cannot attach the current drawing as its own external reference"},
      {"nested cycle", root_ / "refs/deep.dwg", cyclic, at(0, 0),
       "Nested XREF dependency edge rejected (cycle or identity collision)"},
      {"dangling nested edge", root_ / "refs/deep.dwg", dangling, at(0, 0),
       "Nested XREF has a dangling asset edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the attach, because a refused attach must give the document back the link it
    // came with, which may be empty.
    const std::weak_ptr<XrefRegistry> ownLink =
        c.document ? c.document->xrefRegistryWeak : std::weak_ptr<XrefRegistry>();
    std::string error;
    EXPECT_FALSE(attachXref(host, hostPath_, c.source, c.document, c.placement, &error));
    EXPECT_EQ(error, c.message);
    // The pointers are compared, not just the contents: a failed attach must not leave the host
    // with a replaced registry or database.
    EXPECT_EQ(host.xrefRegistry, registry);
    EXPECT_EQ(host.xrefRegistryWeak.lock(), registry);
    EXPECT_EQ(host.xrefTreeDb, database);
    EXPECT_EQ(host.blocks.revision(), revision);
    EXPECT_EQ(host.blocks.definitions().size(), definitions);
    EXPECT_EQ(host.blocks.instances().size(), instances);
    EXPECT_EQ(host.xrefTree.nodes.size(), 1u);
    EXPECT_EQ(host.xrefTree.nextNodeId, nextNode);
    EXPECT_EQ(registry->sources().size(), sources);
    EXPECT_EQ(registry->placements().size(), placements);
    // Documents the refused attach had linked to its discarded registry are linked back.
    EXPECT_EQ(first->xrefRegistryWeak.lock(), registry);
    EXPECT_EQ(first->xrefOwnerKey, firstKey);
    if (c.document) {
      // The refused document must not keep an id from a registry that no longer exists.
      EXPECT_EQ(c.document->xrefOwnerKey, 0u);
      EXPECT_EQ(c.document->xrefRegistryWeak.lock(), ownLink.lock());
    }
  }
}

TEST_F(XrefAttachTest, NoFreeDefinitionNameFailsTheAttach) {
  Document host;
  host.blocks.addDefinition("deep", "", {0.0, 0.0});
  // "deep" and DEEP_2 to DEEP_99999 use up all the names that may be tried; the capitals count as
  // the same letters.
  for (int suffix = 2; suffix <= 99999; ++suffix)
    host.blocks.addDefinition("DEEP_" + std::to_string(suffix), "", {0.0, 0.0});
  // An empty name means that none is free, and attachXref turns it into the error below.
  EXPECT_EQ(uniqueXrefDefinitionName(host, root_ / "refs/deep.dwg"), "");
  std::string error;
  EXPECT_FALSE(attachXref(host, hostPath_, root_ / "refs/deep.dwg", std::make_shared<Document>(),
                          at(0, 0), &error));
  EXPECT_EQ(error, "Could not allocate a unique XREF definition name");
  // The first attach to a host fails before any registry is given to it, so the host stays without
  // one.
  EXPECT_EQ(host.xrefRegistry, nullptr);
  EXPECT_TRUE(host.xrefTree.nodes.empty());
}

}  // namespace
}  // namespace kv
