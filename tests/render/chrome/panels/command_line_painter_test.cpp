// The command line card, the autocomplete list, the status bar and the import card.
#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {
namespace {

// The last case sets both a running command and a layer being renamed, which fixes the precedence:
// the rename label wins over the command's name. READY needs both to be unset and is the one label
// in the muted colour.
TEST_F(ChromeTest, StatusLabelNamesTheCommandLineState) {
  const ThemePalette& p = livePalette();
  struct Case {
    const char* running;
    std::uint32_t renaming;
    const char* label;
    std::uint32_t color;
  };
  const Case cases[] = {{"", 0, "READY", p.textMuted},
                        {"LINE", 0, "LINE", p.accent},
                        {"LINE", 7, "LAYER RENAME", p.accent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    frame.runningCommand = c.running;
    frame.renamingLayer = c.renaming;
    paintChrome();
    const DrawRecord* label = findText(step("command line"), c.label);
    // The label is dereferenced next, so a missing one has to end the test here.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(rgbOf(label->color), c.color);
    EXPECT_FLOAT_EQ(label->rect.left, layout.commandLine.left + 14.0f);
  }
}

TEST_F(ChromeTest, ImportReplacesTheMessageWithItsCountsAndWorkers) {
  struct Case {
    std::uint64_t done, total;
    std::uint32_t workers;
    const char* line;
  };
  // With a total of 0 the counts are left out, but the two spaces before the bracket remain. A
  // worker count of 0 is shown as 1.
  const Case cases[] = {{0, 0, 0, "Reading  [1 workers]"},
                        {3, 10, 4, "Reading  3 / 10  [4 workers]"}};
  // Set once before the loop, so each case also proves that a visible import hides an ordinary
  // message that is still present in the frame.
  frame.messageLine = "Command:";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    frame.importProgress = ImportProgressView{.visible = true,
                                              .done = c.done,
                                              .total = c.total,
                                              .workers = c.workers,
                                              .message = "Reading"};
    paintChrome();
    EXPECT_NE(findText(step("command line"), c.line), nullptr);
    EXPECT_EQ(findText(step("command line"), "Command:"), nullptr);
  }
  // The message itself was not touched by the import, so it must come back as soon as the progress
  // is gone.
  frame.importProgress.reset();
  paintChrome();
  EXPECT_NE(findText(step("command line"), "Command:"), nullptr);
}

// The three fractions stand for the three outcomes: 0.0005 is under a thousandth and leaves the
// bare track, 0.5 fills half of it, and 2.0 is clamped to the full width.
TEST_F(ChromeTest, ProgressBarFillsFromAThousandthAndStopsAtFull) {
  const platform::CanvasRect& c = layout.commandLine;
  for (const float fraction : {0.0005f, 0.5f, 2.0f}) {
    SCOPED_TRACE(fraction);
    frame.importProgress = ImportProgressView{.visible = true, .fraction = fraction};
    paintChrome();
    std::vector<const DrawRecord*> bars;
    // The strip draws other rounded fills too, so the bar's parts are picked out by their top
    // edge, 8 units above the strip's bottom. The comparison is exact, so the painter must compute
    // that edge in the same way. Paint order puts the track at index 0 and the fill over it at
    // index 1.
    for (const DrawRecord* fill : ofKind(step("command line"), DrawKind::FillRoundedRect))
      if (fill->rect.top == c.bottom - 8.0f) bars.push_back(fill);
    ASSERT_EQ(bars.size(), fraction < 0.001f ? 1u : 2u);
    expectRect(bars[0]->rect, c.left + 12, c.bottom - 8, c.right - 12, c.bottom - 3);
    if (bars.size() == 2) {
      const float width = (c.right - 12) - (c.left + 12);
      // For 2.0 the minimum gives 1, so the fill ends at c.right - 12, level with the track, and
      // does not run out of the strip.
      EXPECT_NEAR(bars[1]->rect.right, c.left + 12 + width * std::min(fraction, 1.0f), 1e-2);
      EXPECT_EQ(rgbOf(bars[1]->color), livePalette().text);
    }
  }
}

TEST_F(ChromeTest, SearchModeOutlinesTheFieldAndShiftsTheLabel) {
  document.suchResults.active = 1;
  paintChrome();
  const auto records = step("command line");
  ASSERT_NE(findText(records, "Search:"), nullptr);
  // In search mode the status label starts at 86 units instead of the usual 14, a shift of 72.
  EXPECT_FLOAT_EQ(findText(records, "READY")->rect.left, layout.commandLine.left + 86.0f);
  EXPECT_EQ(ofKind(records, DrawKind::StrokeEllipse).size(), 1u);
}

// The card is 71 units high: three rows of 21 plus 4 above and 4 below. It ends 5 units above the
// strip, so its top is at c.top - 76, the base for the row positions.
TEST_F(ChromeTest, SuggestionsRiseAboveTheStripWithOneHitRegionPerRow) {
  frame.suggestions = {"LINE", "DELETE", "LAYER"};
  frame.hoveredSuggestion = "LAYER";
  paintChrome();
  const platform::CanvasRect& c = layout.commandLine;
  const float left = layout.searchBox.left;
  const auto cards = ofKind(step("autocomplete"), DrawKind::FillRoundedRect);
  ASSERT_FALSE(cards.empty());
  expectRect(cards[0]->rect, left, c.top - 5 - 71, left + 230, c.top - 5);
  ASSERT_EQ(layout.hitRegions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Row i starts 4 + 21 * i below the card's top, so rows touch without gaps: row 0 covers 4 to
    // 25 and row 1 covers 25 to 46. The regions span the card's full width.
    expectRect(layout.hitRegions[i].rect, left, c.top - 76 + 4 + 21.0f * i, left + 230,
               c.top - 76 + 25 + 21.0f * i);
    // Regions keep the order of the suggestions, and each carries its command's text.
    EXPECT_EQ(layout.hitRegions[i].command, frame.suggestions[i]);
  }
  const auto records = step("autocomplete");
  // DELETE keeps its own colour in the list even when not hovered. It equals the hovered fill of
  // the destructive ribbon button, 197, 101, 22.
  EXPECT_EQ(rgbOf(findText(records, "DELETE")->color), 0xC56516u);
  EXPECT_EQ(rgbOf(findText(records, "LINE")->color), livePalette().textMuted);
  EXPECT_EQ(rgbOf(findText(records, "LAYER")->color), livePalette().accent);
  EXPECT_EQ(findText(records, "LAYER")->format, TraceFormat::SmallBold);

  // The regions of the last paint are still in the layout at this point. Painting with a command
  // running has to clear them as well as the list, or a click could land on a row that is no
  // longer shown.
  frame.runningCommand = "LINE";
  paintChrome();
  EXPECT_TRUE(step("autocomplete").empty());
  EXPECT_TRUE(layout.hitRegions.empty());
}

TEST_F(ChromeTest, StatusBarShowsCoordinatesAndToggles) {
  frame.cursorX = 1.0f;
  frame.cursorY = 2.0f;
  // This is the one toggle the test sets itself, for GRD; the states expected of the other slots
  // come from the fixture's starting values.
  frame.gridVisible = true;
  paintChrome();
  const auto records = step("status bar");
  const DrawRecord* coordinates = findText(records, "X 1.00   Y 2.00   Z 0.00");
  ASSERT_NE(coordinates, nullptr);
  expectRect(coordinates->rect, 928, 890, 1200, 920);
  EXPECT_EQ(coordinates->alignment, platform::TextAlignment::Trailing);

  // Both arrays are indexed by slot number and must follow the order of layout.statusSlots; adding
  // or moving a slot means changing both.
  const char* labels[] = {"RUL", "SNAP", "GSN", "GRD", "ORT", "OSN", "POL", "CTB"};
  const bool on[] = {false, true, true, true, false, true, false, true};
  for (int slot = 0; slot < kStatusSlotCount; ++slot) {
    SCOPED_TRACE(labels[slot]);
    const DrawRecord* label = findText(records, labels[slot]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(rgbOf(label->color), on[slot] ? livePalette().text : livePalette().textMuted);
    const platform::CanvasRect& t = layout.statusSlots[slot];
    // This reads the painted surface, not the trace: at the slot's middle column, y 896 must have
    // the marker colour if the toggle is on and must not have it if off.
    EXPECT_EQ(pixel(static_cast<int>((t.left + t.right) / 2), 896) == 0xD9E9E2, on[slot]);
  }

  document.plotStyleDisplay = 0;
  // A slot squeezed to 5 units drops its caption altogether. The plot style slot, in contrast,
  // keeps a caption when its display is off and adds a dash to it.
  layout.statusSlots[kSlotOrtho].right = layout.statusSlots[kSlotOrtho].left + 5.0f;
  paintChrome();
  EXPECT_NE(findText(step("status bar"), "CTB-"), nullptr);
  EXPECT_EQ(findText(step("status bar"), "ORT"), nullptr);
}

// The card is 286 by 82 units, 16 in from the canvas's right and bottom edges. Without a message
// it shows a default line, and its buttons wait until the import has finished.
TEST_F(ChromeTest, ImportCardSitsInTheCanvasCorner) {
  const platform::CanvasRect& k = layout.canvas;
  frame.importProgress = ImportProgressView{.visible = true};
  paintChrome();
  const auto records = step("import card");
  expectRect(ofKind(records, DrawKind::FillRoundedRect)[0]->rect, k.right - 302, k.bottom - 98,
             k.right - 16, k.bottom - 16);
  EXPECT_NE(findText(records, "DWG Import"), nullptr);
  EXPECT_NE(findText(records, "Reading drawing..."), nullptr);
  EXPECT_EQ(findText(records, "닫기"), nullptr);

  frame.importProgress->finished = true;
  frame.importProgress->message = "Imported 12 entities";
  paintChrome();
  const auto finished = step("import card");
  EXPECT_NE(findText(finished, "Imported 12 entities"), nullptr);
  const DrawRecord* report = findText(finished, "보고서 열기");
  const DrawRecord* close = findText(finished, "닫기");
  ASSERT_NE(report, nullptr);
  ASSERT_NE(close, nullptr);
  // The two buttons share one row, 22 units high, with 8 units between them: the first ends at
  // k.right - 162 and the second starts at k.right - 154.
  expectRect(report->rect, k.right - 289, k.bottom - 43, k.right - 162, k.bottom - 21);
  expectRect(close->rect, k.right - 154, k.bottom - 43, k.right - 29, k.bottom - 21);
  // The Korean captions show glyphs, not an empty box.
  int inked = 0;
  // The pixel one right and two down from the button's corner serves as the background sample.
  // Each pixel that differs from it counts as ink, so the check does not depend on the theme's
  // colours.
  for (int x = static_cast<int>(report->rect.left); x < report->rect.right; ++x)
    for (int y = static_cast<int>(report->rect.top); y < report->rect.bottom; ++y)
      if (pixel(x, y) !=
          pixel(static_cast<int>(report->rect.left) + 1, static_cast<int>(report->rect.top) + 2))
        ++inked;
  EXPECT_GT(inked, 40);
}

TEST_F(ChromeTest, AFinishedImportsWarningShowsInABoxAboveTheCard) {
  const platform::CanvasRect& k = layout.canvas;
  const std::string warning = "DXF file ends inside section OBJECTS; the file may be truncated";
  // The box comes only with a finished import that has a warning.
  struct Case {
    bool finished;
    const char* warning;
    bool box;
  };
  // The cases hold plain pointers into the string above, so it must outlive the loop and stay
  // unmodified.
  const Case cases[] = {{true, warning.c_str(), true}, {true, "", false}, {false, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    frame.importProgress =
        ImportProgressView{.visible = true, .finished = c.finished, .warning = c.warning};
    paintChrome();
    const auto records = step("import card");
    const std::vector<const DrawRecord*> fills = ofKind(records, DrawKind::FillRoundedRect);
    ASSERT_FALSE(fills.empty());
    if (!c.box) {
      expectRect(fills[0]->rect, k.right - 302, k.bottom - 98, k.right - 16, k.bottom - 16);
      continue;
    }
    // The box is the first rounded fill of the step, ahead of the card's own. It has the card's
    // width, is 46 units high and leaves a gap of 8 above the card, whose top is at k.bottom - 98.
    expectRect(fills[0]->rect, k.right - 302, k.bottom - 152, k.right - 16, k.bottom - 106);
    const DrawRecord* text = findText(records, warning);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->rect.top, k.bottom - 152);
    EXPECT_LT(text->rect.bottom, k.bottom - 106);
    // The amber frame shows on screen, left of the text.
    int amber = 0;
    for (int x = static_cast<int>(k.right - 302); x < text->rect.left; ++x)
      for (int y = static_cast<int>(k.bottom - 152); y < k.bottom - 106; ++y) {
        // Pixels are packed as red, green, blue from the high byte down. The limits take in a
        // range of ambers, so blended edge pixels can count too; 223, 135, 55 would pass.
        const std::uint32_t rgb = pixel(x, y);
        if ((rgb >> 16) > 180 && ((rgb >> 8) & 0xFF) > 100 && ((rgb >> 8) & 0xFF) < 170 &&
            (rgb & 0xFF) < 80)
          ++amber;
      }
    // The box is 46 rows high, so a single one-pixel column on the left could not reach this count
    // by itself.
    EXPECT_GT(amber, 60);
    // The card and its buttons stay where they were.
    EXPECT_NE(findText(records, "닫기"), nullptr);
    expectRect(findText(records, "닫기")->rect, k.right - 154, k.bottom - 43, k.right - 29,
               k.bottom - 21);
  }
}

}  // namespace
}  // namespace kv::ui::testing
