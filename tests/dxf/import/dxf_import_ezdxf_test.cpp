// The every-kind drawing ezdxf writes imports with its expected outcomes, and with the same
// native bytes and recovery tree whatever the worker count and claim order of the decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/json_reader.h"
#include "core/json/json_value.h"
#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "dxf/import_recovery_tree.h"
#include "tests/dxf/ezdxf_fixture.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// The value of "status" in decode.json for entities that the import is expected to refuse as
// unsupported.
constexpr int kUnsupportedStatus = 3;

std::string kvbinBytes(const Document& document) {
  std::ostringstream out;
  writeKvbin(document, out);
  return out.str();
}

// Writes the tree out as text so that two trees can be compared as strings, with a readable
// difference on failure. Nodes and rows keep their order, so a changed order counts as a
// difference. A field added to the nodes has to be added here too, or the runs are not compared by
// it.
std::string treeText(const ImportRecoveryTree& tree) {
  std::string text = tree.sourcePath + "\n";
  for (const ImportRecoveryTree::Node& node : tree.nodes) {
    text += std::to_string(node.parent) + "|" + node.kind + "|" + node.name + "|" + node.handle +
            "|" + node.detail + "|" + std::to_string(node.retained) + "|";
    for (const ImportRecoveryTree::Row& row : node.rows)
      text += std::to_string(row.code) + "=" + row.value + ";";
    text += "\n";
  }
  return text;
}

// Counts the entities with the unsupported status in the JSON that is written beside the drawing.
// Text that does not parse gives 0.
std::size_t expectedUnsupported(const std::filesystem::path& json) {
  std::ifstream in(json, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  JsonReader reader{text, 1u << 24, 16, 1u << 20, 0, 0};
  JsonValue root;
  if (!reader.parse(root, nullptr)) return 0;
  const JsonValue* entities = JsonValue::find(&root, "entities");
  std::size_t count = 0;
  for (const JsonValue& entity : std::get<JsonValue::Array>(entities->data)) {
    const JsonValue* status = JsonValue::find(&entity, "status");
    // The JSON holds its numbers as double; a small whole number such as 3 compares exactly.
    count += std::get<double>(status->data) == kUnsupportedStatus ? 1 : 0;
  }
  return count;
}

TEST(DxfImportEzdxf, EveryKindImportsAlikeAtAnyWorkerCount) {
  test::TempDir folder;
  const test::EzdxfFixture fixture = test::writeEzdxfDecodeFixture(folder.path());
  // A missing Python or ezdxf skips the test, while any other result than a written fixture fails
  // it in the next check.
  if (fixture == test::EzdxfFixture::kNoPython || fixture == test::EzdxfFixture::kNoEzdxf)
    KV_SKIP_WITHOUT_PEER() << "no Python with ezdxf";
  ASSERT_EQ(fixture, test::EzdxfFixture::kWritten);
  const auto dxf = folder / "decode.dxf";

  std::string firstBytes;
  std::string firstTree;
  // Six runs, three worker counts each in order and shuffled. The first, one worker in order, is
  // the reference for the other five.
  for (const std::uint32_t workers : {1u, 2u, 64u}) {
    for (const bool shuffle : {false, true}) {
      SCOPED_TRACE(std::to_string(workers) + (shuffle ? " shuffled" : " in order"));
      DwgImportOptions options;
      options.decodeWorkers = workers;
      options.shuffleDecode = shuffle;
      // Without a threshold, even a small drawing is decoded by the workers asked for; otherwise
      // the runs could all take the same path and prove nothing.
      options.parallelDecodeThreshold = 0;
      DwgValidationReport report;
      Document document;
      std::string error;
      ASSERT_TRUE(importCanonicalDxf(document, dxf, options, {}, &report, &error)) << error;
      ASSERT_NE(document.importRecoveryTree, nullptr);
      const std::string bytes = kvbinBytes(document);
      const std::string tree = treeText(*document.importRecoveryTree);
      // Empty strings mark the first run. Its content is checked once here, which is enough, as
      // the later runs must match it byte for byte.
      if (firstBytes.empty()) {
        firstBytes = bytes;
        firstTree = tree;
        const auto& nodes = document.importRecoveryTree->nodes;
        // Node 1 is the model, so its children are the refused entities; one is expected for each
        // entity with the unsupported status.
        std::size_t modelRunNodes = 0;
        for (const auto& node : nodes)
          modelRunNodes += node.parent == 1 ? 1 : 0;
        EXPECT_EQ(modelRunNodes, expectedUnsupported(folder / "decode.json"));
        // The block's ATTDEF has no default text: it is kept, for the INSERT's ATTRIB fills it.
        EXPECT_EQ(report.quarantinedEntities, 0u);
        // The door, and the pictures of the angular dimension and of the diameter and radius
        // ones, whose texts stand outside their circle, with the arrowheads of their blocks (two,
        // two and one).
        EXPECT_EQ(report.blockInstancesPreserved, 9u);
        EXPECT_GT(report.blockLeavesMaterialized, 0u);
        EXPECT_GT(report.entities, 20u);
        // Four of the nine instances stand in the drawing itself, the door and three dimension
        // pictures; the other five, 2 + 2 + 1 arrowheads, lie inside the blocks of those pictures.
        ASSERT_EQ(document.blocks.instances().size(), 4u);
        const BlockInstance& door = document.blocks.instances().front();
        ASSERT_EQ(door.attributeValues.size(), 1u);
        EXPECT_EQ(door.attributeValues[0].tag, "TAG");
        EXPECT_EQ(door.attributeValues[0].value, "D1");
        const BlockDefinition* definition = document.blocks.findDefinition(door.definitionId);
        ASSERT_NE(definition, nullptr);
        // The ATTDEF stays in the definition exactly once, and the value D1 belongs to the
        // instance.
        EXPECT_EQ(std::count_if(definition->components.begin(), definition->components.end(),
                                [](const BlockComponent& c) { return c.attributeTag == "TAG"; }),
                  1);
      }
      EXPECT_EQ(bytes, firstBytes);
      EXPECT_EQ(tree, firstTree);
    }
  }
}

}  // namespace
}  // namespace kv
