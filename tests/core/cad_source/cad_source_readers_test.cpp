// Text frames, dimension sources, curve frames and STRETCH of CAD source payloads.
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/cad_source/dimension_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/cad_source/stretch_cad_source.h"
#include "core/cad_source/text_source_frame.h"
#include "core/codec/little_endian.h"
#include "core/store/entity_records.h"
#include "tests/core/cad_source/payload_builder.h"

namespace kv {
namespace {

using test::expectErrorMessage;
using test::PayloadBuilder;

// Checks the code that reads and rewrites CAD source payloads: text frames, dimension points,
// curve frames and the partial move made by STRETCH. A source keeps its coordinates in its own
// space together with a placement that maps them to the drawing, so many tests set a placement
// that is not the identity to show which space a value is in. The two rewriting calls return a
// source of their own, and the tests compare it with the input or feed it back in. Bad input is
// recognised by the exact text of the exception. This helper builds a source from named fields,
// each with an arity and its values.
std::shared_ptr<CadEntitySource> spatial(std::vector<SpatialSourceField> fields,
                                         AffineFunction2D placement = {}) {
  auto source = makeSpatialSource(nullptr, std::move(fields));
  source->placement = placement;
  return source;
}

TEST(TextSourceFrame, FieldsAndWidthCorrection) {
  EXPECT_EQ(decodeTextSourceFrame(nullptr), TextSourceFrame{});
  // The first two numbers are the translation and the other four the linear part: x is doubled and
  // y is kept.
  const AffineFunction2D stretchX{0, 0, 2, 0, 0, 1};
  const auto withHeight = spatial({{"Text.Height", 1, {2.5}},
                                   {"Text.EffectiveWidth", 1, {0.8}},
                                   {"Text.WidthFactor", 1, {0.0}},
                                   {"Text.LineSpacing", 1, {-1.0}},
                                   {"Text.Oblique", 1, {0.25}},
                                   {"Text.Oblique", 1, {0.5}},
                                   {"Text.StyleHeight", 3, {1, 2, 3}}},
                                  stretchX);
  const TextSourceFrame frame = decodeTextSourceFrame(withHeight.get());
  EXPECT_TRUE(frame.hasHeight);
  EXPECT_EQ(frame.height, 2.5);
  // The width runs along x, which the placement doubles: 0.8 * 2 = 1.6. The height stays 2.5.
  EXPECT_DOUBLE_EQ(frame.effectiveWidth, 1.6);  // doubled by the uneven placement
  EXPECT_EQ(frame.widthFactor, 1.0);            // 0 is ignored
  EXPECT_EQ(frame.lineSpacing, 1.0);            // negative is ignored
  EXPECT_EQ(frame.oblique, 0.5);                // the later field wins
  EXPECT_EQ(frame.styleHeight, 0.0);            // arity 3 is skipped

  // The same width and placement without a height field: the correction is not applied, and 0.8
  // comes back unchanged.
  const auto withoutHeight = spatial({{"Text.EffectiveWidth", 1, {0.8}}}, stretchX);
  EXPECT_EQ(decodeTextSourceFrame(withoutHeight.get()).effectiveWidth, 0.8);
}

TEST(DimensionSource, FillsPointsByType) {
  struct Case {
    std::uint8_t type;
    int p1, p2, p3;  // payload point index: 0 group 10, 1 g13, 2 g14, 3 g15, 4 g16, 5 g11
  };
  // Which stored points become p1, p2 and p3 depends on the type. Types 0 and 1 share one choice
  // and types 3 and 4 another, while type 2 differs from the first just in p3.
  const Case cases[] = {{0, 1, 2, 0}, {1, 1, 2, 0}, {2, 1, 2, 4}, {3, 3, 0, 5}, {4, 3, 0, 5}};
  // Stored point i lies at (10 + i, 20 + i), and the placement adds 100 to x, so point 1 is
  // expected at (111, 21).
  const auto expected = [](int i) { return Vec2{10.0 + i + 100, 20.0 + i}; };
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a std::uint8_t would be printed as a character.
    SCOPED_TRACE(int(c.type));
    auto source = test::dimensionPayload(c.type).source(CadSourceKind::kDimension);
    source->placement = AffineFunction2D::translation({100, 0});
    DimensionRecord record;
    applyDimensionSource(record, *source);
    EXPECT_EQ(record.dimensionType, c.type);
    EXPECT_EQ(record.p1, expected(c.p1));
    EXPECT_EQ(record.p2, expected(c.p2));
    EXPECT_EQ(record.p3, expected(c.p3));
    // These four slots hold the stored points 0, 3, 4 and 5 whatever the type, unlike p1 to p3.
    EXPECT_EQ(record.sourcePoints[0], expected(0));
    EXPECT_EQ(record.sourcePoints[1], expected(3));
    EXPECT_EQ(record.sourcePoints[2], expected(4));
    EXPECT_EQ(record.sourcePoints[3], expected(5));
    EXPECT_EQ(record.hasSourcePoints, 1);
  }
}

TEST(DimensionSource, RefusesBadPayloadsAndLeavesTheRecord) {
  // A valid payload is 193 bytes long, so one byte fewer and one byte more both test that the
  // length must match exactly.
  PayloadBuilder shorter = test::dimensionPayload(0);
  PayloadBuilder longer = test::dimensionPayload(0);
  longer.u8(0);
  std::vector<std::byte> cut = shorter.bytes();
  cut.pop_back();
  std::vector<std::byte> version2 = test::dimensionPayload(0).bytes();
  // Byte 0 holds the version and byte 2 is padding that must be zero. Each row spoils one thing in
  // an otherwise valid payload, so its message can be tied to that one check.
  version2[0] = std::byte{2};
  std::vector<std::byte> padding = test::dimensionPayload(0).bytes();
  padding[2] = std::byte{1};
  std::vector<std::byte> nanPoint = test::dimensionPayload(0).bytes();
  storeF64Le(nanPoint.data() + 29, std::numeric_limits<double>::quiet_NaN());
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"192 bytes", cut, "invalid DIMENSION source payload"},
      {"194 bytes", longer.bytes(), "invalid DIMENSION source payload"},
      {"version 2", version2, "invalid DIMENSION source payload"},
      {"non-zero padding", padding, "invalid DIMENSION source payload"},
      {"type 5", test::dimensionPayload(5).bytes(), "invalid DIMENSION source type"},
      {"NaN point", nanPoint, "nonfinite CAD source coordinate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = makeCadEntitySource();
    source->kind = CadSourceKind::kDimension;
    source->payload = std::make_shared<const CadPayload>(c.bytes);
    DimensionRecord record;
    // A marker value: if a point were written before the payload was fully checked, it would no
    // longer be (7, 7) after the throw.
    record.p1 = {7, 7};
    expectErrorMessage<std::runtime_error>([&] { applyDimensionSource(record, *source); },
                                           c.message);
    EXPECT_EQ(record.p1, (Vec2{7, 7}));
    EXPECT_EQ(record.hasSourcePoints, 0);
  }
  // A source without a payload is refused with the same message as one of the wrong length.
  auto noPayload = makeCadEntitySource();
  noPayload->kind = CadSourceKind::kDimension;
  DimensionRecord record;
  expectErrorMessage<std::runtime_error>([&] { applyDimensionSource(record, *noPayload); },
                                         "invalid DIMENSION source payload");
  // Another kind is ignored.
  applyDimensionSource(record, *test::rayPayload(0, 0, 1, 0).source(CadSourceKind::kRay));
  EXPECT_EQ(record.hasSourcePoints, 0);
}

