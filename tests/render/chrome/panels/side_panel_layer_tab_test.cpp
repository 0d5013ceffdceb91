// The Layer tab: the current layer's rows, the layer list with its marks and name editor, and
// the colour picker, read from the trace and from pixels in both light and dark themes.
#include <cmath>

#include "app/shell/layout/side_panel_geometry.h"
#include "tests/render/chrome/panels/side_panel_fixture.h"
#include "tests/render/chrome/theme_scope.h"

namespace kv::ui::testing {
namespace {

// Fills a document's layer table, paints tab 2 and reads the result back from the draw trace, plus
// a few pixels where blending matters. The row helpers turn a list index into a position, since
// rows start 200 below the panel top and repeat every 32, and give null when nothing was drawn
// there. Layers, rename state, the picker flag and the panel rectangle are read at paint time, so
// a test sets them first and paints again after a change. The picker tests reuse this setup but
// look only at records that follow the picker's title.
class LayerTabTest : public SidePanelTest {
 protected:
  // The result is dereferenced without a check, so the name has to be one that the layer table
  // accepts.
  std::uint32_t addLayer(const char* name) { return *document.layers.ensureLayer(name); }
  // The row fill of list row i.
  const DrawRecord* rowFill(std::size_t i) const {
    // Row 2, for example, is looked up at 90 + 200 + 64 = 354.
    const auto fills = atTop(DrawKind::FillRoundedRect, kT + 200.0f + 32.0f * i);
    // The top alone does not identify a row background; its left edge at 1216, 8 outside the text
    // column, does.
    for (const DrawRecord* fill : fills)
      if (std::fabs(fill->rect.left - (kL - 8.0f)) < 0.01f) return fill;
    return nullptr;
  }
  // The icon records centred on the row's line at x.
  const DrawRecord* iconAt(std::size_t row, float x) const {
    // 15 is half of a row's height of 30, so row 0 is centred on 305 and row 1 on 337.
    const float c = kT + 200.0f + 32.0f * row + 15.0f;
    for (const DrawRecord* icon : trace.ofKind(DrawKind::Icon)) {
      // Comparing centres keeps the lookup independent of the icon's size, which
      // MarksFollowTheLayerFlags checks separately.
      const platform::CanvasPoint p = centreOf(icon->rect);
      if (std::fabs(p.x - x) < 0.01f && std::fabs(p.y - c) < 0.01f) return icon;
    }
    return nullptr;
  }
};

TEST_F(LayerTabTest, StatusRowsShowTheCurrentLayer) {
  const std::uint32_t walls = addLayer("WALLS");
  ASSERT_TRUE(document.layers.setLayerColor(walls, 0x12AB34));
  ASSERT_TRUE(document.layers.setCurrentLayer(walls));
  paintPanel(2);
  EXPECT_EQ(valueOf("Current"), "WALLS");
  EXPECT_EQ(valueOf("Linetype"), "Continuous");
  const DrawRecord* color = trace.findText("#12AB34");
  ASSERT_NE(color, nullptr);
  // The left edge is 24 + 64 + 25 = 113 from L; the last 25 make room for the colour dot, so a row
  // without a dot would start its text further left.
  expectRect(color->rect, kL + 113.0f, kT + 84.0f, kR - 5.0f, kT + 114.0f);
  const DrawRecord* header = trace.findText("Layer Manager");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->format, TraceFormat::SmallBold);
  expectRect(header->rect, kL, kT + 172.0f, kR, kT + 196.0f);
}

// A new document already holds layer "0", so adding A and B gives three rows and the current layer
// B stands at index 2.
TEST_F(LayerTabTest, TheCurrentRowIsHighlightedWhereverItStands) {
  addLayer("A");
  ASSERT_TRUE(document.layers.setCurrentLayer(addLayer("B")));
  paintPanel(2);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DrawRecord* fill = rowFill(i);
    ASSERT_NE(fill, nullptr);
    expectRect(fill->rect, kL - 8.0f, kT + 200.0f + 32.0f * i, kR + 8.0f, kT + 230.0f + 32.0f * i);
    if (i == 2) {
      EXPECT_EQ(rgbOf(fill->color), kAccentSoft);
    } else {
      // Other rows are translucent white, so what the user sees depends on the card beneath.
      // RowBackgroundsBlendWithTheCardInBothThemes checks that mix in pixels.
      EXPECT_EQ(rgbOf(fill->color), 0xFFFFFFu);
      EXPECT_FLOAT_EQ(fill->color.alpha, 0.28f);
    }
  }
  EXPECT_TRUE(sameColor(trace.findText("B")->color, textColor()));
  EXPECT_TRUE(sameColor(trace.findText("A")->color, textMutedColor()));
}

