// The magnifier: where the lens goes, how much it enlarges, its label, and that drawing only
// the lens's preimage gives the pixels the whole canvas would.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/render/screen/scene/scene_pass_fixture.h"

namespace kv::ui {
namespace {

using testing::ScenePassFixture;

constexpr std::uint32_t kRed = 0xFF0000;

class LoupeTest : public ScenePassFixture {
 protected:
  LoupeTest() { doc.viewportBackground = 0xFFFFFF; }

  void addRedLine(Vec2 a, Vec2 b) {
    EntityStyle style = doc.defaultEntityStyle();
    style.color = kRed;
    style.flags = 0;
    doc.store.addLine(a, b, style);
  }

  void paintLoupe(platform::CanvasPoint cursor, float factor) {
    overlay.loupe = true;
    overlay.cursorPoint = cursor;
    overlay.loupeFactor = factor;
    paint(doc);
  }

  std::vector<std::uint32_t> pixels() const {
    std::vector<std::uint32_t> all;
    for (int y = 0; y < testing::kPassHeight; ++y)
      for (int x = 0; x < testing::kPassWidth; ++x)
        all.push_back(rgb(x, y));
    return all;
  }

  // The lens shows dark glass over the white canvas.
  bool lensDark(int x, int y) const {
    const std::uint32_t c = rgb(x, y);
    return red(c) < 120 && green(c) < 120 && blue(c) < 120;
  }

  bool redOnLens(int x, int y) const {
    const std::uint32_t c = rgb(x, y);
    return red(c) > 140 && green(c) < 90;
  }

