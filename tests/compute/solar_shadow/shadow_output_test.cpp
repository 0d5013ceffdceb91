// Publishing a prepared shadow: the output layer, one marked surface that replaces the last,
// refusals that leave the drawing alone, and removal of marked entities on any layer.
#include "compute/solar_shadow/shadow_output.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compute/solar/shadow_projection.h"
#include "core/layers/layer_table.h"
#include "document/document.h"

namespace kv {
namespace {

// A 4 x 4 square, counter-clockwise, with a triangular hole wound clockwise. The offset moves both
// loops along x, so a later shadow can be told from an earlier one.
PreparedShadow squareShadow(double offset = 0.0) {
  PreparedShadow shadow;
  shadow.ok = true;
  shadow.loops = {{{offset, 0}, {offset + 4, 0}, {offset + 4, 4}, {offset, 4}},
                  {{offset + 1, 1}, {offset + 1, 2}, {offset + 2, 2}}};
  shadow.sourceCount = 1;
  return shadow;
}

// Finds generated entities by the marker in their style, whatever their layer or kind.
std::vector<std::uint64_t> markedEntities(Document& document) {
  std::vector<std::uint64_t> ids;
  for (const std::uint64_t id : document.store.entityIds()) {
    if (document.store.entityStyleOrDefault(id).generatedOutput != 0) ids.push_back(id);
  }
  return ids;
}

TEST(ShadowOutputLayer, DefaultLayerNamesAreRefused) {
  for (const char* name : {"", "0"}) {
    LayerTable layers;
    const ShadowLayerResult result = ensureShadowOutputLayer(layers, name);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.message, "Choose a non-default shadow layer");
    // A new table already holds one record, so a count of 1 means the refusal added no layer.
    EXPECT_EQ(layers.records().size(), 1u);
  }
}

TEST(ShadowOutputLayer, ExistingLayerIsReusedInAnyLetterCaseAndLeftAsItIs) {
  LayerTable layers;
  const std::uint32_t id = *layers.ensureLayer("SOLAR_SHADOW");
  // A colour other than the shadow colour, so the check below would notice if reuse repainted the
  // layer.
  ASSERT_TRUE(layers.setLayerColor(id, 0x112233));
  const ShadowLayerResult result = ensureShadowOutputLayer(layers, "solar_shadow");
  ASSERT_TRUE(result.ok);
  EXPECT_FALSE(result.created);
  EXPECT_EQ(result.layerId, id);
  EXPECT_EQ(layers.findById(id)->color, 0x112233u);
  // A layer made for shadows is created as not plottable, but an existing one keeps its own
  // setting.
  EXPECT_TRUE(layers.findById(id)->isPlottable);
  EXPECT_EQ(layers.records().size(), 2u);
}

// These properties are given only on creation; a layer found by name keeps its own.
TEST(ShadowOutputLayer, NewLayerDoesNotPlotAndTakesTheShadowColour) {
  LayerTable layers;
  const ShadowLayerResult result = ensureShadowOutputLayer(layers, "Shade");
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(result.created);
  const LayerRecord* record = layers.findById(result.layerId);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name, "Shade");
  EXPECT_FALSE(record->isPlottable);
  EXPECT_EQ(record->color, 0x738797u);
  EXPECT_EQ(record->linetype, "Continuous");
}

TEST(ShadowCommit, PublishesOneMarkedSurfaceWithTheShadowStyleAndMaterial) {
  Document document;
  const ShadowCommitResult result = commitShadowSurfaces(document, squareShadow(), "SOLAR_SHADOW");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(result.published);
  // A new document holds no earlier shadow to replace.
  EXPECT_EQ(result.removed, 0u);

  const std::vector<std::uint64_t> marked = markedEntities(document);
  ASSERT_EQ(marked.size(), 1u);
  const std::uint64_t id = marked.front();
  EXPECT_EQ(document.store.entityKind(id), static_cast<std::uint8_t>(EntityKind::kSurface));
  // Both loops belong to the one surface and come back unchanged, outline first and hole second.
  // Storing the hole as an entity of its own would fail the count above.
  EXPECT_EQ(document.store.surfaceLoops(id), squareShadow().loops);

  const EntityStyle style = document.store.entityStyleOrDefault(id);
  const std::uint32_t layerId = *document.layers.findIdByName("SOLAR_SHADOW");
  EXPECT_EQ(style.color, 0x738797u);
  EXPECT_EQ(style.layerId, static_cast<std::int32_t>(layerId));
  EXPECT_EQ(style.flags, 0xC403);
  EXPECT_EQ(style.linetypeCode, 0);
  EXPECT_EQ(style.linetypeScale, 1.0f);
  // The marker is the second byte of the style's last word: the word reads 0x100.
  std::uint32_t lastWord = 0;
  // Fixes the memory layout as well as the value: the marker has to stay at byte 17, where a 1
  // reads as 0x100 on a little-endian machine. Comparing the whole word also shows that the other
  // three bytes are zero.
  std::memcpy(&lastWord, reinterpret_cast<const std::byte*>(&style) + 16, 4);
  EXPECT_EQ(lastWord, 0x100u);

  const std::optional<SurfaceMaterial> material = document.store.findSurfaceHatch(id);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->kind, kMaterialSolidFill);
  EXPECT_EQ(material->color, 0x738797u);
  EXPECT_EQ(material->opacity, 0.32);
  // The pattern fields are expected to keep the defaults of a new SurfaceMaterial.
  EXPECT_EQ(material->patternName, SurfaceMaterial{}.patternName);
  EXPECT_EQ(material->params, SurfaceMaterial{}.params);
}