TEST(CurveFrame, WrittenInSourceSpaceAndReadInDrawingSpace) {
  const AffineFunction2D placement{100, 50, 2, 0, 0, 2};
  // The base already has a curve field with the stale value 9 and a center whose z is 7. Attaching
  // the circle must replace the first and keep that z.
  const auto base = spatial({{"Center", 3, {0, 0, 7}}, {"Kalvenor.CurveSweep", 1, {9}}}, placement);
  // The circle is given in drawing space. Its center (110, 60) is stored as ((110 - 100) / 2, (60
  // - 50) / 2) = (5, 5).
  const CircularCurveParams circle{{110, 60}, {4, 0}, {0, 4}, 0.0, 2 * std::numbers::pi, 1};
  const auto once = attachCircularCurveMetadata(base.get(), circle);
  // Attaching to the result of the first call shows that the fields are replaced and not piled up.
  const auto twice = attachCircularCurveMetadata(once.get(), circle);
  const std::vector<SpatialSourceField> fields = decodeCadSourceFields(twice.get());
  int planar = 0, curveFields = 0;
  for (const SpatialSourceField& f : fields) {
    if (f.name == "Kalvenor.Planar") ++planar;
    // The prefix also matches the stale sweep field, so a leftover or a doubled field would push
    // the count above six.
    if (f.name.starts_with("Kalvenor.Curve")) ++curveFields;
    if (f.name == "Center") {
      EXPECT_EQ(f.values, (std::vector<double>{5, 5, 7}));
    }
  }
  EXPECT_EQ(planar, 1);
  EXPECT_EQ(curveFields, 6);
  EXPECT_EQ(twice->placement, placement);

  // Reading applies the placement again, so the center and the axes return in drawing space. The
  // sweep is an angle and is not scaled, which is why it can be compared exactly.
  const std::optional<CurveFrame> frame = readCurveFrame(twice.get());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->center, (Vec2{110, 60}));
  EXPECT_EQ(frame->axisX, (Vec2{4, 0}));
  EXPECT_EQ(frame->axisY, (Vec2{0, 4}));
  EXPECT_EQ(frame->sweep, 2 * std::numbers::pi);
  EXPECT_EQ(frame->isFullCurve, 1);

  // Fields too short for what they should hold are ignored rather than read past their values.
  const auto shortFields = spatial({{"Kalvenor.CurveKind", 1, {2.0}},
                                    {"Kalvenor.CurveCenter", 1, {5.0}},
                                    {"Kalvenor.CurveStart", 1, {}}});
  // The kind field is enough to get a frame; what the short fields should have supplied stays at
  // zero.
  const std::optional<CurveFrame> partial = readCurveFrame(shortFields.get());
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->center, (Vec2{0, 0}));
  EXPECT_EQ(partial->start, 0.0);
  EXPECT_EQ(partial->isFullCurve, 0);
  // The base has a sweep but no kind field, and that does not make a curve frame.
  EXPECT_FALSE(readCurveFrame(base.get()));
  EXPECT_FALSE(readCurveFrame(nullptr));
  // A null source is accepted when attaching: a new source is made to hold the metadata.
  EXPECT_TRUE(attachCircularCurveMetadata(nullptr, circle));
}

