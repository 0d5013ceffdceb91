// The nested conversion of a referenced drawing on stand-in bridges, and the lookup of the host
// definition that stands for a reference-tree node.
#include "dwg/xref_discovery/nested_xref_staging.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "dwg/dwg_import_options.h"
#include "dwg/staging/dwg_staging_document.h"
#include "tests/dwg/support/fake_dwg_bridge.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// The single layer name and the source hash 44 are the values the first test looks for in the
// converted document. A request ID other than 0 is passed by the mismatch case only.
test::StagingFileBuilder oneLayerStaging(std::uint64_t requestId = 0) {
  test::StagingFileBuilder b;
  b.version = 27;
  b.requestId = requestId;
  b.sourceHash = 44;
  b.layerCount = 1;
  b.scales().layer("WALLS").u32(0);
  return b;
}

struct Nested {
  test::TempDir dir;
  test::TempDir programs;
  std::filesystem::path dwg = dir / "child.dwg";
  std::optional<test::ScopedVariable> bridge;
  DwgImportOptions options;

  Nested() { test::writeProbeableDwg(dwg); }
  void use(const std::filesystem::path& program) {
    bridge.emplace("KALVENOR_DWG_BRIDGE", program.c_str());
  }
  // Reads the `folders` file in the program directory afresh on each call, one entry per line. A
  // final newline adds no empty entry: "a\nb\n" gives two.
  std::vector<std::string> folders() const {
    std::vector<std::string> lines;
    std::istringstream in(test::readFileBytes(programs / "folders"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
};

TEST(NestedXrefStaging, StagesTheReferencedDrawingInAFolderOfItsOwn) {
  Nested n;
  n.use(test::stagingBridge(n.programs.path(), oneLayerStaging()));
  DwgStagingDocument staging;
  std::string error;
  ASSERT_TRUE(stageNestedXref(n.dwg, n.options, staging, &error)) << error;
  EXPECT_EQ(staging.layers.at(0).name, "WALLS");
  EXPECT_EQ(staging.sourceHash, 44u);
  // A second conversion of the same drawing has to get a request ID of its own, and it adds the
  // second entry to the folder list.
  DwgStagingDocument again;
  ASSERT_TRUE(stageNestedXref(n.dwg, n.options, again, &error)) << error;
  EXPECT_NE(again.requestId, staging.requestId);
  ASSERT_EQ(n.folders().size(), 2u);
  // `rfind` with position 0 can match only at the start, so 0 means the folder name begins with
  // "worker-".
  EXPECT_EQ(std::filesystem::path(n.folders()[0]).filename().string().rfind("worker-", 0), 0u);
  EXPECT_EQ(std::filesystem::path(n.folders()[0]).parent_path(),
            std::filesystem::path(n.folders()[1]).parent_path());
  // The folder names come from the list kept in the program directory, since the folders
  // themselves must be gone once the conversion has returned.
  for (const std::string& folder : n.folders())
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(NestedXrefStaging, Failures) {
  struct Case {
    const char* name;
    bool probeable;
    std::string error;
  };
  const Case cases[] = {
      {"another request's staging file", true, "nested XREF staging request ID mismatch"},
      {"not a DWG", false,
       "native XREF probe/manifest failed: native DWG probe rejected file signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Nested n;
    // Overwrites the drawing that the constructor wrote. The temporary stream is closed at the end
    // of the statement, so the new content is on disk before the conversion opens the file.
    if (!c.probeable) std::ofstream(n.dwg, std::ios::trunc) << "not a drawing";
    // Request ID 99 gives the mismatch in the first case. The second case expects the probe's
    // message instead, although its bridge is set up the same way.
    n.use(test::stagingBridge(n.programs.path(), oneLayerStaging(99), true));
    DwgStagingDocument staging;
    std::string error;
    EXPECT_FALSE(stageNestedXref(n.dwg, n.options, staging, &error));
    EXPECT_EQ(error, c.error);
    // `at(0)` throws when no folder was recorded, so the cleanup is looked at only in the case
    // that gets as far as a staging file.
    if (c.probeable) {
      EXPECT_FALSE(std::filesystem::exists(n.folders().at(0)));
    }
  }
  Nested n;
  n.use(test::failingBridge(n.programs.path()));
  DwgStagingDocument staging;
  std::string error;
  EXPECT_FALSE(stageNestedXref(n.dwg, n.options, staging, &error));
  // The bridge's own reason, with the first line of its error log, is passed on.
  EXPECT_EQ(error.rfind("DWG bridge failed (exit 3)", 0), 0u) << error;
  EXPECT_NE(error.find("; decoder exploded"), std::string::npos) << error;
}

TEST(NestedXrefStaging, FindsTheDefinitionOfANode) {
  DwgStagingDocument staging;
  const auto block = [](std::string name, std::string handle, bool reference, std::string path) {
    DwgStagedBlock b;
    b.name = std::move(name);
    b.sourceHandle = std::move(handle);
    b.isReference = reference;
    b.referencePath = std::move(path);
    return b;
  };
  // Block 0 has the handle, name and path that the lookups ask for but is no reference, so it must
  // never be the answer.
  staging.blocks = {block("SITE", "2A", false, "site.dwg"), block("SITE", "2B", true, "old.dwg"),
                    block("SITE", "2C", true, "site.dwg"), block("PLAN", "2A", true, "p.dwg")};
  XrefTreeDb::Node node;
  node.definitionHandle = "2A";
  // Handle "2A" occurs at indexes 0 and 3. Only index 3 is a reference, so the result is 3.
  EXPECT_EQ(findXrefDefinitionForNode(staging, node), 3u);
  node.definitionHandle = "";
  node.definitionName = "SITE";
  // With an empty handle, name and path decide together: index 1 has the name but another path,
  // and index 2 has both.
  node.recordedPath = "site.dwg";
  EXPECT_EQ(findXrefDefinitionForNode(staging, node), 2u);
  // The name alone is not enough. Two references are called SITE, yet neither has this path, so
  // nothing is found.
  node.recordedPath = "elsewhere.dwg";
  EXPECT_EQ(findXrefDefinitionForNode(staging, node), std::nullopt);
}

}  // namespace
}  // namespace kv
