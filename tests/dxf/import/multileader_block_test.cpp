// A MULTILEADER whose content is a block, as ezdxf writes one: the block comes in placed where
// ezdxf's own rendering places it, with the attribute value it gives, beside the leader line.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

#include "core/blocks/block_tree.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "platform/process/restricted_process.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Runs the fixture generator under Debian's interpreter, which sees python3-ezdxf.
void writeMultileaderFixture(const test::TempDir& folder) {
  platform::RestrictedProcess process;
  const std::string script = std::string(KV_DXF_TEST_SCRIPTS) + "/make_multileader_fixture.py";
  ASSERT_TRUE(platform::launchRestrictedProcess(
      process, {"/usr/bin/python3", script, folder.path().string()}, folder.path()));
  ASSERT_EQ(process.wait(std::chrono::seconds(60)), 0) << "make_multileader_fixture.py failed";
}

double multileaderExpectation(const test::TempDir& folder, const std::string& name) {
  std::ifstream in(folder / "multileader_block_expected.txt");
  std::string key;
  std::string value;
  while (in >> key >> value) {
    if (key == name) return std::stod(value);
  }
  ADD_FAILURE() << name << " missing from multileader_block_expected.txt";
  return 0.0;
}

TEST(MultileaderBlock, ComesInAsAnInstanceOfItsBlockBesideTheLeader) {
  const test::TempDir folder;
  ASSERT_NO_FATAL_FAILURE(writeMultileaderFixture(folder));
  Document document;
  DwgValidationReport report;
  std::string error;
  ASSERT_TRUE(importCanonicalDxf(document, folder / "multileader_block.dxf", DwgImportOptions{}, {},
                                 &report, &error))
      << error;
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();

  ASSERT_EQ(document.blocks.instances().size(), 1u);
  const BlockInstance& instance = document.blocks.instances().front();
  const BlockDefinition* definition = document.blocks.findDefinition(instance.definitionId);
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->name, "PIN");
  // The block's base point (1, 0) lands on ezdxf's insertion point, and its x axis runs
  // scaled and turned as ezdxf places it.
  const Vec2 base = instance.placement.apply({1, 0});
  EXPECT_NEAR(base.x, multileaderExpectation(folder, "pin_x"), 1e-9);
  EXPECT_NEAR(base.y, multileaderExpectation(folder, "pin_y"), 1e-9);
  const Vec2 axis = instance.placement.apply({2, 0}) - base;
  const double scale = multileaderExpectation(folder, "pin_scale");
  const double rotation = multileaderExpectation(folder, "pin_rotation") * std::numbers::pi / 180.0;
  EXPECT_NEAR(axis.x, scale * std::cos(rotation), 1e-9);
  EXPECT_NEAR(axis.y, scale * std::sin(rotation), 1e-9);

  // The attribute takes the value the multileader gives it.
  ASSERT_EQ(instance.attributeValues.size(), 1u);
  EXPECT_EQ(instance.attributeValues[0].tag, "LABEL");
  EXPECT_EQ(instance.attributeValues[0].value, "P-1");
  EXPECT_EQ(instance.attributeValues[0].hasPlacement, 0);

  // The leader line starts at its arrowhead's tip, drawn beside the block.
  bool leaderLine = false;
  for (const std::uint64_t id : document.store.entityIds()) {
    const std::span<const Vec2> points = document.store.pathPoints(id);
    if (!points.empty() && std::hypot(points[0].x + 20, points[0].y + 10) < 1e-9) leaderLine = true;
  }
  EXPECT_TRUE(leaderLine);
}

}  // namespace
}  // namespace kv