TEST(CurveFrame, RefusesOtherKindsAndSingularPlacements) {
  const CircularCurveParams arc{{0, 0}, {1, 0}, {0, 1}, 0.0, 1.0, 0};
  expectErrorMessage<std::runtime_error>(
      [&] {
        attachCircularCurveMetadata(test::rayPayload(0, 0, 1, 0).source(CadSourceKind::kRay).get(),
                                    arc);
      },
      "Circular source is not spatial metadata");
  // The linear part has determinant 1 * 0 - 0 * 2 = 0, so drawing points cannot be mapped back to
  // source space.
  const auto singular = spatial({}, AffineFunction2D{0, 0, 1, 0, 2, 0});
  expectErrorMessage<std::runtime_error>([&] { attachCircularCurveMetadata(singular.get(), arc); },
                                         "Circular source transform is singular");
}

TEST(StretchCadSource, MovesOnlyPointsInsideTheWindow) {
  PayloadBuilder face;
  // Four leading bytes, then four corners of three doubles each, then a 32-bit value: 4 + 4 * 24 +
  // 4 = 104 bytes. Corner k therefore starts at 4 + 24 * k, which gives the offsets 4, 28, 52 and
  // 76 used below. The different z values make a mixed-up corner visible.
  face.zeros(4).point(0, 0, 5).point(10, 0, 6).point(10, 10, 7).point(0, 10, 8).u32(0x5);
  ASSERT_EQ(face.size(), kFace3dSourceBytes);
  const auto source = face.source(CadSourceKind::kFace3d);
  // A copy of the bytes, taken so that the check below can prove that the source was not edited in
  // place.
  const std::vector<std::byte> before = *source->payload;
  // Window around corners 1 and 2 (x > 5).
  const auto stretched = stretchCadSource(source.get(), [](Vec2 p) { return p.x > 5; }, {1.5, 0});
  ASSERT_TRUE(stretched);
  EXPECT_EQ(*source->payload, before);
  EXPECT_EQ(stretched->placedPointAt(4), (Vec2{0, 0}));
  EXPECT_EQ(stretched->placedPointAt(28), (Vec2{11.5, 0}));
  EXPECT_EQ(stretched->placedPointAt(52), (Vec2{11.5, 10}));
  EXPECT_EQ(stretched->placedPointAt(76), (Vec2{0, 10}));
  // The z of a corner lies 16 bytes after its start, at 28 + 16 = 44 and 52 + 16 = 68. Both
  // corners moved in x, but their heights must stay.
  EXPECT_EQ(stretched->coordinateAt(44), 6.0);
  EXPECT_EQ(stretched->coordinateAt(68), 7.0);
}

