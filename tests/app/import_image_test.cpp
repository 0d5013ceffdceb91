// IMPORTIMAGE typed in the window: the selection checks before any dialog, direct placement at
// the view's scale with the aspect kept, mapping onto a surface or a closed path, the decoder's
// refusal, and one undo step for each success.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/store/surface_material.h"
#include "platform/gfx/canvas.h"
#include "tests/app/created_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Runs IMPORTIMAGE against a real 1000 by 500 PNG written to a temporary folder. A test sets the
// selection, queues the file dialog's answer with choose() and only then submits the command,
// which takes that answer. What is selected decides the outcome: nothing places a new picture,
// while one surface or closed path receives the image.
struct ImageWindow : CreatedWindow {
  ImageWindow() {
    platform::ImageCanvas picture(1000, 500);
    picture.clear({1.0, 0.0, 1.0, 1.0});
    EXPECT_TRUE(picture.writePng(png));
  }
  // Queues one answer for the next file dialog, so it has to be called before the command is
  // submitted.
  void choose(const std::filesystem::path& path) {
    host.fileAnswers.push_back(msg::FileChoice{path.string(), 1});
  }
  Document& drawing() { return window.document; }
  // The path is closed only if the flag says so; the same helper also makes the open path that
  // must be refused.
  std::uint64_t closedPath(std::vector<Vec2> points, bool closed) {
    return drawing().store.addPath(points, closed, EntityKind::kPolyline,
                                   drawing().defaultEntityStyle());
  }

  // Declared before png, whose initialiser uses it, since members are built in the order of their
  // declaration. Both are ready when the constructor's body writes the picture.
  test::TempDir dir;
  std::filesystem::path png = dir / "magenta.png";
};

Aabb2 surfaceBox(Document& drawing, std::uint64_t id) {
  return drawing.store.entityBounds(id);
}

TEST(ImportImage, SelectionsAreCheckedBeforeTheDialog) {
  ImageWindow w;
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  const std::uint64_t line = w.drawing().store.addLine(a, b, w.drawing().defaultEntityStyle());
  const std::uint64_t open = w.closedPath({{0, 0}, {5, 0}, {5, 5}}, false);
  // Flagged as closed, yet two points enclose no area, so it gets the same refusal as the open
  // path.
  const std::uint64_t twoPoints = w.closedPath({{0, 0}, {5, 0}}, true);
  const struct {
    std::vector<std::uint64_t> selection;
    const char* status;
  } cases[] = {
      {{line, open},
       "IMPORTIMAGE: clear selection for direct placement, or select one closed boundary/surface"},
      {{open}, "IMPORTIMAGE: selected path must be closed"},
      {{twoPoints}, "IMPORTIMAGE: selected path must be closed"},
      {{line}, "IMPORTIMAGE: selected object is not a closed boundary/surface"},
  };
  // No dialog answer is queued for these cases. Each must be refused on the selection alone, and
  // the list of dialogs is still empty at the end.
  for (const auto& c : cases) {
    w.drawing().setEntitySelection(c.selection);
    w.submit("IMPORTIMAGE");
    EXPECT_EQ(w.window.statusText, c.status);
  }
  EXPECT_TRUE(w.host.fileDialogs.empty());
}

