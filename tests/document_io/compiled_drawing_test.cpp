// The native drawing compiled from lazy DWG content takes over the lazy document's layer state
// and settings, and the window's save adopts it.
#include "document_io/native/compiled_drawing.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv::test {
namespace {

// The fallback cannot be 0, which is the id of the layer named "0". A missing name shows up as a
// wrong id instead of reading an empty optional.
std::uint32_t layerId(const Document& document, const char* name) {
  return document.layers.findIdByName(name).value_or(0xFFFFFFFF);
}

struct LazyAndCompiled {
  Document lazy;
  Document compiled;
};

// The lazy drawing has "0" off and "Doors" current; the compiled one has "0" current, "WALLS"
// and "Doors", and still carries the imported-drawing attachments.
LazyAndCompiled lazyAndCompiled() {
  LazyAndCompiled both;
  Document& lazy = both.lazy;
  lazy.semanticStore = test::emptySemanticStore();
  const std::uint32_t walls = *lazy.layers.ensureLayer("Walls");
  const std::uint32_t doors = *lazy.layers.ensureLayer("Doors");
  // "Doors" has to become current before "0" is turned off, because a layer that is current stays
  // on.
  EXPECT_TRUE(lazy.layers.setCurrentLayer(doors));
  EXPECT_TRUE(lazy.layers.setLayerOn(0, false));
  lazy.layers.setLayerColor(walls, 0x336699);
  lazy.layers.setLayerOn(walls, false);
  lazy.layers.setLayerLocked(walls, true);
  lazy.layers.setLayerLinetype(walls, "DASHED");
  // Index 1 is "Walls", the first layer added after "0". These two fields are set on the record
  // directly.
  lazy.layers.mutableRecords()[1].sourceLineweight = 35;
  lazy.layers.mutableRecords()[1].sourcePlotStyleHandle = "2A";
  lazy.ltScale = 4.0;
  lazy.celtScale = 0.5;
  lazy.textHeight = 7.0;
  lazy.xrefTree.addNode(0, "site.dwg", "", 2, 0, Aabb2{}, "SITE", "", 0, {}, 1, {});
  lazy.blockEditStack = {9};

  Document& compiled = both.compiled;
  // The capitals differ from the lazy drawing's "Walls" on purpose: states are matched without
  // regard to case, and the compiled spelling is kept.
  compiled.layers.ensureLayer("WALLS");
  compiled.layers.ensureLayer("Doors");
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  const std::uint64_t line = compiled.store.addLine(a, b, EntityStyle{});
  compiled.semanticStore = lazy.semanticStore;
  // These leftovers of the import, and the selection that points at the line, must be gone once
  // the drawing is finished.
  compiled.checkpointShared = std::make_shared<int>(1);
  compiled.dwgEditOverlay = {{1ull << 63, line}};
  compiled.selectedEntities = {line};
  compiled.selectedEntitySet = {line};
  return both;
}

TEST(CompiledDrawing, TakesOverLayerStateAndSettings) {
  LazyAndCompiled both = lazyAndCompiled();
  Document& compiled = both.compiled;
  finishCompiledDrawing(both.lazy, compiled);

  const LayerRecord& walls = *compiled.layers.findById(layerId(compiled, "WALLS"));
  EXPECT_EQ(walls.name, "WALLS");
  EXPECT_EQ(walls.color, 0x336699u);
  EXPECT_FALSE(walls.isOn);
  EXPECT_TRUE(walls.isLocked);
  EXPECT_EQ(walls.linetype, "DASHED");
  EXPECT_EQ(walls.sourceLineweight, 35);
  EXPECT_EQ(walls.sourcePlotStyleHandle, "2A");
  // "0" was the compiled current layer while the states were merged: it stays on.
  EXPECT_TRUE(compiled.layers.findById(0)->isOn);
  // The current layer is carried over by name and turned into the compiled drawing's own id, since
  // ids belong to one layer table.
  EXPECT_EQ(compiled.layers.currentLayerId(), layerId(compiled, "Doors"));
  EXPECT_EQ(compiled.ltScale, 4.0);
  EXPECT_EQ(compiled.celtScale, 0.5);
  EXPECT_EQ(compiled.xrefTree.nodes.size(), 1u);
  EXPECT_EQ(compiled.semanticStore, nullptr);
  EXPECT_EQ(compiled.checkpointShared, nullptr);
  EXPECT_TRUE(compiled.dwgEditOverlay.empty());
  EXPECT_TRUE(compiled.selectedEntities.empty());
}

TEST(CompiledDrawing, ACurrentLayerTheCompiledDrawingLacksIsNotTaken) {
  LazyAndCompiled both = lazyAndCompiled();
  // The lazy drawing's current layer now has a name that the compiled one lacks, so the compiled
  // drawing keeps "0" as current.
  both.lazy.layers.renameLayer(layerId(both.lazy, "Doors"), "Windows");
  finishCompiledDrawing(both.lazy, both.compiled);
  EXPECT_EQ(both.compiled.layers.currentLayerId(), 0u);
}

TEST(CompiledDrawing, AdoptionKeepsTheDocumentAroundTheCompiledContent) {
  LazyAndCompiled both = lazyAndCompiled();
  finishCompiledDrawing(both.lazy, both.compiled);
  // The id is read before the move, after which the compiled document must not be used for its
  // content.
  const std::uint64_t line = both.compiled.store.entityIds().front();
  const Document adopted = adoptCompiledDrawing(both.lazy, std::move(both.compiled));
  EXPECT_TRUE(adopted.store.containsEntity(line));
  EXPECT_TRUE(adopted.layers.findIdByName("WALLS").has_value());
  // The text height was set on the lazy document alone, so it shows that the surrounding settings
  // survive. The block edit stack also came from there, but it is dropped together with the old
  // content.
  EXPECT_EQ(adopted.textHeight, 7.0);
  EXPECT_EQ(adopted.semanticStore, nullptr);
  EXPECT_TRUE(adopted.dwgEditOverlay.empty());
  EXPECT_TRUE(adopted.blockEditStack.empty());
  EXPECT_TRUE(adopted.selectedEntities.empty());
}

}  // namespace
}  // namespace kv::test