TEST(StretchCadSource, SpatialFieldsSkipDirections) {
  const auto source = spatial({{"Center", 3, {1, 1, 3}},
                               {"Normal", 3, {1, 1, 1}},
                               {"Kalvenor.CurveCenter", 3, {1, 1, 0}},
                               {"Elevation", 1, {1}}},
                              AffineFunction2D::translation({10, 0}));
  // The window accepts any point, so a field that stays the same was passed over because of what
  // it is, not where it lies.
  const auto stretched = stretchCadSource(source.get(), [](Vec2) { return true; }, {0, 2});
  const std::vector<SpatialSourceField> fields = decodeCadSourceFields(stretched.get());
  // The center moves by 2 in y and keeps its z. The normal is a direction, the curve center is
  // left alone here, and the elevation is a single number, so those three keep their values.
  EXPECT_EQ(fields[0].values, (std::vector<double>{1, 3, 3}));
  EXPECT_EQ(fields[1].values, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(fields[2].values, (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(fields[3].values, (std::vector<double>{1}));
}

TEST(StretchCadSource, Refusals) {
  const auto inside = [](Vec2) { return true; };
  // No source means nothing to stretch, which is a null result and not an error.
  EXPECT_EQ(stretchCadSource(nullptr, inside, {1, 1}), nullptr);
  expectErrorMessage<std::runtime_error>(
      [&] {
        stretchCadSource(test::rayPayload(0, 0, 1, 0).source(CadSourceKind::kRay).get(), inside,
                         {1, 1});
      },
      "STRETCH cannot partially rewrite this original CAD payload");
  auto singular = test::dimensionPayload(0).source(CadSourceKind::kDimension);
  // The payload is a valid dimension, so the refusal can come just from the placement, which has
  // no inverse to carry the move back into source space.
  singular->placement = AffineFunction2D{0, 0, 0, 0, 0, 0};
  expectErrorMessage<std::runtime_error>(
      [&] {
        stretchCadSource(singular.get(), inside, {1, 1});
      },
      "STRETCH source transform is singular");
  // A face payload cut short is refused at the first point it cannot read.
  PayloadBuilder shortFace;
  // These 4 + 2 * 24 = 52 bytes end exactly where the third corner would begin.
  shortFace.zeros(4).point(0, 0, 0).point(1, 0, 0);
  expectErrorMessage<std::runtime_error>(
      [&] {
        stretchCadSource(shortFace.source(CadSourceKind::kFace3d).get(), inside, {1, 1});
      },
      "truncated CAD source coordinate");
  // A missing payload is reported like one that is too short, since its first coordinate cannot be
  // read.
  auto noPayload = makeCadEntitySource();
  noPayload->kind = CadSourceKind::kDimension;
  expectErrorMessage<std::runtime_error>(
      [&] {
        stretchCadSource(noPayload.get(), inside, {1, 1});
      },
      "truncated CAD source coordinate");
}

}  // namespace
}  // namespace kv
