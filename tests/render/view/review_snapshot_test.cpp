// Review snapshots drawn headless: the view mapping, and pixels of a drawing rendered through
// the shared scene renderer, written as PNG and read back.
#include "render/view/review_snapshot.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/store/surface_material.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "platform/image/image_file.h"
#include "render/view/ui_renderer.h"
#include "render/view/visible_bounds.h"
#include "tests/support/shown_as_filed_drawings.h"
#include "tests/support/solid_hatch_drawing.h"
#include "tests/support/temp_dir.h"
#include "tests/text/fonts/program_fonts_fixture.h"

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

constexpr std::uint32_t kReviewBackground = 0x232323;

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
        EXPECT_EQ(rgbAt(image, x, y), kReviewBackground) << x << ", " << y;
      }
    }
  }
}

TEST(ReviewSnapshot, FillsKeepTheirHolesAndPointsAreDotsOfAPixel) {
  Document doc;
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidShape;
  doc.store.addSurface(
      {{{20, 20}, {44, 20}, {44, 44}, {20, 44}}, {{28, 28}, {36, 28}, {36, 36}, {28, 36}}},
      doc.defaultEntityStyle(), solid);
  Vec2 point{10, 50};
  doc.store.addPoint(point, doc.defaultEntityStyle());
  const platform::DecodedImage image = snapshotOf(doc, 2);
  ASSERT_EQ(image.width, 64u);
  EXPECT_EQ(rgbAt(image, 24, 24), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(image, 32, 32), kReviewBackground);
  EXPECT_EQ(rgbAt(image, 2, 60), kReviewBackground);
  // A point of the default display is the one pixel it falls in, (10, 14), at full strength;
  // its neighbours stay empty.
  EXPECT_EQ(rgbAt(image, 10, 14), 0xFFFFFFu);
  for (const auto& [x, y] : {std::pair{9u, 14u}, {11u, 14u}, {10u, 13u}, {10u, 15u}, {9u, 13u}})
    EXPECT_EQ(rgbAt(image, x, y), kReviewBackground) << x << ", " << y;
}

// Saved snapshots: a renderer over the shipped fonts and a drawing with one line.
class SaveReviewSnapshotTest : public ::testing::Test {
 protected:
  SaveReviewSnapshotTest() : fonts_(test::shippedFonts()) {
    Vec2 a{0, 0};
    Vec2 b{100, 50};
    doc_.store.addLine(a, b, doc_.defaultEntityStyle());
  }
  void SetUp() override { ASSERT_TRUE(renderer_.initialize(nullptr, fonts_.programFolder())); }

  bool save(const std::filesystem::path& path, Aabb2 region = {0, 0, 100, 50},
            std::uint32_t width = 1280, std::uint32_t height = 800) {
    error_.clear();
    return renderer_.saveReviewSnapshot(path, doc_, region, width, height, &error_);
  }

  // Only the named entries are in the folder: no staged file was left behind.
  static std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ProgramFonts fonts_;
  test::TempDir dir_;
  Document doc_;
  UiRenderer renderer_;
  std::string error_;
};

