// A drawing with its command runtime, driven by typed lines as a user types them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {

class StepTest : public ::testing::Test {
 protected:
  // Every token of the line in order; stops at the first refused one.
  CommandReply run(std::string_view line) { return runtime.execute(line); }
  CommandReply enter() { return runtime.handleToken(""); }
  // The reply of a step taken without a change: ok and the next prompt.
  static CommandReply promptReply(std::string prompt) {
    CommandReply reply;
    reply.message = std::move(prompt);
    return reply;
  }

  std::uint64_t addLine(Vec2 a, Vec2 b, std::uint32_t layer = 0) {
    EntityStyle style = document.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(layer);
    return document.store.addLine(a, b, style);
  }
  // A ray as a ray source leaves it: b holds the direction.
  std::uint64_t addRay(Vec2 base, Vec2 direction) {
    const std::uint64_t id = addLine(base, base + direction);
    LineRecord& record = document.store.lines[document.store.entityIndex.at(id).index];
    record.isRay = 1;
    record.a = base;
    record.b = direction;
    document.store.noteEntityChanged(id);
    return id;
  }
  // An instance placed inside another instance, as nested inserts place them; its id.
  std::uint64_t addNestedInstance() {
    const std::uint32_t inner =
        document.blocks.createDefinitionWithMembers("Inner", {addLine({0, 0}, {0, 1})});
    const std::uint32_t outer =
        document.blocks.createDefinitionWithMembers("Outer", {addLine({0, 0}, {1, 1})});
    const std::uint64_t component =
        document.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, "");
    const std::uint64_t top = document.blocks.addInstance(outer, AffineFunction2D{}, 0, 0, {});
    return document.blocks.addInstance(inner, AffineFunction2D{}, top, component, {});
  }
  std::uint32_t lockedLayer() {
    const std::uint32_t layer = *document.layers.ensureLayer("Locked");
    document.layers.setLayerLocked(layer, true);
    return layer;
  }

  Document document;
  CommandRuntime runtime{document};
};

}  // namespace kv
