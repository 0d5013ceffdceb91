// The Grid Snap Properties panel at the layout's popover, with the drawing's values.
#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {
namespace {

// The panel is painted alone through paintWith, so the whole trace can be searched without
// choosing a step first.
TEST_F(ChromeTest, GridSnapPanelShowsTheDrawingsValuesInItsControls) {
  document.drafting.gridSnapSpacing = 2.5;
  document.drafting.polarIncrement = 15.0;
  paintWith([&] { renderer.drawGridSnapPanel(layout, document); });

  const GridSnapPopoverLayout& p = layout.gridSnapPopover;
  const platform::CanvasRect& P = p.panel;
  EXPECT_FLOAT_EQ(P.width(), 252.0f);
  EXPECT_FLOAT_EQ(P.height(), 142.0f);
  // The spacing is printed with two decimals and the angle with one, so 2.5 becomes "2.50 mm" and
  // 15 becomes "15.0" with a degree sign. Both value fields are 26 units high, and the second
  // starts 35 below the first.
  const struct {
    const char* text;
    platform::CanvasRect rect;
    TraceFormat format;
  } controls[] = {
      {"Grid Snap Properties",
       {P.left + 12, P.top + 8, P.right - 12, P.top + 31},
       TraceFormat::SmallBold},
      {"2.50 mm", {P.left + 82, P.top + 42, P.right - 86, P.top + 68}, TraceFormat::Small},
      {"15.0\u00B0", {P.left + 82, P.top + 77, P.right - 86, P.top + 103}, TraceFormat::Small},
      {"Reset origin / angle",
       {P.left + 12, P.top + 111, P.right - 12, P.top + 133},
       TraceFormat::Small},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.text);
    const DrawRecord* text = trace.findText(c.text);
    ASSERT_NE(text, nullptr);
    expectRect(text->rect, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    EXPECT_EQ(text->format, c.format);
  }
  // Minus buttons carry U+2212, in the order spacing minus, spacing plus, polar minus, plus.
  std::vector<const DrawRecord*> buttons;
  // The trace keeps paint order, so the buttons are collected in the order they were drawn, and
  // the index checks below depend on it.
  for (const DrawRecord* text : trace.ofKind(DrawKind::Text))
    if (text->text == "-" || text->text == "+") buttons.push_back(text);
  ASSERT_EQ(buttons.size(), 4u);
  // Each button is 28 units wide with 14 between the pair. The rows share their vertical extent
  // with the value fields, 42 to 68 and 77 to 103.
  const platform::CanvasRect expected[] = {{P.right - 78, P.top + 42, P.right - 50, P.top + 68},
                                           {P.right - 36, P.top + 42, P.right - 8, P.top + 68},
                                           {P.right - 78, P.top + 77, P.right - 50, P.top + 103},
                                           {P.right - 36, P.top + 77, P.right - 8, P.top + 103}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Even indices are the minus buttons because each row draws minus before plus.
    EXPECT_EQ(buttons[i]->text, i % 2 == 0 ? "-" : "+");
    EXPECT_EQ(buttons[i]->format, TraceFormat::SmallBold);
    expectRect(buttons[i]->rect, expected[i].left, expected[i].top, expected[i].right,
               expected[i].bottom);
  }

  // The second paint must read the document again and must replace the trace; the old text being
  // absent proves both.
  document.drafting.gridSnapSpacing = 10.0;
  paintWith([&] { renderer.drawGridSnapPanel(layout, document); });
  EXPECT_NE(trace.findText("10.00 mm"), nullptr);
  EXPECT_EQ(trace.findText("2.50 mm"), nullptr);
}

}  // namespace
}  // namespace kv::ui::testing