TEST_F(SaveReviewSnapshotTest, WritesTheRegionAsAPngOfTheAskedSizeInANewFolder) {
  const std::filesystem::path path = dir_ / "archive" / "cloud 1" / "1.png";
  ASSERT_TRUE(save(path)) << error_;
  auto image = platform::decodeImageFile(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1280u);
  EXPECT_EQ(image->height, 800u);
  EXPECT_EQ(rgbAt(*image, 0, 0), kReviewBackground);
  // The line runs through the region's centre, which lands on the image's centre; its end
  // (100, 50) lies 50 units right of it at 1216 / 120 pixels per unit.
  EXPECT_NE(rgbAt(*image, 640, 400), kReviewBackground);
  EXPECT_NE(rgbAt(*image, 640 + 506, 400 - 253), kReviewBackground);
  EXPECT_EQ(rgbAt(*image, 640 + 520, 400 - 253), kReviewBackground);
  EXPECT_EQ(entriesOf(path.parent_path()), std::vector<std::string>{"1.png"});

  ASSERT_TRUE(save(dir_ / "narrow.png", {0, 0, 100, 50}, 100, 10000));
  image = platform::decodeImageFile(dir_ / "narrow.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 256u);
  EXPECT_EQ(image->height, 4096u);
}

// The solid HATCH entities of an imported drawing fill their boundaries in their colours, the
// hole of the first left empty, in a block as well as in model space.
TEST_F(SaveReviewSnapshotTest, SolidHatchesAreFilledInTheirColours) {
  Document drawing;
  std::string reason;
  ASSERT_TRUE(test::importSolidHatches(dir_.path(), drawing, &reason)) << reason;
  const Aabb2 region{0, 0, 270, 100};
  ASSERT_TRUE(
      renderer_.saveReviewSnapshot(dir_ / "hatches.png", drawing, region, 1280, 800, &error_))
      << error_;
  const auto image = platform::decodeImageFile(dir_ / "hatches.png");
  ASSERT_TRUE(image);
  const std::optional<ReviewSnapshotView> view = reviewSnapshotView(region, 1280, 800);
  ASSERT_TRUE(view);
  const auto pixelAt = [&](Vec2 p) {
    const platform::CanvasPoint at = view->map(p);
    return rgbAt(*image, static_cast<std::uint32_t>(at.x), static_cast<std::uint32_t>(at.y));
  };
  for (const test::SolidHatchSample& sample : test::kSolidHatchSamples)
    EXPECT_EQ(pixelAt(sample.inside), sample.rgb) << sample.inside.x << ", " << sample.inside.y;
  EXPECT_EQ(pixelAt(test::kSolidHatchHole), kReviewBackground);
}

// The drawings of shown_as_filed_dxf.py snapshot as the file says: invisible attributes stay
// hidden, the point takes the figure $PDMODE and $PDSIZE give it, the revision cloud shows beside
// two wipeouts while the one over the line hides it, the dimension's arrowheads are filled as its
// style says, a face shows its edges and a hatch its hole; far content snapshots whole within
// what zoom extents frames.
TEST_F(SaveReviewSnapshotTest, DrawingsShowWhatTheirFilesSay) {
  std::vector<test::ShownAsFiledDrawing> drawings;
  ASSERT_TRUE(test::writeShownAsFiledDrawings(dir_.path(), drawings, &error_)) << error_;
  for (const test::ShownAsFiledDrawing& drawing : drawings) {
    SCOPED_TRACE(drawing.file);
    Document document;
    ASSERT_TRUE(test::importShownAsFiled(dir_.path(), drawing.file, document, &error_)) << error_;
    const std::optional<Aabb2> extents = visibleBoundsWithXrefsDefault(document);
    ASSERT_TRUE(extents);
    const Aabb2 region = drawing.farContent ? *extents : drawing.ink;
    const std::filesystem::path png = dir_ / "shown.png";
    ASSERT_TRUE(renderer_.saveReviewSnapshot(png, document, region, 1280, 800, &error_)) << error_;
    const auto image = platform::decodeImageFile(png);
    ASSERT_TRUE(image);
    const std::optional<ReviewSnapshotView> view = reviewSnapshotView(region, 1280, 800);
    ASSERT_TRUE(view);
    for (const test::ShownSample& sample : drawing.samples) {
      SCOPED_TRACE(sample.what);
      const platform::CanvasPoint from = view->map({sample.box.minX, sample.box.maxY});
      const platform::CanvasPoint to = view->map({sample.box.maxX, sample.box.minY});
      bool inked = false;
      for (auto y = static_cast<std::uint32_t>(from.y); y <= static_cast<std::uint32_t>(to.y);
           ++y) {
        for (auto x = static_cast<std::uint32_t>(from.x); x <= static_cast<std::uint32_t>(to.x);
             ++x)
          inked = inked || rgbAt(*image, x, y) != kReviewBackground;
      }
      EXPECT_EQ(inked, sample.inked);
    }
    if (!drawing.farContent) continue;
    // Nothing runs to the snapshot's edges, inside which the view keeps a margin.
    for (std::uint32_t y = 0; y < image->height; ++y) {
      for (const std::uint32_t x : {0u, 1u, image->width - 2, image->width - 1})
        ASSERT_EQ(rgbAt(*image, x, y), kReviewBackground) << x << ", " << y;
    }
    for (std::uint32_t x = 0; x < image->width; ++x) {
      for (const std::uint32_t y : {0u, 1u, image->height - 2, image->height - 1})
        ASSERT_EQ(rgbAt(*image, x, y), kReviewBackground) << x << ", " << y;
    }
  }
}

TEST_F(SaveReviewSnapshotTest, RefusesWithTheReasonOfTheFirstFailure) {
  UiRenderer uninitialized;
  std::string reason;
  EXPECT_FALSE(
      uninitialized.saveReviewSnapshot(dir_ / "a.png", doc_, {0, 0, 1, 1}, 1280, 800, &reason));
  EXPECT_EQ(reason, "review renderer is not initialized");
  EXPECT_FALSE(save(dir_ / "a.png", Aabb2::empty()));
  EXPECT_EQ(error_, "review region is empty");
  EXPECT_FALSE(save(dir_ / "a.png", {5, 5, 5, 5}));
  EXPECT_EQ(error_, "review region has zero size");
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(save(dir_ / "file" / "a.png"));
  EXPECT_EQ(error_, "could not create review archive directory: " +
                        std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_FALSE(renderer_.saveReviewSnapshot(dir_ / "a.png", doc_, {5, 5, 5, 5}, 1, 1, nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.png"));
}

TEST_F(SaveReviewSnapshotTest, ALinkAtThePathIsReplacedAndNotWrittenThrough) {
  std::ofstream(dir_ / "target.txt") << "keep";
  std::filesystem::create_symlink(dir_ / "target.txt", dir_ / "snap.png");
  ASSERT_TRUE(save(dir_ / "snap.png")) << error_;
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "snap.png"));
  EXPECT_TRUE(platform::decodeImageFile(dir_ / "snap.png"));
  std::ifstream kept(dir_ / "target.txt");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "keep");
}

TEST_F(SaveReviewSnapshotTest, AFailedWriteKeepsTheOldFileAndLeavesNoStagedFile) {
  // A folder in the way of the rename.
  std::filesystem::create_directories(dir_ / "taken.png");
  EXPECT_FALSE(save(dir_ / "taken.png"));
  EXPECT_EQ(error_, "review PNG write failed");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "taken.png"));
  EXPECT_EQ(entriesOf(dir_.path()), std::vector<std::string>{"taken.png"});

  // A file size limit the PNG cannot fit under, in a child so that the limit stays there.
  ASSERT_TRUE(save(dir_ / "old.png"));
  const auto oldSize = std::filesystem::file_size(dir_ / "old.png");
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string reason;
    const bool saved =
        renderer_.saveReviewSnapshot(dir_ / "old.png", doc_, {0, 0, 1, 1}, 300, 300, &reason);
    _exit(!saved && reason == "review PNG write failed" ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "old.png"), oldSize);
  EXPECT_TRUE(platform::decodeImageFile(dir_ / "old.png"));
  EXPECT_EQ(entriesOf(dir_.path()), (std::vector<std::string>{"old.png", "taken.png"}));
}

}  // namespace
}  // namespace kv::ui
