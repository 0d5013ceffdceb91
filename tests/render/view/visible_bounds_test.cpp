// The visible bounds of small drawings built in code: layer rules by step, block nesting,
// reference placements, plot measuring by SHX strokes and imported DWG content.
#include "render/view/visible_bounds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/blocks/block_tree.h"
#include "core/text/text_block_lines.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "render/view/internal/visible_bounds_detail.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/text/shx/fresh_shx_lookup.h"
#include "tests/text/shx/shx_test_files.h"
#include "text/shx/font_lookup.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The defaults describe an ordinary layer, on, thawed and plottable, so a case spells out only a
// layer that departs from that.
struct LayerState {
  bool on = true;
  bool frozen = false;
  bool plottable = true;
};

// Drawings of a few lines, blocks and references, and the registry and sources they share. The
// SHX font "wide.shx" (glyph A: one stroke 1.5 cap heights long) lies beside the drawing this
// thread measures, and the process-wide SHX lookup state starts empty.
class VisibleBounds : public ::testing::Test {
 protected:
  VisibleBounds()
      : dataHome_("XDG_DATA_HOME", dir_.path().c_str()),
        shxRoot_("KALVENOR_SHX_CACHE_ROOT", (dir_ / "cache").c_str()),
        scanRoot_("KALVENOR_SHX_SCAN_ROOT", (dir_ / "global").c_str()),
        savedFontFolder_(shx::exchangeThreadFontFolder(dir_ / "drawing" / "a.dwg")) {
    // The scan root named above exists but holds no font; the fixture's one font goes beside the
    // drawing instead.
    fs::create_directories(dir_ / "global");
    // 15 over 10 gives the stroke of 1.5 cap heights, so "AAA" at text height 1 draws 3 * 1.5 =
    // 4.5 units.
    shx::test::writeBytes(dir_ / "drawing" / "wide.shx", shx::test::lineFont({'A'}, 10, 2, 15));
  }
  // The font folder belongs to the thread and would otherwise carry over into the next test. This
  // body runs before the members are destroyed, so the old folder is back before the temporary
  // directory goes.
  ~VisibleBounds() override { shx::restoreThreadFontFolder(savedFontFolder_); }

  static std::uint32_t layer(Document& doc, const std::string& name, LayerState state) {
    const std::uint32_t id = *doc.layers.ensureLayer(name);
    doc.layers.setLayerOn(id, state.on);
    doc.layers.setLayerFrozen(id, state.frozen);
    doc.layers.setLayerPlottable(id, state.plottable);
    return id;
  }
  // Members of a block definition pass component = true. They sit in the same store as top-level
  // lines, and the flag keeps them from counting there as well, under the looser top-level layer
  // rules. The layer id is not checked, so a case can name a layer that does not exist, such as
  // 77.
  static std::uint64_t line(Document& doc, Vec2 a, Vec2 b, std::uint32_t layerId = 0,
                            bool component = false) {
    EntityStyle style = doc.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(layerId);
    if (component) style.flags |= kStyleNotShownAlone;
    return doc.store.addLine(a, b, style);
  }
  // The text starts at the origin with height 1, so its stored box is the character count times
  // kTextCharacterWidth wide and 1 high. The slant holds a width factor and a lean in radians.
  static std::uint64_t text(Document& doc, const std::string& value, TextSlant slant = {},
                            bool component = false) {
    Vec2 at{0, 0};
    EntityStyle style = doc.defaultEntityStyle();
    if (component) style.flags |= kStyleNotShownAlone;
    return doc.store.addText(at, value, 1.0, 0.0, style, "wide.shx", 0, 0.0, 1.2, slant);
  }
  // A definition of a line from the origin to (1, 1) and the attribute TAG (its definition text
  // "T"), placed once at the origin with the value, marked invisible or not.
  static void attributed(Document& doc, const std::string& value, bool invisible) {
    // The order of the members matters: the line becomes component 0 and the text component 1,
    // which is the one tagged below.
    const std::uint32_t definition = doc.blocks.createDefinitionWithMembers(
        "A", {line(doc, {0, 0}, {1, 1}, 0, true), text(doc, "T", {}, true)});
    doc.blocks.findDefinition(definition)->components[1].attributeTag = "TAG";
    const std::uint64_t instance = doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
    BlockAttributeValue attribute{"TAG", value, 0, {}};
    // A visible "ROOM 12" widens the box to 7 characters, while an invisible one leaves only the
    // line's box from (0, 0) to (1, 1).
    attribute.invisible = invisible ? 1 : 0;
    doc.blocks.findInstance(instance)->attributeValues = {attribute};
  }
  // Adds an ordinary line first and then turns its record into a ray, whose b holds the direction
  // and not an end point.
  static std::uint64_t ray(Document& doc, Vec2 base, Vec2 direction) {
    const std::uint64_t id = line(doc, base, base + direction);
    LineRecord& record = doc.store.lines[doc.store.entityIndex.at(id).index];
    record.isRay = 1;
    record.b = direction;
    // The record was edited directly, so the store has to be told. The line first added from (3,
    // 4) spans x 3 to 4, whereas the ray case expects a box of the base point alone.
    doc.store.noteEntityChanged(id);
    return id;
  }
  // A definition of one component line, placed once at the origin; the instance id.
  static std::uint64_t blockOf(Document& doc, Vec2 a, Vec2 b, std::uint32_t layerId = 0) {
    // The layer goes to the member line, so the cases test the layer of the leaf inside the block.
    // Repeated calls reuse the name "B"; each instance is tied to its definition by the returned
    // id.
    const std::uint32_t definition =
        doc.blocks.createDefinitionWithMembers("B", {line(doc, a, b, layerId, true)});
    return doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  }

