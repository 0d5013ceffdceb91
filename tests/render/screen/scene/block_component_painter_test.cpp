// The painters of block components and of entities of attached drawings: colours and widths
// under frozen and locked layers, reference definitions, selection, in-place edits and peers;
// what the composited block scene leaves out; points, one-vertex paths, stored and generated
// patterns, override texts and rays, read from what the canvas was asked to draw.
#include "render/screen/scene/block_component_painter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/selection/selection_probe.h"
#include "core/blocks/block_records.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/render/screen/scene/recording_surface.h"
#include "tests/render/screen/scene/scene_fixture.h"

namespace kv::ui {
namespace {

using testing::RecordingSurface;

// The channels are 200, 100 and 50. Fading gives 140, 70 and 35, halving 100, 50 and 25, and
// dimming 60, 30 and 15, so each treatment yields a colour that no other one gives.
constexpr std::uint32_t kColour = 0xC86432;
constexpr std::uint32_t kFaded = 0x8C4623;   // 70 % per channel, rounded
constexpr std::uint32_t kHalved = 0x643219;  // shifted right by one bit
constexpr std::uint32_t kDimmed = 0x3C1E0F;  // 30 % per channel, rounded

// No by-layer or by-block colour flag is set, so the entity's own colour is the starting point of
// the expected values. Tests of attached drawings overwrite the flags, which drops
// kStyleNotShownAlone.
EntityStyle componentStyle(std::uint32_t layerId = 0) {
  EntityStyle style;
  style.color = kColour;
  style.flags = kStyleLinetypeByLayer | kStyleNotShownAlone;
  style.layerId = static_cast<std::int32_t>(layerId);
  return style;
}

// Components painted on a recording surface of the fixture's 200 x 120 canvas, origin at its
// centre, one unit a pixel.
class ComponentPainterTest : public testing::SceneFixture {
 protected:
  // A definition of the given members placed once at the origin; returns the instance.
  std::uint64_t place(const std::vector<std::uint64_t>& members) {
    // Each call overwrites the definition member, so code that marks the definition or adds
    // further instances of it must run after the call and before the next one. The bounds are
    // refreshed once the members are in, ahead of the instance.
    definition = doc.blocks.createDefinitionWithMembers("B", members);
    doc.blocks.refreshDefinitionBounds(definition, doc);
    return doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  }

  std::uint64_t line(Vec2 a, Vec2 b, EntityStyle style = componentStyle()) {
    return doc.store.addLine(a, b, style);
  }

  // Paints one component on a fresh surface. The selection probe is built in the call, so a test
  // sets its selection first. Placement, peers and the scratch objects come from the fixture and
  // carry over between calls. Texts do not reach the returned surface; they are appended to the
  // texts member.
  RecordingSurface paint(std::uint64_t entityId, std::uint64_t instanceId,
                         const std::string* overrideText = nullptr, bool composited = false,
                         Aabb2 instanceBounds = {-50, -50, 50, 50}) {
    RecordingSurface surface;
    SelectionProbe selection(doc);
    BlockComponentPass pass{doc,
                            renderer,
                            surface,
                            mapping,
                            mapping.viewBox(layout.canvas),
                            nullptr,
                            selection,
                            false,
                            peers,
                            clipStacks,
                            scratch,
                            [this](const ScreenText& text) { record(text); }};
    pass.blockSceneComposited = composited;
    // These bounds are handed in by the test and not taken from the definition, so a test can vary
    // the instance's size on screen without touching its geometry.
    pass.instanceBounds = instanceBounds;
    drawBlockComponent(pass, {entityId, instanceId, 0, placement, overrideText, {}});
    return surface;
  }

  // Paints an entity straight from another document: no instance, selection or edit peers are
  // involved, and layers are looked up in that document. It shares the placement member with
  // paint.
  RecordingSurface paintReference(const Document& reference, std::uint64_t entityId) {
    RecordingSurface surface;
    ReferenceEntityPass pass{renderer, surface,
                             mapping,  mapping.viewBox(layout.canvas),
                             scratch,  [this](const ScreenText& text) { record(text); }};
    drawReferenceEntity(pass, reference, entityId, placement, nullptr, nullptr);
    return surface;
  }