TEST_F(LayerTabTest, RowsStopWhereThePanelEnds) {
  for (int i = 0; i < 40; ++i)
    addLayer(("L" + std::to_string(i)).c_str());
  paintPanel(2);
  // (804 - 8 - 290) / 32 rows fit: 15.
  EXPECT_NE(rowFill(14), nullptr);
  // Row 15 would start at 290 + 15 * 32 = 770 and end at 800, past the limit of 804 - 8 = 796.
  EXPECT_EQ(rowFill(15), nullptr);
  // Layer "0" takes row 0, so L13 is in row 14, the last one shown, and L14 is the first left out.
  EXPECT_EQ(trace.findText("L14"), nullptr);
  EXPECT_NE(trace.findText("L13"), nullptr);

  // The limit becomes 329.9 - 8 = 321.9. The first row's fill would end at 320, but a row needs
  // its full pitch of 32, up to 322, so none is listed while the header stays.
  layout.sidePanel.bottom = kT + 239.9f;  // B - 8 < T + 232
  paintPanel(2);
  EXPECT_NE(trace.findText("Layer Manager"), nullptr);
  EXPECT_EQ(rowFill(0), nullptr);
}

TEST_F(LayerTabTest, TheEditorOpensOnlyForTheLayerBeingRenamed) {
  const std::uint32_t doors = addLayer("DOORS");
  renameText = "DOORS-NEW";
  paintPanel(2);  // renamingLayerId 0: no editor, even for layer "0" (id 0)
  EXPECT_EQ(trace.findText("DOORS-NEW"), nullptr);
  // The editor's box is recognised by its stroke of 1.4, so no other rounded outline on this tab
  // may use that width.
  for (const DrawRecord* outline : trace.ofKind(DrawKind::StrokeRoundedRect))
    EXPECT_NE(outline->stroke, 1.4f);

  renamingLayerId = doors;
  paintPanel(2);
  // DOORS follows layer "0", so it is row 1, at 200 + 32 = 232. The editor's box is inset by 1.2
  // at the top and bottom of the 30 high row.
  const float y = kT + 232.0f;
  const auto boxes = atTop(DrawKind::StrokeRoundedRect, y + 1.2f);
  ASSERT_EQ(boxes.size(), 1u);
  expectRect(boxes[0]->rect, kL + 92.0f, y + 1.2f, kR - 32.0f, y + 28.8f);
  EXPECT_FLOAT_EQ(boxes[0]->stroke, 1.4f);
  const DrawRecord* text = trace.findText("DOORS-NEW");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(sameColor(text->color, accentColor()));
  // The editor replaces the name. This works because findText compares whole texts: "DOORS-NEW"
  // does not count as "DOORS".
  EXPECT_EQ(trace.findText("DOORS"), nullptr);
}