  // Creates the registry on first use and attaches it to the host. Later calls within a case
  // return the same registry, so sources and placements build up in one graph.
  XrefRegistry& registryOf(Document& host) {
    if (!registry_) registry_ = std::make_shared<XrefRegistry>();
    host.xrefRegistry = registry_;
    host.xrefRegistryWeak = registry_;
    return *registry_;
  }
  // A loaded source whose only content is the line.
  std::uint64_t source(Document& host, Vec2 a, Vec2 b) {
    auto doc = std::make_shared<Document>();
    line(*doc, a, b);
    // Stored before the path is built, so the size gives each source of a case its own number: s1,
    // s2 and so on. The list also keeps the document alive for the whole case.
    sources_.push_back(doc);
    return registryOf(host).registerLoadedSource(
        "/nonexistent/s" + std::to_string(sources_.size()) + ".dwg", doc, 1);
  }
  // Registers a placement and returns the registry's own entry, so a case can still set a clip,
  // array steps or another source on it. Parent 0 is the host drawing. The cases make such edits
  // before they register another placement.
  XrefPlacement& place(Document& host, std::uint64_t parent, std::uint64_t sourceId, Vec2 at,
                       std::uint32_t layerId = 0) {
    XrefPlacement placement;
    placement.parentSource = parent;
    placement.source = sourceId;
    placement.transform = AffineFunction2D::translation(at);
    placement.layerId = layerId;
    // The counter gives each placement a new key, even when two share parent, source and position.
    placement.key = std::to_string(++keys_);
    const std::uint64_t id = registryOf(host).registerPlacement(placement);
    // Registration yields only an id and the list is read-only, hence the search by id and the
    // cast.
    for (const XrefPlacement& held : registry_->placements()) {
      if (held.id == id) return const_cast<XrefPlacement&>(held);
    }
    ADD_FAILURE() << "placement refused";
    return const_cast<XrefPlacement&>(registry_->placements().front());
  }

  // The order of these members matters. The directory must exist before the variables and the font
  // folder take paths from it, and destruction in reverse order resets the variables before the
  // directory goes.
  shx::test::FreshShxLookup freshShx_;
  test::TempDir dir_;
  test::ScopedVariable dataHome_;
  test::ScopedVariable shxRoot_;
  test::ScopedVariable scanRoot_;
  fs::path savedFontFolder_;
  std::shared_ptr<XrefRegistry> registry_;
  std::vector<std::shared_ptr<Document>> sources_;
  int keys_ = 0;
};

