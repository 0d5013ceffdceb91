// IMAGE comes in as its frame, a surface that shows its picture where the file its IMAGEDEF
// names is found beside the drawing, and saves back as an IMAGE with its IMAGEDEF. The name a
// drawing records is never followed out of the drawing's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cad_source/image_source.h"
#include "core/path/utf8_path.h"
#include "tests/dxf/decode/decode_test_records.h"
#include "tests/dxf/import/ezdxf_kind_drawing.h"

namespace kv {
namespace {

using test::dxfRecord;

struct StoredImage {
  std::vector<Vec2> frame;
  std::uint8_t materialKind = 0;
  std::string picture;
  std::optional<ImageFrame> placement;
};

std::vector<StoredImage> storedImages(Document& document) {
  std::vector<StoredImage> images;
  for (const std::uint64_t id : document.store.entityIds()) {
    const SurfaceMaterial* material = document.store.surfaceHatch(id);
    if (material == nullptr) continue;
    const std::span<const Vec2> loop = document.store.surfaceLoopPoints(id, 0);
    images.push_back({{loop.begin(), loop.end()},
                      material->kind,
                      material->imagePath,
                      imageFrameOf(document.store.cadSource(id).get())});
  }
  return images;
}

void expectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    test::expectNearPoint(actual[i], expected[i]);
}

// The fixture's five images of a 4 x 3 picture, 8 x 6 each, from the top-left corner on.
void expectFixtureImages(Document& document, const std::filesystem::path& folder) {
  const std::string picture = pathToUtf8(folder / "picture.png");
  const std::vector<StoredImage> images = storedImages(document);
  ASSERT_EQ(images.size(), 5u);
  // Upright and whole: the picture is shown.
  expectPoints(images[0].frame, {{10, 26}, {18, 26}, {18, 20}, {10, 20}});
  EXPECT_EQ(images[0].materialKind, kMaterialImage);
  EXPECT_EQ(images[0].picture, picture);
  ASSERT_TRUE(images[0].placement.has_value());
  test::expectNearPoint(images[0].placement->insertion, {10, 20});
  test::expectNearPoint(images[0].placement->u, {2, 0});
  EXPECT_EQ(images[0].placement->width, 4.0);
  EXPECT_EQ(images[0].placement->height, 3.0);
  // Turned a quarter about its corner: the frame alone, its picture kept for the save.
  expectPoints(images[1].frame, {{24, 20}, {24, 28}, {30, 28}, {30, 20}});
  EXPECT_EQ(images[1].materialKind, kMaterialRegionEdges);
  EXPECT_EQ(images[1].picture, picture);
  // Clipped to the triangle of three pixel corners.
  expectPoints(images[2].frame, {{50, 26}, {58, 26}, {50, 20}});
  EXPECT_EQ(images[2].materialKind, kMaterialRegionEdges);
  // Neither the Windows path nor the one up out of the folder is followed; their names stay.
  EXPECT_EQ(images[3].materialKind, kMaterialRegionEdges);
  EXPECT_EQ(images[3].picture, "D:\\elsewhere\\absent.png");
  EXPECT_EQ(images[4].materialKind, kMaterialRegionEdges);
  EXPECT_EQ(images[4].picture, "..\\secret.png");
}

TEST(DxfImages, ComeInAsTheirFramesShowingThePictureFoundBesideTheDrawing) {
  test::TempDir root;
  const std::filesystem::path folder = root / "drawing";
  std::filesystem::create_directory(folder);
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder, "images"));
  ASSERT_TRUE(std::filesystem::exists(root / "secret.png"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "images.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;
  expectFixtureImages(drawing.document, folder);

  const std::vector<std::string> notes = test::warningsWith(drawing.report, "IMAGE row");
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_NE(notes[0].find("kept as a surface showing its picture .\\picture.png, not as an "
                          "editable image"),
            std::string::npos);
  EXPECT_NE(notes[1].find("is not shown turned, mirrored or clipped"), std::string::npos);
  EXPECT_NE(notes[3].find("its picture D:\\elsewhere\\absent.png is not beside the drawing"),
            std::string::npos);
}

TEST(DxfImages, SaveWritesEachImageWithItsImageDefinition) {
  test::TempDir root;
  const std::filesystem::path folder = root / "drawing";
  std::filesystem::create_directory(folder);
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder, "images"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "images.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;

  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(folder / "saved.dxf", &error)) << error;
  test::EzdxfReading reading;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::readWithEzdxf(folder / "saved.dxf", reading));
  EXPECT_EQ(reading.blockTypes["*Model_Space"], "IMAGE IMAGE IMAGE IMAGE IMAGE");
  EXPECT_EQ(reading.auditErrors, std::vector<std::string>{});
  const std::string saved = test::readFileBytes(folder / "saved.dxf");
  EXPECT_NE(saved.find("\nACAD_IMAGE_DICT\n"), std::string::npos);
  EXPECT_NE(saved.find("\nIMAGEDEF_REACTOR\n"), std::string::npos);

  // Read again from beside the picture, the images are what they were.
  test::ImportedKind again = test::importKindDrawing(folder / "saved.dxf");
  ASSERT_TRUE(again.imported) << again.error;
  expectFixtureImages(again.document, folder);
}

TEST(DecodeDxfImage, RefusesAnImageWithoutPixelsOrArea) {
  struct Case {
    const char* name;
    DxfRecord record;
    const char* message;
  };
  const Case cases[] = {
      {"no size", dxfRecord("IMAGE", {{11, "1"}, {22, "1"}}), "IMAGE has no size in pixels"},
      {"under a pixel", dxfRecord("IMAGE", {{11, "1"}, {22, "1"}, {13, "0.5"}, {23, "4"}}),
       "IMAGE has no size in pixels"},
      {"seen edge on",
       dxfRecord("IMAGE", {{11, "1"}, {21, "0"}, {12, "2"}, {22, "0"}, {13, "4"}, {23, "4"}}),
       "IMAGE is degenerate to a line seen from above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = test::decodeOne(c.record);
    EXPECT_EQ(result.status, DecodedDxfStatus::kUnsupported);
    EXPECT_EQ(result.message, c.message);
  }
  // Without its definition it is its frame, and says so.
  const DecodedDxfEntity orphan = test::decodeOne(
      dxfRecord("IMAGE", {{11, "1"}, {22, "1"}, {13, "2"}, {23, "2"}, {340, "99"}}));
  ASSERT_EQ(orphan.status, DecodedDxfStatus::kGeometry) << orphan.message;
  EXPECT_EQ(orphan.message, "kept as its frame: it names no picture file");
  EXPECT_EQ(test::geometryOf<DxfAreaGeometry>(orphan).loops.at(0).size(), 4u);
}

}  // namespace
}  // namespace kv