TEST(ShadowCommit, SecondCommitReplacesTheFirst) {
  Document document;
  ASSERT_TRUE(commitShadowSurfaces(document, squareShadow(), "SOLAR_SHADOW").ok);
  const std::uint64_t first = markedEntities(document).front();
  const ShadowCommitResult second =
      commitShadowSurfaces(document, squareShadow(10), "solar_shadow");
  ASSERT_TRUE(second.ok);
  EXPECT_TRUE(second.published);
  EXPECT_EQ(second.removed, 1u);
  const std::vector<std::uint64_t> marked = markedEntities(document);
  ASSERT_EQ(marked.size(), 1u);
  // The new shadow is a new entity, not the old one edited, so an id kept from an earlier commit
  // no longer names the shadow.
  EXPECT_NE(marked.front(), first);
  EXPECT_EQ(document.store.surfaceLoops(marked.front()), squareShadow(10).loops);
}

TEST(ShadowCommit, UnownedGeometryOnTheLayerStopsTheCommitUnchanged) {
  Document document;
  ASSERT_TRUE(commitShadowSurfaces(document, squareShadow(), "SOLAR_SHADOW").ok);
  EntityStyle lineStyle = document.defaultEntityStyle();
  // Puts an unmarked line on the layer beside the marked surface of the first commit.
  lineStyle.layerId = static_cast<std::int32_t>(*document.layers.findIdByName("SOLAR_SHADOW"));
  Vec2 a{0, 0};
  Vec2 b{5, 5};
  document.store.addLine(a, b, lineStyle);
  // Copies the ids, in order, for comparison after the refusal.
  const std::vector<std::uint64_t> before(document.store.entityIds().begin(),
                                          document.store.entityIds().end());

  const ShadowCommitResult result = commitShadowSurfaces(document, squareShadow(3), "SOLAR_SHADOW");
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.published);
  EXPECT_EQ(result.message,
            "Shadow output layer contains unowned CAD geometry; choose an empty SHADOWLAYER");
  const std::vector<std::uint64_t> after(document.store.entityIds().begin(),
                                         document.store.entityIds().end());
  // The earlier shadow must survive too. The check for foreign geometry therefore has to come
  // before the old surface is removed; the other order would lose it on a refused commit.
  EXPECT_EQ(after, before);
}

TEST(ShadowCommit, RefusedShadowsNameTheirReason) {
  PreparedShadow noLoops;
  noLoops.ok = true;
  PreparedShadow failed;
  failed.message = "Solar union failed";
  struct Case {
    const char* name;
    PreparedShadow shadow;
    const char* layer;
    const char* message;
  };
  // A failed shadow passes on its own message. The general one stands in when there is none, or
  // when the shadow claims success but has no loops. In the last case the shadow is good and only
  // the layer is refused.
  const Case cases[] = {
      {"ok without loops", noLoops, "SOLAR_SHADOW", "Invalid prepared shadow"},
      {"failed without message", PreparedShadow{}, "SOLAR_SHADOW", "Invalid prepared shadow"},
      {"failed with message", failed, "SOLAR_SHADOW", "Solar union failed"},
      {"default layer", squareShadow(), "0", "Choose a non-default shadow layer"},
  };
  for (const Case& c : cases) {
    // A new document for each case, so an empty store proves that the refused commit added
    // nothing.
    Document document;
    const ShadowCommitResult result = commitShadowSurfaces(document, c.shadow, c.layer);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_TRUE(document.store.entityIds().empty()) << c.name;
  }
}

TEST(GeneratedShadowRemoval, ErasesMarkedEntitiesOnAnyLayerAndCountsThem) {
  Document document;
  const std::uint32_t other = *document.layers.ensureLayer("WALLS");
  // The style carries the marker, and its layer is free to choose; here it is an ordinary layer,
  // not a shadow layer.
  EntityStyle marked = shadowSurfaceStyle(other);
  EntityStyle plain = document.defaultEntityStyle();
  const std::vector<std::vector<Vec2>> loops{{{0, 0}, {1, 0}, {1, 1}}};
  const std::uint64_t onOther = document.store.addSurface(loops, marked, shadowSurfaceMaterial());
  // Reuses the marked style on layer 0 for a line, so that neither the layer nor the entity kind
  // can be what selects it.
  marked.layerId = 0;
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  const std::uint64_t markedLine = document.store.addLine(a, b, marked);
  // Has the same loops as the first surface but no marker, so it must stay.
  const std::uint64_t kept = document.store.addSurface(loops, plain, SurfaceMaterial{});

  EXPECT_EQ(document.removeGeneratedShadowSurfaces(), 2u);
  EXPECT_FALSE(document.store.containsEntity(onOther));
  EXPECT_FALSE(document.store.containsEntity(markedLine));
  EXPECT_TRUE(document.store.containsEntity(kept));
  // With the marked entities gone, a second call finds nothing and returns 0.
  EXPECT_EQ(document.removeGeneratedShadowSurfaces(), 0u);
}

}  // namespace
}  // namespace kv
