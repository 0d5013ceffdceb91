// A window painter over the shipped fonts with a 1500 x 920 target, the window's layout at
// metrics 1.0, a drawing and a chrome frame, for tests that paint the chrome offscreen and read
// its trace and pixels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/shell/layout/layout.h"
#include "app/shell/split_view_state.h"
#include "app/shell/theme/ui_theme.h"
#include "document/document.h"
#include "render/chrome/panels/chrome_frame.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"
#include "tests/text/fonts/program_fonts_fixture.h"

namespace kv::ui::testing {

// Gives the renderer fixed answers, so size, dpi and the animation setting do not depend on the
// machine that runs the tests.
class ChromeWindow final : public UiRendererWindow {
 public:
  std::pair<int, int> clientSize() const override { return {1500, 920}; }
  unsigned dpi() const override { return 96; }
  std::optional<bool> clientAreaAnimation() const override { return true; }
};

inline std::uint32_t rgbOf(std::uint32_t argb) {
  return argb & 0xFFFFFF;
}

// Each channel of a trace colour as a byte.
inline std::uint32_t rgbOf(const platform::CanvasColor& c) {
  // Rounding brings a byte back unchanged from its fraction: 217 / 255 is about 0.85098, and times
  // 255 it gives 217 even if it lands slightly below.
  const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255.0)); };
  return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

// Colours are compared as bytes but alpha as a fraction, so two alphas less than one byte step
// apart still differ.
inline bool sameColor(const platform::CanvasColor& a, const platform::CanvasColor& b) {
  return rgbOf(a) == rgbOf(b) && std::fabs(a.alpha - b.alpha) < 1e-6;
}

// Compares blue, green and red one by one and ignores the top byte. With tolerance 2, 0x102030 and
// 0x12202E are near, as no single channel is more than 2 away.
inline bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

// Tests change the layout, document or frame, paint with paintChrome or paintWith, and then read
// the trace for what was drawn and the target for pixels.
class ChromeTest : public ::testing::Test {
 protected:
  ChromeTest() : fonts_(test::shippedFonts()) {}

  void SetUp() override {
    ASSERT_TRUE(renderer.initialize(&window_, fonts_.programFolder()));
    renderer.drawTrace = &trace;
    buildLayout(-1, false);
    // The frame holds pointers to these members, so a later change to them shows in the next paint
    // without being set again.
    frame.layout = &layout;
    frame.document = &document;
    frame.splitView = &split;
    frame.statusMessage = "Ready";
  }

  // The layout and the frame each take the rulers flag; going through here keeps the two equal.
  void buildLayout(int openGroup, bool rulers) {
    layout.build(1500.0f, 920.0f, 1.0f, 1.0f, openGroup, rulers);
    frame.rulersVisible = rulers;
  }

  // One whole frame as the window paints it: cleared, then the chrome.
  void paintChrome() {
    trace.clear();
    // A failed ASSERT returns from this function only, and the test body goes on.
    ASSERT_TRUE(renderer.beginDraw());
    renderer.target()->clear(colorWithAlpha(livePalette().windowBackground, 1.0f));
    renderer.drawWindowChrome(frame);
    ASSERT_TRUE(renderer.endDraw());
  }

  // Runs one painter between a cleared frame's begin and end.
  template <typename Paint>
  void paintWith(Paint&& paint) {
    trace.clear();
    ASSERT_TRUE(renderer.beginDraw());
    renderer.target()->clear(colorWithAlpha(livePalette().windowBackground, 1.0f));
    paint();
    ASSERT_TRUE(renderer.endDraw());
  }

  std::uint32_t pixel(int x, int y) const { return rgbOf(renderer.target()->pixel(x, y)); }

  // The records from the named step up to the next step.
  std::vector<const DrawRecord*> step(std::string_view name) const {
    // The pointers lead into trace.records, so they must be used before the next paint clears it.
    std::vector<const DrawRecord*> found;
    bool inside = false;
    for (const DrawRecord& record : trace.records) {
      if (record.kind == DrawKind::Step) {
        // A Step record ends the section before it and may open the wanted one. If a name occurs
        // twice, the records of both sections are returned.
        inside = record.text == name;
        continue;
      }
      if (inside) found.push_back(&record);
    }
    return found;
  }

  std::vector<std::string> steps() const {
    std::vector<std::string> names;
    for (const DrawRecord* record : trace.ofKind(DrawKind::Step))
      names.push_back(record->text);
    return names;
  }

  test::ProgramFonts fonts_;
  // The renderer is given a pointer to this window. Members are destroyed in reverse order, so
  // declaring it first makes it outlive the renderer.
  ChromeWindow window_;
  UiRenderer renderer;
  DrawTrace trace;
  Layout layout;
  Document document;
  SplitViewState split;
  ChromeFrame frame;
};

inline std::vector<const DrawRecord*> ofKind(const std::vector<const DrawRecord*>& records,
                                             DrawKind kind) {
  std::vector<const DrawRecord*> found;
  for (const DrawRecord* record : records)
    if (record->kind == kind) found.push_back(record);
  return found;
}

// Returns the first text that matches whole, or nullptr, which callers must check.
inline const DrawRecord* findText(const std::vector<const DrawRecord*>& records,
                                  std::string_view text) {
  for (const DrawRecord* record : records)
    if (record->kind == DrawKind::Text && record->text == text) return record;
  return nullptr;
}

inline void expectRect(const platform::CanvasRect& actual, float left, float top, float right,
                       float bottom, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.left, left, tolerance);
  EXPECT_NEAR(actual.top, top, tolerance);
  EXPECT_NEAR(actual.right, right, tolerance);
  EXPECT_NEAR(actual.bottom, bottom, tolerance);
}

}  // namespace kv::ui::testing