TEST(ImportImage, DirectPlacementKeepsTheAspectAtThreeHundredTwentyPixels) {
  const struct {
    double scale;
    double width;
    double height;
  } cases[] = {{2.0, 160.0, 80.0}, {1000.0, 1.0, 0.5}};
  // At scale 2, 320 pixels cover 160 drawing units, and the picture's ratio of 500 to 1000 makes
  // the height 80. At scale 1000 the division gives 0.32, but the width is held at 1 and the
  // height follows as 0.5.
  for (const auto& c : cases) {
    // A fresh window for each case, because an import leaves its picture selected and a second one
    // would map onto that surface instead of placing a new one.
    ImageWindow w;
    w.window.viewScale = c.scale;
    w.window.viewCentre = {50.0, 20.0};
    w.choose(w.png);
    w.submit("IMPORTIMAGE");
    ASSERT_EQ(w.host.fileDialogs.size(), 1u);
    EXPECT_EQ(w.host.fileDialogs[0].filters[0].pattern, "*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff");
    EXPECT_EQ(w.window.statusText,
              "Image inserted \u00b7 1000\u00d7500 px \u00b7 aspect preserved");
    ASSERT_EQ(w.drawing().selectedEntities.size(), 1u);
    const std::uint64_t id = w.drawing().selectedEntities[0];
    const Aabb2 box = surfaceBox(w.drawing(), id);
    EXPECT_DOUBLE_EQ(box.maxX - box.minX, c.width);
    EXPECT_DOUBLE_EQ(box.maxY - box.minY, c.height);
    EXPECT_DOUBLE_EQ((box.minX + box.maxX) / 2, 50.0);  // the view's centre: no cursor yet
    const std::optional<SurfaceMaterial> material = w.drawing().store.findSurfaceHatch(id);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->kind, kMaterialImage);
    EXPECT_EQ(material->imagePath, w.png.string());
    EXPECT_EQ(material->color, 0xFFFFFFu);

    // One undo takes the picture away.
    w.press('Z', 0x1A, msg::kModifierControl);
    EXPECT_FALSE(w.drawing().store.containsEntity(id));
  }
}

TEST(ImportImage, AnUnreadableImageAddsNothing) {
  ImageWindow w;
  // The name fits the dialog's filter but the content is plain text, so only decoding can find the
  // fault.
  const std::filesystem::path fake = w.dir / "notes.png";
  test::writeFileBytes(fake, "just text\n");
  // Taken before the command, so that an equal value afterwards shows the store was not changed.
  const std::uint64_t revision = w.drawing().store.revision;
  w.choose(fake);
  w.submit("IMPORTIMAGE");
  EXPECT_EQ(w.window.statusText, "IMPORTIMAGE: image decoder could not read dimensions");
  EXPECT_EQ(w.drawing().store.revision, revision);
}

TEST(ImportImage, MappingKeepsAHatchedSurfacesFieldsAndAddsASurfaceToAPath) {
  ImageWindow w;
  // The fields are given values of their own, so that a mapping which rebuilt the material from
  // defaults would show.
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  hatch.patternName = "ANSI31";
  hatch.patternScale = 2.0;
  hatch.color = 0x123456;
  const std::uint64_t surface = w.drawing().store.addSurface(
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, w.drawing().defaultEntityStyle(), hatch);
  w.drawing().setEntitySelection({surface});
  w.choose(w.png);
  w.submit("IMPORTIMAGE");
  EXPECT_EQ(w.window.statusText, "Image mapped to surface #" + std::to_string(surface));
  const std::optional<SurfaceMaterial> mapped = w.drawing().store.findSurfaceHatch(surface);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->kind, kMaterialImage);
  EXPECT_EQ(mapped->imagePath, w.png.string());
  EXPECT_EQ(mapped->patternName, "ANSI31");
  EXPECT_EQ(mapped->patternScale, 2.0);
  // The surface keeps its own colour, unlike a picture placed directly, which gets white.
  EXPECT_EQ(mapped->color, 0x123456u);
  EXPECT_EQ(w.drawing().selectedEntities, std::vector<std::uint64_t>{surface});

  const std::uint64_t path = w.closedPath({{20, 0}, {30, 0}, {30, 10}}, true);
  w.drawing().setEntitySelection({path});
  w.choose(w.png);
  w.submit("IMPORTIMAGE");
  // The boundary stays selected and the new surface follows it, so the order of the two ids
  // matters to the lines below.
  ASSERT_EQ(w.drawing().selectedEntities.size(), 2u);
  const std::uint64_t added = w.drawing().selectedEntities[1];
  EXPECT_EQ(w.drawing().selectedEntities[0], path);
  EXPECT_EQ(w.window.statusText, "Image mapped to boundary as surface #" + std::to_string(added));
  EXPECT_EQ(static_cast<EntityKind>(w.drawing().store.entityKind(added)), EntityKind::kSurface);
  // The surface takes the path's outline, here the box from (20, 0) to (30, 10), not the picture's
  // own proportions.
  EXPECT_EQ(surfaceBox(w.drawing(), added), surfaceBox(w.drawing(), path));
  EXPECT_TRUE(w.drawing().store.containsEntity(path));
}

}  // namespace
}  // namespace kv::ui
