// Finding the loaded source behind a reference instance: the answer for an attached reference
// and each refusal in the order the lookup meets them.
#include "xref/attach/xref_insert_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "document/document.h"
#include "tests/support/temp_dir.h"
#include "xref/attach/xref_attach.h"
#include "xref/reference_paths.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// Attaches a.dxf to a host document and asks the host which loaded source stands behind a block
// instance. The lookup goes from the instance to its handle, then to the placement with that key
// in the registry, and from there to the source document. SetUp leaves a working reference in
// instance_, and the refusal test breaks one link of that chain after another.
class XrefInsertSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resolved source path is later compared with root_ / "a.dxf", so the root has to be in
    // canonical form from the start.
    root_ = canonicalPath(dir_.path());
    std::ofstream(root_ / "a.dxf") << "x";
    source_ = std::make_shared<Document>();
    std::string error;
    // The relative name resolves against the folder of host.dwg, which itself is never written.
    // The source document is handed over ready, so the content of a.dxf does not matter.
    ASSERT_TRUE(attachXref(host_, root_ / "host.dwg", "a.dxf", source_, {0, 0, 1, 0, 0}, &error))
        << error;
    instance_ = host_.blocks.instances().back().instanceId;
  }

  // Presets sourceId to 77 so that a write on the failing path would show.
  std::string refusal(std::uint64_t instanceId) const {
    XrefInsertSource out;
    out.sourceId = 77;
    std::string error;
    EXPECT_FALSE(host_.resolveXrefInsertSource(instanceId, out, &error));
    EXPECT_EQ(out.sourceId, 77u) << "the answer is written only on success";
    return error;
  }

  test::TempDir dir_;
  std::filesystem::path root_;
  Document host_;
  std::shared_ptr<Document> source_;
  std::uint64_t instance_ = 0;
};

TEST_F(XrefInsertSourceTest, AnAttachedReferenceAnswersItsLoadedSource) {
  XrefInsertSource out;
  std::string error;
  ASSERT_TRUE(host_.resolveXrefInsertSource(instance_, out, &error)) << error;
  EXPECT_EQ(out.registry, host_.xrefRegistry);
  EXPECT_EQ(out.sourceDocument, source_);
  EXPECT_EQ(out.sourceId, source_->xrefOwnerKey);
  EXPECT_EQ(out.sourcePath, root_ / "a.dxf");
}

TEST_F(XrefInsertSourceTest, RefusalsNameWhatIsMissing) {
  const std::uint32_t plain = host_.blocks.addDefinition("PLAIN", "", {0, 0});
  // P1 has a handle and so gets past the handle check, failing on its definition instead. The next
  // instance has an empty handle and stops earlier, with the same message as an unknown instance
  // id.
  const std::uint64_t plainInstance = host_.blocks.addInstance(plain, {}, 0, 0, "P1");
  const std::uint64_t unhandled = host_.blocks.addInstance(plain, {}, 0, 0, "");
  const std::uint32_t reference = host_.blocks.definitions().front().id;
  // Uses the reference's own definition, but with a handle under which the registry has no
  // placement.
  const std::uint64_t unplaced = host_.blocks.addInstance(reference, {}, 0, 0, "NOT-PLACED");
  EXPECT_EQ(refusal(plainInstance), "Selected INSERT is not an XREF");
  EXPECT_EQ(refusal(unhandled), "XREF INSERT source handle is unavailable");
  EXPECT_EQ(refusal(999999), "XREF INSERT source handle is unavailable");
  EXPECT_EQ(refusal(unplaced), "XREF source INSERT handle has no exact placement match");

  // A source whose file could not be loaded keeps its placement but has no document.
  host_.xrefRegistry->registerSourceState(root_ / "a.dxf", kXrefSourceLoadFailed);
  EXPECT_EQ(refusal(instance_), "XREF source is unloaded or missing");

  // Both pointers are cleared, because the weak one could still reach a registry that has another
  // owner. This step comes last, as no lookup gets further without a registry.
  host_.xrefRegistry.reset();
  host_.xrefRegistryWeak.reset();
  EXPECT_EQ(refusal(instance_), "XREF source registry is unavailable");
}

}  // namespace
}  // namespace kv