  Document doc;
};

TEST_F(LoupeTest, NoneForACursorOffTheCanvas) {
  addRedLine({-50, 0}, {50, 0});
  paint(doc);
  const std::vector<std::uint32_t> plain = pixels();
  paintLoupe({10, 10}, 5.0f);
  EXPECT_EQ(pixels(), plain);
  // The canvas's edges count as inside.
  paintLoupe({20, 20}, 5.0f);
  EXPECT_NE(pixels(), plain);
}

TEST_F(LoupeTest, NearTheEdgeTheLensMovesInsideTheCanvas) {
  // Up and right of the cursor by (122, -112) would leave the canvas (20, 20, 380, 260) on the
  // right and the top: the centre becomes (right - 100, top + 100).
  paintLoupe({370, 200}, 5.0f);
  int first = -1;
  int last = -1;
  for (int x = 20; x < 380; ++x) {
    if (!lensDark(x, 120)) continue;
    if (first < 0) first = x;
    last = x;
  }
  ASSERT_GE(first, 0);
  EXPECT_NEAR((first + last + 1) / 2.0, 280.0, 1.5);
  EXPECT_NEAR(last + 1 - first, 184, 5);
  for (int y = 20; y < 260; ++y) {
    if (lensDark(280, y)) {
      EXPECT_NEAR(y, 120, 93);
    }
  }
  EXPECT_TRUE(lensDark(280, 120 + 85));
  EXPECT_FALSE(lensDark(280, 120 + 95));
}

TEST_F(LoupeTest, TheFactorIsClampedBetweenTwoAndEight) {
  // A red line 4 units long, 5 units above the cursor at the canvas centre; the lens sits at
  // (280, 120), so the line shows 4z long at y = 120 - 5z.
  addRedLine({-2, 5}, {2, 5});
  const struct {
    float factor;
    int magnified;
  } cases[] = {{12.0f, 8}, {8.0f, 8}, {5.0f, 5}, {1.0f, 2}, {NAN, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    paintLoupe({200, 140}, c.factor);
    const int row = 120 - 5 * c.magnified;
    int length = 0;
    for (int x = 200; x < 360; ++x)
      if (redOnLens(x, row)) ++length;
    EXPECT_NEAR(length, 4 * c.magnified, 2);
  }
}

TEST_F(LoupeTest, TheLabelReadsTheSameWhateverTheFactor) {
  addRedLine({-2, 5}, {2, 5});
  // The label's box, (centre + (54, -80)) to (centre + (84, -58)), with the lens at (280, 120).
  const auto label = [&] {
    std::vector<std::uint32_t> box;
    int bright = 0;
    for (int y = 40; y < 62; ++y) {
      for (int x = 334; x < 364; ++x) {
        box.push_back(rgb(x, y));
        if (red(rgb(x, y)) > 150 && green(rgb(x, y)) > 150) ++bright;
      }
    }
    EXPECT_GT(bright, 8) << "the label is drawn";
    return box;
  };
  paintLoupe({200, 140}, 12.0f);
  const std::vector<std::uint32_t> enlarged = label();
  paintLoupe({200, 140}, 1.0f);
  EXPECT_EQ(label(), enlarged);
}

// The lens as the whole canvas's content pass would fill it, before its rim and cross.
void drawUnculledLens(UiRenderer& renderer, const Layout& layout, const Document& doc,
                      const InteractionOverlay& overlay, platform::CanvasPoint lens, float z) {
  platform::ImageCanvas& canvas = *renderer.target();
  platform::VectorPath circle;
  circle.addEllipse(lens.x, lens.y, 92, 92);
  canvas.pushPathClip(circle);
  canvas.fillEllipse({lens, 92, 92},
                     platform::SolidBrush({35 / 255.0, 35 / 255.0, 35 / 255.0, 0.96}));
  const platform::CanvasTransform saved = canvas.transform();
  const platform::CanvasPoint cursor = overlay.cursorPoint;
  canvas.setTransform(saved.after({z, 0, 0, z, lens.x - z * cursor.x, lens.y - z * cursor.y}));
  renderer.drawSceneContent(layout, doc, 1.0, {0, 0}, false, overlay, false);
  canvas.setTransform(saved);
  canvas.popClip();
  canvas.fillEllipse({{lens.x + 3, lens.y + 5}, 97, 97}, platform::SolidBrush({0, 0, 0, 0.24}));
  canvas.fillEllipse({lens, 92, 92},
                     platform::SolidBrush({246 / 255.0, 243 / 255.0, 235 / 255.0, 0.13}));
}

TEST_F(LoupeTest, DrawingOnlyThePreimageGivesTheWholeCanvassPixels) {
  for (const platform::CanvasPoint cursor : {platform::CanvasPoint{200, 140}, {375, 140}}) {
    SCOPED_TRACE(cursor.x);
    doc = Document{};
    doc.viewportBackground = 0xFFFFFF;
    const Vec2 at{cursor.x - 200.0, 140.0 - cursor.y};
    addRedLine({at.x - 170, at.y}, {at.x + 170, at.y});            // through the cursor
    addRedLine({-180, -120}, {180, 120});                          // the canvas's diagonal
    addRedLine({at.x - 30, at.y - 30}, {at.x + 30, at.y + 30});    // crossing the lens
    addRedLine({at.x + 19, at.y + 3}, {at.x + 40, at.y + 3});      // just beyond the preimage
    addRedLine({at.x - 17.5, at.y - 9}, {at.x - 17.5, at.y + 9});  // at its rim
    addRedLine({150, at.y + 6}, {250, at.y + 6});                  // leaving the canvas
    addRedLine({185, at.y - 6}, {250, at.y - 6});                  // beside it
    std::vector<Vec2> ring;
    for (int i = 0; i <= 48; ++i) {
      const double angle = 2.0 * std::numbers::pi * i / 48.0;
      ring.push_back({at.x + 12.0 * std::cos(angle), at.y + 12.0 * std::sin(angle)});
    }
    doc.store.addPath(ring, true, EntityKind::kPolyline, doc.defaultEntityStyle());

    const platform::CanvasPoint lens{280, 120};
    const auto lensInterior = [&] {
      std::vector<std::uint32_t> inside;
      for (int y = 20; y < 220; ++y) {
        for (int x = 180; x < 380; ++x) {
          const bool nearCross = std::abs(x - lens.x) <= 12 && std::abs(y - lens.y) <= 12;
          if (std::hypot(x + 0.5 - lens.x, y + 0.5 - lens.y) < 85 && !nearCross && y >= 62)
            inside.push_back(rgb(x, y));
        }
      }
      return inside;
    };
    paintLoupe(cursor, 5.0f);
    const std::vector<std::uint32_t> culled = lensInterior();

    overlay.loupe = false;
    paint(doc);
    overlay.loupe = true;
    drawUnculledLens(renderer, layout, doc, overlay, lens, 5.0f);
    const std::vector<std::uint32_t> whole = lensInterior();
    ASSERT_EQ(culled.size(), whole.size());
    int differing = 0;
    int red = 0;
    for (std::size_t i = 0; i < culled.size(); ++i) {
      if (culled[i] != whole[i]) ++differing;
      if (ScenePassFixture::red(whole[i]) > 140 && ScenePassFixture::green(whole[i]) < 90) ++red;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(red, 500) << "the lines show in the lens";
  }
}

}  // namespace
}  // namespace kv::ui