  struct Text {
    std::string text;
    std::uint32_t rgb;
    double widthFactor;
    double obliqueAngle;
    double lineSpacing;
  };

  // The text is copied into a string of its own, so the record stays valid after the painter
  // returns. Records pile up over several paints; a test that counts them per paint has to clear
  // texts in between.
  void record(const ScreenText& text) {
    texts.push_back({std::string(text.text), text.rgb, text.options.widthFactor,
                     text.options.obliqueAngle, text.options.lineSpacing});
  }

  Document doc;
  std::uint32_t definition = 0;
  // Of the instance or the attached drawing.
  AffineFunction2D placement{};
  // World (0, 0) lands on screen (100, 60), and y is flipped: world y grows upwards, screen y
  // downwards.
  SceneViewMapping mapping{layout.canvas, {0, 0}, 1.0};
  BlockEditPeers peers;
  SceneClipStackCache clipStacks;
  SceneStrokeScratch scratch;
  std::vector<Text> texts;
};

TEST_F(ComponentPainterTest, ColourFollowsLayersReferencesSelectionAndEdits) {
  struct Case {
    const char* name;
    bool frozen, lockedLayer, xrefFlag, referenceDefinition, selected, outsideEdit;
    std::uint32_t rgb;
    float width;
  };
  // Fading comes before halving: 200, 100, 50 becomes 140, 70, 35 and then 70, 35, 17, which is
  // 0x462311; the last shift drops the half. Orange and the selection colour replace the entity's
  // colour instead of scaling it, and selection also widens the stroke.
  const Case cases[] = {
      {"plain", false, false, false, false, false, false, kColour, 1.15f},
      {"frozen layer: half bright", true, false, false, false, false, false, kHalved, 1.15f},
      {"reference flag: 70 %", false, false, true, false, false, false, kFaded, 1.15f},
      {"under a reference definition", false, false, false, true, false, false, kFaded, 1.15f},
      {"faded, then halved", true, false, false, true, false, false, 0x462311, 1.15f},
      {"locked layer: orange", false, true, false, false, false, false, 0xFF8A00, 1.15f},
      {"selected block, even on a locked layer", false, true, false, false, true, false, 0xFF00FF,
       2.2f},
      {"outside the in-place edit and every peer: dimmed once", false, false, false, false, false,
       true, kDimmed, 1.15f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each row keeps layer states, selection and edit scope from leaking into
    // the next one. Ids from an earlier row are void after this.
    doc = Document{};
    const std::uint32_t layer = *doc.layers.ensureLayer("L");
    doc.layers.setLayerFrozen(layer, c.frozen);
    doc.layers.setLayerLocked(layer, c.lockedLayer);
    EntityStyle style = componentStyle(layer);
    if (c.xrefFlag) style.flags |= kStyleXrefMember;
    const std::uint64_t id = line({-10, 0}, {10, 0}, style);
    const std::uint64_t instance = place({id});
    // This has to follow place, which sets the definition it marks.
    if (c.referenceDefinition) doc.blocks.setDefinitionXrefPath(definition, true, false, "x.dwg");
    if (c.selected) doc.setInstanceSelection({instance});
    // The peers live in the fixture and not in the document, so the new document does not reset
    // them.
    peers = {};
    if (c.outsideEdit) {
      // The edit root is a second instance of the same definition, so the painted instance lies
      // outside the edit. The only peer box starts at 1000, far from the line between -10 and 10,
      // so no peer exempts it from dimming.
      doc.editScopeRoot =
          doc.blocks.addInstance(definition, AffineFunction2D::translation({500, 0}), 0, 0, "");
      peers.definitionId = static_cast<std::int32_t>(definition);
      peers.boxes = {{1000, 1000, 1100, 1100}};
      peers.unionBox = peers.boxes.front();
    }
    const RecordingSurface surface = paint(id, instance);
    // The assertion stops the test before lines[0] is read from an empty list.
    ASSERT_EQ(surface.lines.size(), 1u);
    EXPECT_EQ(surface.lines[0].rgb, c.rgb) << std::hex << surface.lines[0].rgb;
    EXPECT_FLOAT_EQ(surface.lines[0].width, c.width);
  }
}

TEST_F(ComponentPainterTest, AnOffLayerOrOutOfScopeInstanceDrawsNothing) {
  const std::uint32_t off = *doc.layers.ensureLayer("OFF");
  doc.layers.setLayerOn(off, false);
  const std::uint64_t hidden = line({-10, 0}, {10, 0}, componentStyle(off));
  const std::uint64_t shown = line({-10, 5}, {10, 5});
  const std::uint64_t instance = place({hidden, shown});
  // Both lines belong to the same instance, so the sibling that does draw shows that the
  // component's own layer hides this one.
  EXPECT_EQ(paint(hidden, instance).drawCalls(), 0u);
  EXPECT_EQ(paint(shown, instance).lines.size(), 1u);
  // Isolating another instance leaves this one outside the working scope.
  doc.isolationActive = 1;
  // The list holds only the new instance. The painted one shares its definition but not its id,
  // and isolation goes by instance.
  doc.isolatedInstances = {doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "")};
  EXPECT_EQ(paint(shown, instance).drawCalls(), 0u);
}

// Content on layer "0" shows on the insert's layer, by-block colour in the insert's colour.
TEST_F(ComponentPainterTest, ContentTakesTheInsertsLayerAndColour) {
  const std::uint32_t red = *doc.layers.ensureLayer("RED");
  doc.layers.setLayerColor(red, 0xFF0000);
  const std::uint32_t off = *doc.layers.ensureLayer("OFF");
  doc.layers.setLayerOn(off, false);
  // The stored colour is ignored for this line: it stays on layer 0 with colour by layer, so the
  // insert's layer RED supplies 0xFF0000.
  EntityStyle layerZero = componentStyle();
  layerZero.flags |= kStyleColorByLayer;
  // With both flags set, by-block wins over by-layer: the line lies on RED and yet takes the
  // insert's green.
  EntityStyle byBlock = componentStyle(red);
  byBlock.flags |= kStyleColorByLayer | kStyleColorByBlock;
  const std::uint64_t zero = line({-10, 0}, {10, 0}, layerZero);
  const std::uint64_t inherits = line({-10, 5}, {10, 5}, byBlock);
  const std::uint64_t instance = place({zero, inherits});
  EntityStyle insert;
  insert.layerId = static_cast<std::int32_t>(red);
  insert.color = 0x00FF00;
  insert.flags = kStyleLinetypeByLayer;
  doc.blocks.findInstance(instance)->insertStyle = insert;

  RecordingSurface surface = paint(zero, instance);
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_EQ(surface.lines[0].rgb, 0xFF0000u);
  surface = paint(inherits, instance);
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_EQ(surface.lines[0].rgb, 0x00FF00u);

  // On an insert whose layer is off, the layer-0 content goes with it; the rest stays.
  insert.layerId = static_cast<std::int32_t>(off);
  // The instance holds its own copy of the style, so changing the local insert has no effect until
  // it is assigned again.
  doc.blocks.findInstance(instance)->insertStyle = insert;
  EXPECT_EQ(paint(zero, instance).drawCalls(), 0u);
  // This line is on RED, which is still on, so the insert's switched-off layer does not hide it.
  EXPECT_EQ(paint(inherits, instance).lines.size(), 1u);
}

TEST_F(ComponentPainterTest, TheCompositedBlockSceneKeepsOnlyWideAndFilledWorkOfReferences) {
  Vec2 p{0, 0};
  const std::vector<PolylineVertex> wide{{{-20, 0}, 0.0, 4.0, 4.0}, {{20, 0}, 0.0, 4.0, 4.0}};
  const std::vector<PolylineVertex> thin{{{-20, 5}}, {{20, 5}}};
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidShape;
  Vec2 t{0, -20};
  // The initialisers add the entities to the store while the table is built, so all ids exist
  // before place collects them as members.
  const struct {
    const char* name;
    std::uint64_t id;
    bool drawn;
  } cases[] = {
      {"line", line({-10, 0}, {10, 0}), false},
      {"thin polyline", doc.store.addPolyline(thin, false, componentStyle()), false},
      {"point", doc.store.addPoint(p, componentStyle()), false},
      {"wide polyline", doc.store.addPolyline(wide, false, componentStyle()), true},
      {"surface", doc.store.addSurface({{{0, 0}, {10, 0}, {10, 10}}}, componentStyle(), solid),
       true},
      {"text", doc.store.addText(t, "T", 5.0, 0.0, componentStyle(), "", 0, 0.0, 1.2), true},
  };
  std::vector<std::uint64_t> members;
  for (const auto& c : cases)
    members.push_back(c.id);
  const std::uint64_t instance = place(members);
  // The test concerns content of reference definitions, so the mark must be set before the first
  // paint; place has to run earlier because it sets the definition.
  doc.blocks.setDefinitionXrefPath(definition, true, false, "x.dwg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    texts.clear();
    const RecordingSurface composited = paint(c.id, instance, nullptr, true);
    // Texts go to the recorder and other work to the surface, so only the sum of both tells
    // whether anything was drawn.
    EXPECT_EQ(composited.drawCalls() + texts.size() > 0, c.drawn);
    texts.clear();
    const RecordingSurface alone = paint(c.id, instance, nullptr, false);
    // The same entity painted without the composited flag must draw, which proves that the flag
    // caused the omission above and not a broken entity.
    EXPECT_GT(alone.drawCalls() + texts.size(), 0u);
  }
}

// A solid fill in a block or an attached drawing fills its loops in the material's colour at its
// opacity, without an outline, and takes the steps the painter's strokes take.
TEST_F(ComponentPainterTest, SolidFillsTakeTheirMaterialsColourThroughTheStrokesSteps) {
  SurfaceMaterial material;
  material.kind = kMaterialSolidFill;
  material.color = kColour;
  material.opacity = 0.5;
  // Both loops run in the same direction, so a non-zero winding rule would fill the inner square
  // as well. Even-odd counts two crossings there and leaves it as a hole.
  const std::vector<std::vector<Vec2>> donut = {{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}},
                                                {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}};
  struct Case {
    const char* name;
    bool frozen, selected, reference;
    std::uint32_t rgb;
  };
  const Case cases[] = {
      {"plain", false, false, false, kColour},
      {"frozen layer: half bright", true, false, false, kHalved},
      {"selected block", false, true, false, 0xFF00FF},
      {"attached drawing: 70 %", false, false, true, kFaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc = Document{};
    const std::uint32_t layer = *doc.layers.ensureLayer("L");
    doc.layers.setLayerFrozen(layer, c.frozen);
    EntityStyle style = componentStyle(layer);
    // The entity's colour differs from the material's, so a fill painted in the wrong one of the
    // two fails the colour check.
    style.color = 0x123456;
    if (c.reference) style.flags = kStyleLinetypeByLayer;
    const std::uint64_t id = doc.store.addSurface(donut, style, material);
    // Selection is set between placing and painting, since it needs the instance id and has to be
    // in force when paint builds its probe. Reference rows skip the instance altogether.
    const auto painted = [&] {
      if (c.reference) return paintReference(doc, id);
      const std::uint64_t instance = place({id});
      if (c.selected) doc.setInstanceSelection({instance});
      return paint(id, instance);
    };
    const RecordingSurface surface = painted();
    ASSERT_EQ(surface.fills.size(), 1u);
    EXPECT_EQ(surface.fills[0].rgb, c.rgb) << std::hex << surface.fills[0].rgb;
    // The opacity holds in every row, including the selected one: the steps change the colour and
    // leave alpha alone.
    EXPECT_NEAR(surface.fills[0].alpha, 0.5, 1e-6);
    EXPECT_EQ(surface.fills[0].rule, platform::FillRule::EvenOdd);
    EXPECT_TRUE(surface.lines.empty());
  }
}

TEST_F(ComponentPainterTest, OneVertexPathIsACrossAndTwoVerticesOneSegment) {
  const std::vector<Vec2> one{{5, 5}};
  const std::vector<Vec2> two{{0, 0}, {20, 0}};
  const std::uint64_t single =
      doc.store.addPath(one, false, EntityKind::kPolyline, componentStyle());
  const std::uint64_t pair = doc.store.addPath(two, false, EntityKind::kPolyline, componentStyle());
  const std::uint64_t instance = place({single, pair});
  const RecordingSurface cross = paint(single, instance);
  ASSERT_EQ(cross.lines.size(), 2u);
  // The point (5, 5) sits at screen (105, 55); each bar is 8 px long.
  EXPECT_FLOAT_EQ(cross.lines[0].from.x, 101.0f);
  EXPECT_FLOAT_EQ(cross.lines[0].to.x, 109.0f);
  // The upright bar is centred on y = 55 and starts 4 px above it, at 51.
  EXPECT_FLOAT_EQ(cross.lines[1].from.y, 51.0f);
  EXPECT_EQ(paint(pair, instance).lines.size(), 1u);
}

TEST_F(ComponentPainterTest, StoredPatternSegmentsAreThinnedByTheInstanceOnScreen) {
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  for (int i = 0; i < 100000; ++i)
    hatch.segments.push_back({{0, 0}, {1, 0}});
  const std::uint64_t id =
      doc.store.addSurface({{{-1, -1}, {2, -1}, {2, 2}, {-1, 2}}}, componentStyle(), hatch);
  const std::uint64_t instance = place({id});
  // The loop has four corners, and its outline is drawn as four lines that are counted along with
  // the pattern.
  constexpr std::size_t kBoundary = 4;
  // An instance only 3 px across shows the outline and none of the 100000 segments. At 500 px it
  // shows 1000 of them, one in a hundred.
  EXPECT_EQ(paint(id, instance, nullptr, false, {0, 0, 3, 3}).lines.size(), kBoundary);
  EXPECT_EQ(paint(id, instance, nullptr, false, {0, 0, 500, 500}).lines.size(), kBoundary + 1000);
  doc.setInstanceSelection({instance});
  // Selection lifts the thinning: all segments are drawn although the bounds are again the small
  // ones.
  EXPECT_EQ(paint(id, instance, nullptr, false, {0, 0, 3, 3}).lines.size(), kBoundary + 100000);
}

TEST_F(ComponentPainterTest, GeneratedPatternsStopAtTheSelectedOrPlainCap) {
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  hatch.patternLines.push_back({0.0, {0, 0}, {0, 0.001}, {}});
  const std::uint64_t id =
      doc.store.addSurface({{{-90, -50}, {90, -50}, {90, 50}, {-90, 50}}}, componentStyle(), hatch);
  const std::uint64_t instance = place({id});
  constexpr std::size_t kBoundary = 4;
  EXPECT_EQ(paint(id, instance).lines.size(), kBoundary + kComponentHatchCap);
  // Emptying the renderer's hatch segments makes the second paint generate its pattern anew, so
  // its count cannot rest on what the unselected paint left there.
  renderer.hatchSegments.clear();
  doc.setInstanceSelection({instance});
  EXPECT_EQ(paint(id, instance).lines.size(), kBoundary + kSelectedComponentHatchCap);
}

TEST_F(ComponentPainterTest, AnOverrideTextReplacesTheDefinitionsText) {
  Vec2 at{0, 0};
  const std::uint64_t id =
      doc.store.addText(at, "DEFINITION", 10.0, 0.0, componentStyle(), "", 0, 0.0, 1.2);
  const std::uint64_t instance = place({id});
  const std::string replacement = "OVERRIDE";
  paint(id, instance, &replacement);
  // Painting again without an override brings back the stored text, so the replacement applies to
  // one paint and does not alter the entity.
  paint(id, instance);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "OVERRIDE");
  EXPECT_EQ(texts[1].text, "DEFINITION");
}

// A text inside a block or an attached drawing keeps its own width factor, oblique angle and
// line spacing, as the shared renderer draws it; a block instance stretched along the baseline
// widens it further, where an attached drawing's texts keep their own proportions.
TEST_F(ComponentPainterTest, TextsKeepTheirWidthFactorObliqueAngleAndLineSpacing) {
  const AffineFunction2D twiceAsWide{.m00 = 2.0};
  const struct {
    const char* name;
    bool reference;
    AffineFunction2D placement;
    double widthFactor;
  } cases[] = {
      {"block content", false, {}, 0.5},
      {"block content stretched twice along the baseline", false, twiceAsWide, 1.0},
      {"attached drawing", true, {}, 0.5},
      {"attached drawing stretched", true, twiceAsWide, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    texts.clear();
    // Both paint helpers read this member, so it is set for each row; otherwise the stretch of one
    // row would carry into the next.
    placement = c.placement;
    Document reference;
    // The text must be stored in the document its painter reads: the separate one for an attached
    // drawing, the fixture's for block content.
    Document& owner = c.reference ? reference : doc;
    EntityStyle style = componentStyle();
    if (c.reference) style.flags = kStyleLinetypeByLayer;
    Vec2 at{0, 0};
    const std::uint64_t id = owner.store.addText(at, "WI\nDE", 10.0, 0.0, style, "", 1, 0.0, 2.0);
    // Width factor and oblique angle come from the attached source record, while the line spacing
    // of 2.0 is the last argument of addText. For stretched block content the expected factor is
    // 0.5 * 2 = 1.0.
    owner.store.setCadSource(id, makeSpatialSource(nullptr, {{"Text.WidthFactor", 1, {0.5}},
                                                             {"Text.Oblique", 1, {0.25}}}));
    if (c.reference) {
      paintReference(reference, id);
    } else {
      paint(id, place({id}));
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_DOUBLE_EQ(texts[0].widthFactor, c.widthFactor);
    EXPECT_DOUBLE_EQ(texts[0].obliqueAngle, 0.25);
    EXPECT_DOUBLE_EQ(texts[0].lineSpacing, 2.0);
  }
}

TEST_F(ComponentPainterTest, ARayRecordRunsFromItsBaseAlongItsDirectionToTheViewsEdge) {
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  const std::uint64_t id = doc.store.addLine(a, b, componentStyle());
  // The source record turns the stored line into a ray, which the assertion confirms. As a plain
  // line it would be one pixel long.
  doc.store.setCadSource(id, test::rayPayload(0, 0, 1, 0).source(CadSourceKind::kRay));
  ASSERT_EQ(doc.store.findLine(id)->isRay, 1);
  const std::uint64_t instance = place({id});
  const RecordingSurface surface = paint(id, instance);
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_FLOAT_EQ(surface.lines[0].from.x, 100.0f);
  // The base sits at the canvas centre, x = 100, and the ray runs right to the edge at x = 200
  // with y staying at 60. The end is computed by clipping, hence the tolerance.
  EXPECT_NEAR(surface.lines[0].to.x, 200.0f, 1e-3);
  EXPECT_FLOAT_EQ(surface.lines[0].to.y, 60.0f);
}

TEST_F(ComponentPainterTest, ReferenceEntitiesAreFadedOrOrangeAndNeverOnFrozenLayers) {
  Document reference;
  // These layer ids belong to the reference's own layer table and mean nothing in the fixture's
  // document.
  const std::uint32_t frozen = *reference.layers.ensureLayer("FROZEN");
  reference.layers.setLayerFrozen(frozen, true);
  const std::uint32_t locked = *reference.layers.ensureLayer("LOCKED");
  reference.layers.setLayerLocked(locked, true);
  EntityStyle plain = componentStyle();
  plain.flags = kStyleLinetypeByLayer;
  EntityStyle notEditable = plain;
  notEditable.flags |= kStyleNotEditable;
  Vec2 a{-10, 0}, b{10, 0};
  const struct {
    const char* name;
    EntityStyle style;
    std::uint32_t layer;
    // An empty value means that nothing may be drawn. A frozen layer hides an entity of an
    // attached drawing entirely, whereas a block component on one is still drawn at half
    // brightness.
    std::optional<std::uint32_t> rgb;
  } cases[] = {
      {"plain: 70 %", plain, 0, kFaded},
      {"frozen layer: not drawn", plain, frozen, std::nullopt},
      {"locked layer: orange, unfaded", plain, locked, 0xFF8A00},
      {"not editable: orange, unfaded", notEditable, 0, 0xFF8A00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityStyle style = c.style;
    style.layerId = static_cast<std::int32_t>(c.layer);
    const RecordingSurface surface =
        paintReference(reference, reference.store.addLine(a, b, style));
    if (!c.rgb) {
      EXPECT_EQ(surface.drawCalls(), 0u);
      continue;
    }
    ASSERT_EQ(surface.lines.size(), 1u);
    EXPECT_EQ(surface.lines[0].rgb, *c.rgb);
    // The stroke is a little thinner than the 1.15 of an unselected block component, and the
    // orange rows keep that width too.
    EXPECT_FLOAT_EQ(surface.lines[0].width, 1.05f);
  }
}

// A point of an attached drawing is drawn as that drawing's point display says.
TEST_F(ComponentPainterTest, ReferencePointsFollowTheirDrawingAndDotsAreFixed) {
  Document reference;
  EntityStyle style = componentStyle();
  style.flags = 0;
  Vec2 p{0, 0};
  const RecordingSurface dot = paintReference(reference, reference.store.addPoint(p, style));
  EXPECT_TRUE(dot.lines.empty());
  // With the default point display the point is a single filled rectangle and no strokes.
  EXPECT_EQ(dot.rects.size(), 1u);
  // The display setting belongs to the reference document and not to the point. A size of 3.5
  // reaches that far to each side of the centre, so the horizontal bar measures 7.
  reference.pointDisplay = {kPointMarkPlus, 3.5};
  const RecordingSurface point = paintReference(reference, reference.store.addPoint(p, style));
  ASSERT_EQ(point.lines.size(), 2u);
  EXPECT_FLOAT_EQ(point.lines[0].to.x - point.lines[0].from.x, 7.0f);
  // A one-vertex path of an attached drawing draws its centre line, that is nothing.
  const std::vector<Vec2> one{{5, 5}};
  EXPECT_EQ(
      paintReference(reference, reference.store.addPath(one, false, EntityKind::kPolyline, style))
          .drawCalls(),
      0u);
  style.linetypeCode = 0;
  // The line takes its linetype from layer 0, so the layer has to be set to DOT and the by-layer
  // flag restored before painting.
  reference.layers.setLayerLinetype(0, "DOT");
  style.flags = kStyleLinetypeByLayer;
  Vec2 a{-40, 0}, b{40, 0};
  const RecordingSurface dots = paintReference(reference, reference.store.addLine(a, b, style));
  ASSERT_FALSE(dots.dots.empty());
  // The dots of the linetype are recorded as ellipses and not as short strokes, with a radius of
  // 1.35 px.
  EXPECT_FLOAT_EQ(dots.dots[0].ellipse.radiusX, 1.35f);
}

}  // namespace
}  // namespace kv::ui