TEST_F(LayerTabTest, MarksFollowTheLayerFlags) {
  const std::uint32_t frozen = addLayer("FROZEN");
  ASSERT_TRUE(document.layers.setLayerFrozen(frozen, true));
  ASSERT_TRUE(document.layers.setLayerLocked(frozen, true));
  ASSERT_TRUE(document.layers.setLayerPlottable(frozen, false));
  paintPanel(2);

  // Row 0 is the untouched layer "0" and row 1 has all three flags changed, so each column is
  // checked in both states. The last column keeps icon 31 in both and differs in stroke, with the
  // slash checked below.
  const struct {
    std::size_t row;
    float x;
    std::uint32_t icon;
    platform::CanvasColor color;
    float stroke;
  } marks[] = {
      {0, kL + 32.0f, 27, textMutedColor(), 1.15f}, {1, kL + 32.0f, 26, accentColor(), 1.45f},
      {0, kL + 56.0f, 29, textMutedColor(), 1.15f}, {1, kL + 56.0f, 28, highlightColor(), 1.45f},
      {0, kR - 12.0f, 31, textMutedColor(), 1.25f}, {1, kR - 12.0f, 31, textMutedColor(), 1.0f}};
  for (const auto& m : marks) {
    SCOPED_TRACE(m.icon);
    const DrawRecord* icon = iconAt(m.row, m.x);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon, m.icon);
    EXPECT_TRUE(sameColor(icon->color, m.color));
    EXPECT_FLOAT_EQ(icon->stroke, m.stroke);
    // The recorded rectangle is 18.75 wide, and 0.8 of that is the expected 15.
    EXPECT_NEAR(icon->rect.width() * 0.8f, 15.0f, 1e-4f);
  }
  // Only the layer that does not plot is struck through.
  const float c = kT + 247.0f;
  int slashes = 0;
  for (const DrawRecord* line : trace.ofKind(DrawKind::Line)) {
    // Slashes are told from the tab's other lines by their left end, 6 left of the icon's centre
    // at R - 12.
    if (std::fabs(line->rect.left - (kR - 18.0f)) < 0.01f) {
      ++slashes;
      expectRect(line->rect, kR - 18.0f, c - 6.0f, kR - 6.0f, c + 6.0f);
    }
  }
  EXPECT_EQ(slashes, 1);
}

TEST_F(LayerTabTest, RowBackgroundsBlendWithTheCardInBothThemes) {
  addLayer("SECOND");
  const struct {
    UiTheme theme;
    std::uint32_t expected;
  } cases[] = {{UiTheme::Light, 0xFCFAF7}, {UiTheme::Dark, 0x626262}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.theme));
    ThemeScope theme(c.theme);
    paintPanel(2);
    // Row 1 spans 322 to 352, so this point lies just inside its top and left of the plot icon.
    // The tolerance of 2 per comparison allows for rounding in the blend.
    EXPECT_TRUE(near(pixel(1446, 324), c.expected, 2)) << std::hex << pixel(1446, 324);
  }
  // The theme scope has ended, so the light theme applies again. Row 0 is the current layer and
  // its fill hides the card, hence an exact colour.
  paintPanel(2);
  EXPECT_EQ(pixel(1446, 292), kAccentSoft);
}

class ColorPickerTest : public LayerTabTest {
 protected:
  void paintPicker(std::uint32_t color) {
    // Layer 0 is the current layer of a new document, and the picker shows the current layer's
    // colour; the assertion below confirms both. If it fails, it returns from this helper only,
    // and the calling test goes on without a paint.
    document.layers.setLayerColor(0, color);
    ASSERT_EQ(document.layers.currentLayer().color, color);
    pickerOpen = true;
    paintPanel(2);
  }
  // The records after the picker's card.
  std::vector<const DrawRecord*> pickerRecords(DrawKind kind) const {
    std::vector<const DrawRecord*> found;
    bool inside = false;
    for (const DrawRecord& record : trace.records) {
      // The title is the marker: records painted before it, such as the layer rows, are dropped,
      // so counts and indexes refer to the picker alone.
      if (record.kind == DrawKind::Text && record.text == "Layer Color") inside = true;
      if (inside && record.kind == kind) found.push_back(&record);
    }
    return found;
  }
  // Valid only for the default panel rectangle. A test that changes layout.sidePanel has to
  // compute its own geometry.
  LayerColorPickerGeometry g = layerColorPickerGeometry({1208.0f, 90.0f, 1488.0f, 804.0f});
};

