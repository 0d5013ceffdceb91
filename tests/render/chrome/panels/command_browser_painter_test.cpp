// The command browser card's faces: collapsed hints, a text listing with its title, toggle and
// scroll, and the ranked command rows that become the window's hit regions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/shell/layout/side_panel_geometry.h"
#include "render/chrome/panels/command_browser_ranking.h"
#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {
namespace {

// Paints the card alone through paintBrowser, then checks its texts in the trace and its rows in
// layout.hitRegions. Lines select the text listing; without lines an opened card shows commands.
class CommandBrowserTest : public ChromeTest {
 protected:
  void paintBrowser(float extension, float scroll, std::string_view query,
                    const std::vector<std::string>& lines, std::string_view running = {},
                    std::string_view hovered = {}) {
    // Emptied first, so the regions a test sees come from this paint and not from an earlier one.
    layout.hitRegions.clear();
    paintWith([&] {
      renderer.drawCommandBrowser(layout, running, extension, scroll, query, lines, hovered, {});
    });
    // Worked out from the same side panel and extension as the paint, so tests can compare drawn
    // edges with the card's. It holds for the latest paint only.
    flap = layoutCommandFlap(layout.sidePanel, extension, 1.0f);
  }
  std::vector<std::string> drawnTexts() const {
    std::vector<std::string> texts;
    for (const DrawRecord* text : trace.ofKind(DrawKind::Text))
      texts.push_back(text->text);
    return texts;
  }
  bool drawn(const std::string& text) const {
    const auto texts = drawnTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  CommandBrowserLayout flap;
};

TEST_F(CommandBrowserTest, ACardTooShortDrawsNothingAndAddsNoRegion) {
  // Leaves the side panel 60 units high, too little for the card even though it is dragged 200
  // open.
  layout.sidePanel.bottom = layout.sidePanel.top + 60.0f;
  paintBrowser(200.0f, 0.0f, "", {});
  EXPECT_TRUE(drawnTexts().empty());
  EXPECT_TRUE(layout.hitRegions.empty());
}

TEST_F(CommandBrowserTest, CollapsedCardShowsItsTitleAndKeyHints) {
  paintBrowser(0.0f, 0.0f, "", {});
  for (const char* text :
       {"Command Browser", "drag \u2193 \u00B7 wheel commands",
        "RUL F1 \u00B7 GRID F6 \u00B7 GSNAP F9", "OSNAP F3 \u00B7 ORTHO F8 \u00B7 POLAR F10",
        "SNAP / CTB: click or command (no F-key)"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(drawn(text));
  }
  EXPECT_TRUE(layout.hitRegions.empty());
  // The last argument is the running command, which is added to the title.
  paintBrowser(0.0f, 0.0f, "", {}, "LINE");
  EXPECT_TRUE(drawn("Command Browser / LINE"));
}

TEST_F(CommandBrowserTest, ListingTitleAndToggleFollowItsLines) {
  // The first line picks the title: "Custom shortcuts (2)" gives the settings title, while "Custom
  // shortcut" without the s is an ordinary listing. A line about hidden similar names changes the
  // toggle's label.
  const struct {
    std::vector<std::string> lines;
    const char* title;
    const char* toggle;
  } cases[] = {
      {{"Custom shortcuts (2)", "F5 LINE"}, "Shortcut Settings", "Group similar"},
      {{"Custom shortcut", "x"}, "Results / Hierarchy", "Group similar"},
      {{"Layers", "12 similar names hidden"}, "Results / Hierarchy", "Show all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    paintBrowser(300.0f, 0.0f, "", c.lines);
    EXPECT_TRUE(drawn(c.title));
    EXPECT_TRUE(drawn(c.toggle));
    EXPECT_TRUE(drawn("\u00D7"));
    // Lines of a listing are plain text, so none of them becomes a row to click.
    EXPECT_TRUE(layout.hitRegions.empty());
    // The top visible line is in the accent colour.
    const DrawRecord* first = trace.findText(c.lines[0]);
    // Stops here if the line was not drawn, because the next check reads through the pointer.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rgbOf(first->color), livePalette().accent);
  }
  // A side panel narrower than 245 units leaves the toggle out.
  layout.sidePanel.left = layout.sidePanel.right - 240.0f;
  paintBrowser(300.0f, 0.0f, "", {"Layers", "x"});
  EXPECT_FALSE(drawn("Group similar"));
}

TEST_F(CommandBrowserTest, AScrolledListingShowsItsLastRowsWithTheThumbAtTheBottom) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i)
    lines.push_back("line " + std::to_string(i));
  // Dragged 40 open: room for four lines.
  paintBrowser(40.0f, 9.7f, "", lines);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(drawn(lines[i]), i >= 6) << i;
  EXPECT_EQ(rgbOf(trace.findText("line 6")->color), livePalette().accent);
  // The thumb is recognised by its place, a rounded fill whose left edge is 8 units inside the
  // card's right edge.
  const DrawRecord* thumb = nullptr;
  for (const DrawRecord* fill : trace.ofKind(DrawKind::FillRoundedRect))
    if (fill->rect.left == flap.panel.right - 8) thumb = fill;
  ASSERT_NE(thumb, nullptr);
  // At the end of the scroll the thumb reaches the bottom of its track, 8 units above the card's
  // edge.
  EXPECT_FLOAT_EQ(thumb->rect.bottom, flap.panel.bottom - 8);
  // A scroll that is no number reads as the top.
  paintBrowser(40.0f, std::numeric_limits<float>::quiet_NaN(), "", lines);
  EXPECT_TRUE(drawn("line 0"));
  EXPECT_FALSE(drawn("line 4"));
}

TEST_F(CommandBrowserTest, DrawnCommandRowsAndOnlyThoseBecomeHitRegions) {
  // LINE is the search text and, as the last argument, also the hovered command. No lines are
  // given, so the card shows ranked commands.
  paintBrowser(300.0f, 0.0f, "LINE", {}, {}, "LINE");
  EXPECT_TRUE(drawn("Bottom-right: RUL F1 \u00B7 GRID F6 \u00B7 GSNAP F9"));
  ASSERT_FALSE(layout.hitRegions.empty());
  // The command whose name equals the search text must be ranked first.
  EXPECT_EQ(layout.hitRegions.front().command, "LINE");
  for (const HitRegion& region : layout.hitRegions) {
    SCOPED_TRACE(region.command);
    EXPECT_TRUE(drawn(region.command));
    // A row must end above the card's bottom margin to get a region, so a click cannot run a
    // command that is not shown.
    EXPECT_LE(region.rect.bottom, flap.panel.bottom - 8);
  }
  const auto& index = CommandIndex::instance();
  // Counted over the whole index, because the heading gives all matches while the regions cover
  // only the rows that were drawn.
  const std::size_t matches = static_cast<std::size_t>(
      std::count_if(index.begin(), index.end(), [](const CommandIndexEntry& e) {
        return commandBrowserScore(e, "LINE") != kNoCommandMatch;
      }));
  EXPECT_TRUE(drawn("Search: LINE \u00B7 " + std::to_string(matches) + " result(s)"));
  // The hovered row is filled in the soft accent, its name bold in the accent colour.
  const HitRegion& first = layout.hitRegions.front();
  // Read close to the row's corner, where the pixel shows the fill and not the text.
  EXPECT_EQ(pixel(static_cast<int>(first.rect.left) + 2, static_cast<int>(first.rect.top) + 3),
            0xD9E9E2u);
  const DrawRecord* name = trace.findText("LINE");
  EXPECT_EQ(name->format, TraceFormat::SmallBold);
  EXPECT_EQ(rgbOf(name->color), livePalette().accent);
  // Odd rows are shaded white at 0.18.
  if (layout.hitRegions.size() > 1) {
    bool shaded = false;
    for (const DrawRecord* fill : trace.ofKind(DrawKind::FillRect))
      shaded |= fill->rect.top == layout.hitRegions[1].rect.top &&
                std::abs(fill->color.alpha - 0.18) < 0.01;
    EXPECT_TRUE(shaded);
  }

  // With neither a search text nor lines the heading counts the whole index.
  paintBrowser(300.0f, 0.0f, "", {});
  EXPECT_TRUE(drawn("All commands \u00B7 " + std::to_string(index.size())));
}

}  // namespace
}  // namespace kv::ui::testing