TEST_F(VisibleBounds, SmallDrawings) {
  struct Case {
    const char* name;
    std::function<void(Document&)> build;
    // No value means that nothing in the drawing counts, which differs from a box of zero size
    // such as the ray's.
    std::optional<Aabb2> expected;
    bool fullExtents = false;
    bool forPlot = false;
  };
  // Builders that call place or source capture the fixture, since those use its registry; the
  // others need only its static helpers.
  const Case cases[] = {
      {"empty drawing", [](Document&) {}, std::nullopt},
      {"a ray measures as its base point",
       [](Document& d) {
         ray(d, {3, 4}, {1, 0});
       },
       Aabb2{3, 4, 3, 4}},
      // Top level skips missing and off layers only; block leaves also skip frozen ones; a
      // reference placement on a missing layer counts.
      {"layer rules by step",
       [&](Document& d) {
         const std::uint32_t frozen = layer(d, "Frozen", {true, true, true});
         const std::uint32_t off = layer(d, "Off", {false, false, true});
         // The lines, blocks and placement that must be skipped all reach outside the expected
         // box, so counting one by mistake would widen it.
         line(d, {0, 0}, {1, 1}, frozen);
         line(d, {-50, 0}, {-40, 1}, off);
         line(d, {-60, 0}, {-55, 1}, 77);
         blockOf(d, {10, 10}, {11, 11}, frozen);
         blockOf(d, {0, 0}, {2, 2}, 0);
         blockOf(d, {-70, 0}, {-65, 1}, 77);
         // The unit line of the source lands at (5, 5) to (6, 6) and sets the upper corner of the
         // expected box.
         place(d, 0, source(d, {0, 0}, {1, 1}), {5, 5}, 99);
         place(d, 0, source(d, {0, 0}, {1, 1}), {-90, 0}, off);
       },
       Aabb2{0, 0, 6, 6}},
      {"a block that inserts itself is measured once",
       [](Document& d) {
         const std::uint32_t self =
             d.blocks.createDefinitionWithMembers("Self", {line(d, {0, 0}, {1, 1}, 0, true)});
         // The definition contains itself, so the unchecked insert is used. A second round would
         // add a line shifted by 5 and push the right edge to 6.
         d.blocks.addNestedInsertUnchecked(self, self, AffineFunction2D::translation({5, 0}), "");
         d.blocks.addInstance(self, AffineFunction2D{}, 0, 0, {});
       },
       Aabb2{0, 0, 1, 1}},
      {"of a 66-level chain 65 levels count",
       [](Document& d) {
         // Level n draws a vertical line at x = n, so the right edge tells how deep the walk went:
         // 64 means levels 0 to 64, and the last one, at 65, is left out.
         std::vector<std::uint32_t> chain;
         for (int level = 0; level < 66; ++level) {
           chain.push_back(d.blocks.createDefinitionWithMembers(
               "L" + std::to_string(level),
               {line(d, {level * 1.0, 0}, {level * 1.0, 1}, 0, true)}));
         }
         // Identity transforms keep each line at the x of its level. 66 definitions need 65
         // inserts, and only the outermost is placed.
         for (int level = 0; level + 1 < 66; ++level) {
           d.blocks.addNestedInsert(chain[level], chain[level + 1], AffineFunction2D{}, "");
         }
         d.blocks.addInstance(chain.front(), AffineFunction2D{}, 0, 0, {});
       },
       Aabb2{0, 0, 64, 1}},
      {"an instance's clip does not narrow its box",
       [](Document& d) {
         const std::uint64_t instance = blockOf(d, {0, 0}, {10, 10});
         const Vec2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
         d.blocks.setInstanceClip(instance, true, false, square);
       },
       Aabb2{0, 0, 10, 10}},
      {"a placement's boundary clip narrows, an inverted one does not",
       [&](Document& d) {
         // The first placement shrinks to 2 to 4 on both axes and supplies the left edge. The
         // second, shifted by 100 and inverted, keeps its full 10 by 10 box and supplies the other
         // three edges.
         XclipBoundary clip;
         clip.state = kXclipEnabled;
         clip.polygon = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
         clip.bounds = {2, 2, 4, 4};
         place(d, 0, source(d, {0, 0}, {10, 10}), {0, 0}).clip = clip;
         clip.inverted = 1;
         place(d, 0, source(d, {0, 0}, {10, 10}), {100, 0}).clip = clip;
       },
       Aabb2{2, 0, 110, 10}},
      {"a 3 x 2 array placement widens by its steps",
       [&](Document& d) {
         // The last column lies 2 * 10 to the right and the last row 1 * 20 up; the unit line
         // added to each gives 21.
         XrefPlacement& array = place(d, 0, source(d, {0, 0}, {1, 1}), {0, 0});
         array.columnCount = 3;
         array.rowCount = 2;
         array.columnSpacing = {10, 0};
         array.rowSpacing = {0, 20};
       },
       Aabb2{0, 0, 21, 21}},
      {"a reference back to the host adds nothing for that level",
       [&](Document& d) {
         line(d, {0, 0}, {1, 1});
         // The host is a source of the graph itself; the edge back is made by hand, as the
         // registry refuses to close a cycle.
         auto host = std::shared_ptr<Document>(&d, [](Document*) {});
         // Registering the host gives it a source id, which serves below both as the parent of the
         // child and as the target of the edge back.
         const std::uint64_t hostId =
             registryOf(d).registerLoadedSource("/nonexistent/host.dwg", host, 1);
         const std::uint64_t child = source(d, {0, 0}, {2, 2});
         place(d, hostId, child, {10, 0});
         const std::uint64_t other = source(d, {0, 0}, {3, 3});
         // Registered with a harmless source first, then redirected to the host. Following the
         // edge would repeat the host's line at (110, 100), far outside the expected box.
         place(d, child, other, {100, 100}).source = hostId;
       },
       Aabb2{0, 0, 12, 2}},
      {"an unloaded source adds nothing",
       [&](Document& d) {
         line(d, {0, 0}, {1, 1});
         place(d, 0,
               registryOf(d).registerSourceState("/nonexistent/gone.dwg", kXrefSourceNotLoaded),
               {50, 50});
       },
       Aabb2{0, 0, 1, 1}},
      // "AAA" at height 1 draws 4.5 units of strokes; the stored box guesses a character's width.
      {"for plotting text counts by its strokes and unplotted layers drop out",
       [](Document& d) {
         text(d, "AAA");
         // The layer is on and thawed, so only its plottable state can remove the line and the
         // block leaf.
         const std::uint32_t noPlot = layer(d, "NoPlot", {true, false, false});
         line(d, {-100, -100}, {-90, -90}, noPlot);
         blockOf(d, {100, 100}, {110, 110}, noPlot);
       },
       Aabb2{0, 0, 4.5, 1}, false, true},
      {"the same text unplotted counts by its stored box", [](Document& d) { text(d, "AAA"); },
       Aabb2{0, 0, 3 * kTextCharacterWidth, 1}},
      {"a text three times as wide counts three times the width",
       [](Document& d) {
         text(d, "AAA", {3.0, 0.0});
       },
       Aabb2{0, 0, 9 * kTextCharacterWidth, 1}},
      {"a text leaning 45 degrees reaches its height further",
       [](Document& d) {
         text(d, "AAA", {1.0, std::numbers::pi / 4});
       },
       Aabb2{0, 0, 3 * kTextCharacterWidth + 1, 1}},
      {"an attribute counts by the value its instance shows",
       [](Document& d) { attributed(d, "ROOM 12", false); },
       Aabb2{0, 0, 7 * kTextCharacterWidth, 1}},
      {"an attribute value marked invisible counts for nothing",
       [](Document& d) { attributed(d, "ROOM 12", true); }, Aabb2{0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, registryOf would attach the previous case's registry, with its placements, to
    // the new drawing.
    registry_.reset();
    sources_.clear();
    Document document;
    c.build(document);
    const std::optional<Aabb2> bounds = visibleBoundsWithXrefs(document, c.fullExtents, c.forPlot);
    // Stops the test on a mismatch, because the comparisons below read both values.
    ASSERT_EQ(bounds.has_value(), c.expected.has_value());
    if (!bounds) continue;
    EXPECT_NEAR(bounds->minX, c.expected->minX, 1e-9);
    EXPECT_NEAR(bounds->minY, c.expected->minY, 1e-9);
    EXPECT_NEAR(bounds->maxX, c.expected->maxX, 1e-9);
    EXPECT_NEAR(bounds->maxY, c.expected->maxY, 1e-9);
  }
}

// Without fullExtents a DWG-only drawing fits its dense box, so a far stray does not widen it;
// zoom extents asks for the whole box, which holds the stray.
TEST_F(VisibleBounds, DwgContentFitsTheDenseBoxUnlessFullExtentsAreAsked) {
  DwgStagingDocument staging = test::stagingDocument();
  // The lines stand at x = 0 to 9.95, each 10 high, so the stray is one entity in 201, a million
  // units away.
  for (int i = 0; i < 200; ++i)
    staging.entities.push_back(test::stagedLine({i * 0.05, 0}, {i * 0.05, 10}));
  staging.entities.push_back(test::stagedLine({1e6, 1e6}, {1e6 + 1, 1e6 + 1}));
  Document document;
  document.semanticStore = DwgSemanticStore::create(std::move(staging), {0}, nullptr, {});
  ASSERT_NE(document.semanticStore, nullptr);
  // The expected boxes come from the store itself, so this test checks which box is chosen and not
  // how it is computed.
  const Aabb2 dense = document.semanticStore->denseBounds(0.985);
  ASSERT_TRUE(dense.isValid());
  // If the dense box held the stray, the comparisons below could not tell the two choices apart.
  ASSERT_LT(dense.maxX, 1e5);

  EXPECT_EQ(visibleBoundsWithXrefs(document, false, false), std::optional<Aabb2>(dense));
  EXPECT_EQ(visibleBoundsWithXrefs(document, true, false),
            std::optional<Aabb2>(document.semanticStore->worldBounds()));
  // The default form has to agree with the call that asks for full extents.
  EXPECT_EQ(visibleBoundsWithXrefsDefault(document),
            std::optional<Aabb2>(document.semanticStore->worldBounds()));
  EXPECT_GE(document.semanticStore->worldBounds().maxX, 1e6 + 1);
  // Plotting visits every leaf, the stray included.
  const std::optional<Aabb2> plotted = visibleBoundsWithXrefs(document, false, true);
  ASSERT_TRUE(plotted.has_value());
  EXPECT_GE(plotted->maxX, 1e6 + 1);
  EXPECT_EQ(plotted->minX, 0.0);
}

TEST(ClipToPlacement, NarrowsOnlyToAnActiveKeepInsideBoundary) {
  XrefPlacement placement;
  const Aabb2 box{0, 0, 10, 10};
  // A placement without a clip returns the box unchanged.
  EXPECT_EQ(viewfit_detail::clipToPlacement(placement, box), box);
  placement.clip.state = kXclipEnabled;
  placement.clip.polygon = {{20, 20}, {30, 20}, {30, 30}};
  placement.clip.bounds = {20, 20, 30, 30};
  // The boundary starts at 20 and the box ends at 10, so nothing is left and the result is an
  // invalid box, not the original one.
  EXPECT_FALSE(viewfit_detail::clipToPlacement(placement, box).isValid());
  // Two points enclose no area, so the boundary is ignored although its state is still enabled and
  // its bounds are still set.
  placement.clip.polygon.pop_back();
  EXPECT_EQ(viewfit_detail::clipToPlacement(placement, box), box);
  // An empty box stays empty even where the boundary is ignored.
  EXPECT_FALSE(viewfit_detail::clipToPlacement(placement, Aabb2::empty()).isValid());
}

}  // namespace
}  // namespace kv