TEST_F(ColorPickerTest, PureRedPutsTheHueMarkerOnTheXAxis) {
  paintPicker(0xFF0000);
  EXPECT_FLOAT_EQ(g.card.left, 1288.0f);
  EXPECT_FLOAT_EQ(g.card.top, kT + 144.0f);
  const auto ellipses = pickerRecords(DrawKind::StrokeEllipse);
  ASSERT_EQ(ellipses.size(), 16u);  // 14 rings and 2 markers
  // The markers are drawn after the 14 rings, the hue marker at index 14 and the saturation marker
  // at 15. Red has hue 0, so its marker lies straight to the right of the centre.
  const platform::CanvasPoint hue = centreOf(ellipses[14]->rect);
  EXPECT_NEAR(hue.x, g.centre.x + 48.72f, 1e-3f);
  EXPECT_NEAR(hue.y, g.centre.y, 1e-3f);
  const auto segments = pickerRecords(DrawKind::Line);
  // 120 segments cover the circle in steps of 3 degrees, so index 40 is at 120 degrees.
  ASSERT_EQ(segments.size(), 120u);
  EXPECT_EQ(rgbOf(segments[0]->color), 0xFF0000u);
  EXPECT_EQ(rgbOf(segments[40]->color), 0x00FF00u);  // 120 degrees
  for (const DrawRecord* s : segments)
    EXPECT_FLOAT_EQ(s->stroke, 5.0f);
  const auto slices = pickerRecords(DrawKind::FillRect);
  ASSERT_EQ(slices.size(), 32u);
  // Slices start 3.5 apart from -56, so slice 1 starts at -52.5. It is 4.5 high and overlaps the
  // next by 1, which leaves no gap between them.
  expectRect(slices[1]->rect, g.valueBar.left, g.centre.y - 52.5f, g.valueBar.right,
             g.centre.y - 48.0f);
  EXPECT_EQ(rgbOf(slices[31]->color), 0x000000u);
  EXPECT_NE(trace.findText("#FF0000"), nullptr);
}

TEST_F(ColorPickerTest, WhitePutsTheValueMarkerAtTheTop) {
  paintPicker(0xFFFFFF);
  const auto outlines = pickerRecords(DrawKind::StrokeRoundedRect);
  ASSERT_FALSE(outlines.empty());
  // White has the full value, so the marker, 4 high, is centred on the bar's top end at -56. It is
  // the last rounded outline painted.
  expectRect(outlines.back()->rect, g.card.left + 158.0f, g.centre.y - 58.0f, g.card.left + 178.0f,
             g.centre.y - 54.0f);
}

TEST_F(ColorPickerTest, GreyCentresTheSaturationMarkerAndGreysEveryRing) {
  paintPicker(0x808080);
  const auto ellipses = pickerRecords(DrawKind::StrokeEllipse);
  ASSERT_EQ(ellipses.size(), 16u);
  for (int n = 0; n < 14; ++n) {
    SCOPED_TRACE(n);
    const std::uint32_t c = rgbOf(ellipses[n]->color);
    EXPECT_EQ(c, 0x808080u);
    // Radii shrink from 38.08 for ring 0 in steps of 2.72, down to 2.72 for ring 13. The larger
    // rings come first so that later ones are not covered.
    EXPECT_NEAR(ellipses[n]->rect.width() / 2.0f, (14 - n) * 38.08f / 14.0f, 1e-3f);
  }
  const platform::CanvasPoint saturation = centreOf(ellipses[15]->rect);
  EXPECT_NEAR(saturation.x, g.centre.x, 1e-3f);
  EXPECT_NEAR(saturation.y, g.centre.y, 1e-3f);
}

TEST_F(ColorPickerTest, ANarrowPanelPutsThePickerAtItsLeftEdge) {
  layout.sidePanel = {1300.0f, 90.0f, 1500.0f, 804.0f};  // 200 wide, narrower than 208
  paintPicker(0x336699);
  // The usual place, 200 left of the panel's right edge, would be 1300. That is closer than 8 to
  // the panel's left edge, so the card starts at 1308.
  const LayerColorPickerGeometry narrow = layerColorPickerGeometry(layout.sidePanel);
  EXPECT_FLOAT_EQ(narrow.card.left, 1308.0f);
  const DrawRecord* title = trace.findText("Layer Color");
  ASSERT_NE(title, nullptr);
  EXPECT_FLOAT_EQ(title->rect.left, 1324.0f);
}

}  // namespace
}  // namespace kv::ui::testing
