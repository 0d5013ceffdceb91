// Undo of a multi-object creation that failed part way.
#include "commands/runtime/creation_rollback.h"

#include <gtest/gtest.h>

#include <vector>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

TEST(CreationRollback, ErasesTheCreatedEntitiesAndInstancesOnly) {
  Document document;
  CommandRuntime runtime(document);
  GeometryStore& store = document.store;
  const EntityStyle style = document.defaultEntityStyle();
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  const std::uint64_t source = store.addLine(a, b, style);
  const std::uint32_t definition = document.blocks.addDefinition("Door", "", {});
  const std::uint64_t sourceInstance = document.blocks.addInstance(definition, {}, 0, 0, "");

  std::vector<std::uint64_t> createdEntities;
  std::vector<std::uint64_t> createdInstances;
  const CreationRollback rollback(runtime, createdEntities, createdInstances);
  // Filled after the rollback was built, as a command places its copies.
  for (int i = 0; i < 2; ++i) {
    Vec2 c{0, static_cast<double>(i + 1)};
    Vec2 d{1, static_cast<double>(i + 1)};
    createdEntities.push_back(store.addLine(c, d, style));
    createdInstances.push_back(document.blocks.addInstance(definition, {}, 0, 0, ""));
  }
  rollback.rollback();

  for (const std::uint64_t id : createdEntities)
    EXPECT_EQ(store.entityKind(id), 0) << id;
  for (const std::uint64_t id : createdInstances)
    EXPECT_EQ(document.blocks.findInstance(id), nullptr) << id;
  EXPECT_NE(store.entityKind(source), 0);
  EXPECT_NE(document.blocks.findInstance(sourceInstance), nullptr);

  rollback.rollback();  // a second call finds nothing left to undo
  EXPECT_NE(store.entityKind(source), 0);
}

}  // namespace
}  // namespace kv
