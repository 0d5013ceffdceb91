// The reader of the bridge's model stream: a good stream in every geometry class, and the exact
// reason for each kind of damage.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/threedm/threedm_stream_reader.h"
#include "tests/exchange/threedm/threedm_stream_writer.h"

namespace kv {
namespace {

using test::ModelStreamWriter;

constexpr char kId[] = "0000000a-0000-4000-8000-00000000000a";

bool parse(const std::string& bytes, ThreeDmModel* model, std::string* reason) {
  std::istringstream in(bytes);
  return parseThreeDmModelStream(in, bytes.size(), model, reason);
}

// A curve up to its knots: open, no polyline, domain, order 2 over two points.
ModelStreamWriter& curveBeforeKnots(ModelStreamWriter& w) {
  return w.u8(0).u32(0).f64(0).f64(1).u32(2).u32(2).point(0, 0, 0).f64(1).point(3, 4, 5).f64(1);
}

// The whole curve: knots 0 and 1, then the NURBS domain.
ModelStreamWriter& line(ModelStreamWriter& w) {
  return curveBeforeKnots(w).u32(2).f64(0).f64(1).f64(0).f64(1);
}

std::string goodStream() {
  ModelStreamWriter w;
  w.header();
  w.u32(1).u32(0).text("Walls").u8(1).u8(2).u8(3).u8(1);
  w.u32(1).text(kId).text("Block").u32(1).text(kId);
  w.u32(5);
  w.objectHead(kId).u8(1);
  line(w);
  w.objectHead(kId)
      .u8(5)
      .u32(3)
      .point(0, 0, 0)
      .point(1, 0, 0)
      .point(0, 1, 0)
      .u32(1)
      .u32(0)
      .u32(1)
      .u32(2)
      .u32(2);
  w.objectHead(kId).u8(9).text(kId);
  for (int i = 0; i < 16; ++i)
    w.f64(i % 5 == 0 ? 1.0 : 0.0);
  w.objectHead("not an id").u8(4).u32(1);
  line(w);
  // Two faces: the first without a cached mesh, the second with one triangle.
  w.u32(2).u8(0).u8(1).u32(3).point(0, 0, 0).point(1, 0, 0).point(0, 1, 0).u32(1);
  w.u32(0).u32(1).u32(2).u32(2);
  // A surface without NURBS form whose brep form has one edge.
  w.objectHead(kId).u8(6).u32(0).u8(1).u32(1);
  line(w);
  w.u32(1)
      .text("Perspective")
      .u8(1)
      .u8(1)
      .point(0, 0, 10)
      .point(1, 0, 0)
      .point(0, 1, 0)
      .point(0, 0, 1)
      .u8(1)
      .f64(0.5);
  w.u32(0);
  return w.bytes();
}

TEST(ThreeDmStreamReader, ReadsEveryPart) {
  ThreeDmModel model;
  std::string reason;
  ASSERT_TRUE(parse(goodStream(), &model, &reason)) << reason;
  EXPECT_EQ(model.applicationName, "app");
  EXPECT_EQ(model.unitSystem, kThreeDmUnitMillimeters);
  ASSERT_EQ(model.layers.size(), 1u);
  EXPECT_EQ(model.layers[0].name, "Walls");
  EXPECT_EQ(model.layers[0].blue, 3);
  ASSERT_EQ(model.definitions.size(), 1u);
  // Ids arrive in the library's text form: upper-case digits.
  EXPECT_EQ(model.definitions[0].id, "0000000A-0000-4000-8000-00000000000A");
  ASSERT_EQ(model.objects.size(), 5u);
  const auto& curve = std::get<ThreeDmCurve>(model.objects[0].geometry);
  EXPECT_EQ(curve.nurbs.order, 2u);
  EXPECT_EQ(curve.nurbs.points[1], (Vec3{3, 4, 5}));
  EXPECT_EQ(std::get<ThreeDmMesh>(model.objects[1].geometry).faces.size(), 1u);
  EXPECT_EQ(std::get<ThreeDmInstanceRef>(model.objects[2].geometry).xform[5], 1.0);
  EXPECT_EQ(model.objects[3].id, "");  // Not an id: empty text form.
  const auto& brep = std::get<ThreeDmBrep>(model.objects[3].geometry);
  EXPECT_EQ(brep.edges.size(), 1u);
  ASSERT_EQ(brep.faceMeshes.size(), 2u);
  EXPECT_FALSE(brep.faceMeshes[0]);
  ASSERT_TRUE(brep.faceMeshes[1]);
  EXPECT_EQ(brep.faceMeshes[1]->vertices.size(), 3u);
  const auto& surface = std::get<ThreeDmNurbsSurface>(model.objects[4].geometry);
  EXPECT_EQ(surface.orderU, 0u);
  EXPECT_TRUE(surface.hasBrepForm);
  EXPECT_EQ(surface.brepEdges.size(), 1u);
  ASSERT_EQ(model.views.size(), 1u);
  EXPECT_EQ(model.views[0].frustumNear, 0.5);
  EXPECT_TRUE(model.namedViews.empty());
}

TEST(ThreeDmStreamReader, MagicIsPinned) {
  EXPECT_EQ(std::string(kThreeDmModelStreamMagic), "KV3DMMOD");
  EXPECT_EQ(kThreeDmStreamVersion, 2u);
}

TEST(ThreeDmStreamReader, RejectsDamage) {
  const std::string good = goodStream();
  ModelStreamWriter hugeCount;
  hugeCount.header().u32(0xFFFFFFFF);
  ModelStreamWriter badUtf8;
  badUtf8.header().u32(1).u32(0).text("\xC3(").u8(0).u8(0).u8(0).u8(1);
  ModelStreamWriter badKind;
  badKind.header().u32(0).u32(0).u32(1).objectHead(kId).u8(42);
  ModelStreamWriter knots;
  knots.header().u32(0).u32(0).u32(1).objectHead(kId).u8(1);
  curveBeforeKnots(knots).u32(3).f64(0).f64(0).f64(1);
  ModelStreamWriter order;
  order.header().u32(0).u32(0).u32(1).objectHead(kId).u8(1).u8(0).u32(0).f64(0).f64(1).u32(65);
  ModelStreamWriter flag;
  flag.header().u32(1).u32(0).text("L").u8(0).u8(0).u8(0).u8(7);
  ModelStreamWriter longText;
  longText.header().u32(1).u32(0).text(std::string(kMaxThreeDmTextBytes + 1, 'a'));
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", "", "record runs past the end of the stream at byte 0"},
      {"wrong magic", "KV3DMMOX" + good.substr(8), "bad magic at byte 8"},
      {"version 1", good.substr(0, 8) + std::string("\x01\0\0\0", 4) + good.substr(12),
       "unsupported version at byte 12"},
      {"newer version", good.substr(0, 8) + std::string("\x03\0\0\0", 4) + good.substr(12),
       "unsupported version at byte 12"},
      {"truncated", good.substr(0, good.size() - 3),
       "record runs past the end of the stream at byte 1265"},
      {"trailing byte", good + "x", "bytes left after the last record at byte 1269"},
      {"count past the end", hugeCount.bytes(), "count runs past the end of the stream at byte 27"},
      {"invalid UTF-8", badUtf8.bytes(), "text is not valid UTF-8 at byte 37"},
      {"unknown geometry kind", badKind.bytes(), "unknown geometry kind at byte 86"},
      {"knot count", knots.bytes(),
       "knot count does not match order and control points at byte 183"},
      {"order", order.bytes(), "NURBS order out of range at byte 111"},
      {"flag", flag.bytes(), "flag is neither 0 nor 1 at byte 40"},
      {"text too long", longText.bytes(), "text is longer than the limit at byte 35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeDmModel model;
    model.applicationName = "untouched";
    std::string reason;
    EXPECT_FALSE(parse(c.bytes, &model, &reason));
    EXPECT_EQ(reason, std::string("3DM bridge stream is malformed: ") + c.reason);
    EXPECT_EQ(model.applicationName, "untouched");
  }
}

// The bridge's stream is parsed where it lies; arrays are taken in bulk and must come out as
// the stream reader gives them value by value.
TEST(ThreeDmStreamReader, InPlaceReadMatchesStreamedRead) {
  const std::string bytes = goodStream();
  ThreeDmModel streamed;
  ThreeDmModel inPlace;
  std::string reason;
  ASSERT_TRUE(parse(bytes, &streamed, &reason)) << reason;
  ASSERT_TRUE(parseThreeDmModelStream(std::string_view(bytes), &inPlace, &reason)) << reason;
  ASSERT_EQ(inPlace.objects.size(), streamed.objects.size());
  const auto& curve = std::get<ThreeDmCurve>(inPlace.objects[0].geometry);
  EXPECT_EQ(curve.nurbs.points, std::get<ThreeDmCurve>(streamed.objects[0].geometry).nurbs.points);
  EXPECT_EQ(curve.nurbs.knots, (std::vector<double>{0.0, 1.0}));
  const auto& mesh = std::get<ThreeDmMesh>(inPlace.objects[1].geometry);
  EXPECT_EQ(mesh.vertices, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  ASSERT_EQ(mesh.faces.size(), 1u);
  EXPECT_EQ(mesh.faces[0], (std::array<std::uint32_t, 4>{0, 1, 2, 2}));
  EXPECT_EQ(std::get<ThreeDmBrep>(inPlace.objects[3].geometry).faceMeshes[1]->faces, mesh.faces);
  EXPECT_EQ(inPlace.views[0].cameraLocation, (Vec3{0, 0, 10}));
}

// A stream that ends before the size its caller declared fails inside an array at the value
// that runs past the end, as it would value by value; a declared size that the stream does have
// fails at the count.
TEST(ThreeDmStreamReader, ArrayCutShortFailsAtTheValueItEndsIn) {
  ModelStreamWriter w;
  w.header().u32(0).u32(0).u32(1).objectHead(kId).u8(5).u32(3);
  const std::size_t points = w.bytes().size();
  w.point(0, 0, 0).point(1, 0, 0).point(0, 1, 0).u32(0).u32(0).u32(0);
  const std::string cut = w.bytes().substr(0, points + 24 + 10);
  std::istringstream in(cut);
  ThreeDmModel model;
  std::string reason;
  EXPECT_FALSE(parseThreeDmModelStream(in, w.bytes().size(), &model, &reason));
  EXPECT_EQ(reason,
            "3DM bridge stream is malformed: record runs past the end of the stream at "
            "byte " +
                std::to_string(points + 32));
  EXPECT_FALSE(parseThreeDmModelStream(std::string_view(cut), &model, &reason));
  EXPECT_EQ(reason,
            "3DM bridge stream is malformed: count runs past the end of the stream at "
            "byte " +
                std::to_string(points));
}

// The seeds of the stream's fuzz target are whole models, so fuzzing starts from the importer.
TEST(ThreeDmStreamReader, FuzzSeedsAreWholeModels) {
  for (const char* seed : {"circle", "cube_mesh", "definitions_views", "extrusion_mesh",
                           "closed_cube_mesh", "cube_brep", "cube_brep_and_three_others"}) {
    SCOPED_TRACE(seed);
    const std::filesystem::path path = std::filesystem::path(KV_SOURCE_DIR) /
                                       "tests/fuzz/corpus/threedm_stream_fuzz" /
                                       (std::string(seed) + ".stream");
    std::ifstream in(path, std::ios::binary);
    ThreeDmModel model;
    std::string reason;
    EXPECT_TRUE(parseThreeDmModelStream(in, std::filesystem::file_size(path), &model, &reason))
        << reason;
    EXPECT_FALSE(model.objects.empty());
  }
}

}  // namespace
}  // namespace kv
