// Review snapshots drawn headless: the view mapping, and pixels of a drawing rendered through
// the shared scene renderer, written as PNG and read back.
#include "render/view/review_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/store/surface_material.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "platform/image/image_file.h"
#include "render/view/ui_renderer.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

TEST(ReviewSnapshotView, FitsTheGrownRegionWithABorder) {
  const auto view = reviewSnapshotView({0, 0, 100, 50}, 1280, 800);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width, 1280u);
  EXPECT_EQ(view->height, 800u);
  // Margin 10, grown 120 x 70; the width is the tighter axis.
  EXPECT_NEAR(view->scale, 1216.0 / 120.0, 1e-12);
  EXPECT_EQ(view->centre, (Vec2{50, 25}));
  EXPECT_EQ(view->viewRect, (Aabb2{-10, -10, 110, 60}));

  const auto tiny = reviewSnapshotView({0, 0, 0.5, 0.5}, 100, 10000);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->viewRect, (Aabb2{-10, -10, 10.5, 10.5}));
  EXPECT_EQ(tiny->width, 256u);
  EXPECT_EQ(tiny->height, 4096u);

  EXPECT_FALSE(reviewSnapshotView({1, 1, 1, 1}, 1280, 800));
  EXPECT_FALSE(reviewSnapshotView(Aabb2::empty(), 1280, 800));
}

std::uint32_t rgbAt(const platform::DecodedImage& image, std::uint32_t x, std::uint32_t y) {
  const std::byte* p = image.bgraPremultiplied.data() + (y * image.width + x) * 4;
  return std::to_integer<std::uint32_t>(p[2]) << 16 | std::to_integer<std::uint32_t>(p[1]) << 8 |
         std::to_integer<std::uint32_t>(p[0]);
}

constexpr std::uint32_t kBackground = 0x232323;

// 64 x 64 pixels about (32, 32) at one pixel per unit, written as PNG and read back.
platform::DecodedImage snapshotOf(const Document& doc, std::uint64_t expectedDrawn) {
  ReviewSnapshotView view;
  view.width = 64;
  view.height = 64;
  view.centre = {32, 32};
  view.scale = 1.0;
  view.viewRect = {0, 0, 64, 64};
  platform::ImageCanvas canvas(64, 64);
  UiRenderer renderer;
  EXPECT_EQ(drawReviewSnapshot(renderer, canvas, doc, view).nativeDrawn, expectedDrawn);
  test::TempDir dir;
  EXPECT_TRUE(canvas.writePng(dir / "snapshot.png"));
  auto image = platform::decodeImageFile(dir / "snapshot.png");
  EXPECT_TRUE(image);
  return image ? *image : platform::DecodedImage{};
}

TEST(ReviewSnapshot, HairlineCoversItsPixelRowExactly) {
  Document doc;
  EntityStyle red = doc.defaultEntityStyle();
  red.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
  red.color = 0xFF0000;
  Vec2 a{8, 32.5};
  Vec2 b{56, 32.5};
  doc.store.addLine(a, b, red);
  const platform::DecodedImage image = snapshotOf(doc, 1);
  ASSERT_EQ(image.width, 64u);
  for (std::uint32_t x = 8; x <= 55; ++x)
    EXPECT_EQ(rgbAt(image, x, 31), 0xFF0000u) << "x " << x;
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const bool near = y >= 30 && y <= 32 && x >= 7 && x <= 56;
      if (!near) {
        EXPECT_EQ(rgbAt(image, x, y), kBackground) << x << ", " << y;
      }
    }
  }
}

TEST(ReviewSnapshot, FillsKeepTheirHolesAndPointsAreRoundDots) {
  Document doc;
  SurfaceMaterial solid;
  solid.kind = 5;
  doc.store.addSurface(
      {{{20, 20}, {44, 20}, {44, 44}, {20, 44}}, {{28, 28}, {36, 28}, {36, 36}, {28, 36}}},
      doc.defaultEntityStyle(), solid);
  Vec2 point{10, 50};
  doc.store.addPoint(point, doc.defaultEntityStyle());
  const platform::DecodedImage image = snapshotOf(doc, 2);
  ASSERT_EQ(image.width, 64u);
  EXPECT_EQ(rgbAt(image, 24, 24), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(image, 32, 32), kBackground);
  EXPECT_EQ(rgbAt(image, 2, 60), kBackground);
  // A round dot of radius 3 about (10, 14): pixels wholly within 3 are filled, the corner pixels
  // of its 6 x 6 box only partly, and pixels a radius and more away not at all.
  for (const auto& [x, y] : {std::pair{10u, 14u}, {9u, 13u}, {8u, 12u}, {11u, 15u}, {8u, 14u}})
    EXPECT_EQ(rgbAt(image, x, y), 0xFFFFFFu) << x << ", " << y;
  for (const auto& [x, y] : {std::pair{7u, 11u}, {12u, 11u}, {7u, 16u}, {12u, 16u}})
    EXPECT_NE(rgbAt(image, x, y), 0xFFFFFFu) << x << ", " << y;
  for (const auto& [x, y] : {std::pair{14u, 14u}, {5u, 14u}, {10u, 18u}, {10u, 9u}})
    EXPECT_EQ(rgbAt(image, x, y), kBackground) << x << ", " << y;
}

}  // namespace
}  // namespace kv::ui
