// Decoding and encoding of spatial-metadata payloads and coordinate reads from source payloads.
#include "core/cad_source/spatial_source.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/cad_source/cad_entity_source.h"
#include "tests/core/cad_source/payload_builder.h"

namespace kv {
namespace {

using test::expectErrorMessage;
using test::PayloadBuilder;

// Checks decoding of spatial-metadata payloads into field lists, encoding of such lists into a new
// source, and reads of single coordinates from raw bytes. A payload starts with a 32-bit version
// and a 32-bit field count, and the fields follow without gaps. Refusals are matched by exception
// type and full message, so rewording an error in the decoder breaks these tests. Limits are
// tested from both sides: the refused values are in one test and the largest accepted ones in
// another.
TEST(SpatialSource, EmptyFieldListAndTrailingByte) {
  PayloadBuilder empty;
  empty.u32(1).u32(0);
  ASSERT_EQ(empty.size(), 8u);
  EXPECT_TRUE(decodeCadSourceFields(empty.source(CadSourceKind::kSpatialMetadata).get()).empty());
  // The same builder now holds 9 bytes. The declared zero fields end at byte 8, so the extra byte
  // must be refused, not ignored.
  empty.u8(0);
  expectErrorMessage<std::runtime_error>(
      [&] { decodeCadSourceFields(empty.source(CadSourceKind::kSpatialMetadata).get()); },
      "trailing spatial source bytes");
}

TEST(SpatialSource, RefusesMalformedPayloads) {
  struct Case {
    const char* name;
    PayloadBuilder payload;
    const char* message;
  };
  // Wraps one complete field in a valid header, so only the field's own contents can cause the
  // refusal. The value count written always matches the values given.
  const auto withField = [](const std::string& name, std::uint8_t arity,
                            std::vector<double> values) {
    PayloadBuilder b;
    b.u32(1).u32(1).field(name, arity, values);
    return b;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Case> cases;
  cases.push_back({"empty payload", PayloadBuilder{}, "truncated spatial source"});
  // The chained calls return an lvalue reference to the temporary, so std::move is needed to move
  // the builder into the case instead of copying it.
  cases.push_back({"version 2", std::move(PayloadBuilder{}.u32(2).u32(0)),
                   "unsupported spatial source version"});
  // One more than the 64 fields accepted below. No field bytes follow, so the bound has to be
  // checked before the first field is read.
  cases.push_back({"65 fields", std::move(PayloadBuilder{}.u32(1).u32(65)),
                   "spatial field count exceeds bound"});
  cases.push_back({"count without fields", std::move(PayloadBuilder{}.u32(1).u32(1)),
                   "truncated spatial source"});
  cases.push_back({"name of 0 bytes", withField("", 1, {1.0}), "invalid spatial field name"});
  cases.push_back({"name of 129 bytes", withField(std::string(129, 'n'), 1, {1.0}),
                   "invalid spatial field name"});
  // The name claims 5 bytes but only 3 remain. This counts as a bad name, not as a truncated
  // source.
  cases.push_back({"name past the end",
                   std::move(PayloadBuilder{}.u32(1).u32(1).u32(5).text("abc")),
                   "invalid spatial field name"});
  cases.push_back({"no arity byte", std::move(PayloadBuilder{}.u32(1).u32(1).u32(1).text("a")),
                   "truncated spatial field arity"});
  cases.push_back({"no value count",
                   std::move(PayloadBuilder{}.u32(1).u32(1).u32(1).text("a").u8(1)),
                   "truncated spatial source"});
  // Two values would divide evenly by 2, so the arity itself is what gets refused here.
  cases.push_back({"arity 2", withField("a", 2, {1.0, 2.0}), "invalid spatial coordinate count"});
  cases.push_back({"arity 3 with 4 values", withField("a", 3, {1, 2, 3, 4}),
                   "invalid spatial coordinate count"});
  // Two values need 16 bytes, but only 8 follow the count.
  cases.push_back({"count past the end",
                   std::move(PayloadBuilder{}.u32(1).u32(1).u32(1).text("a").u8(1).u32(2).f64(1.0)),
                   "invalid spatial coordinate count"});
  cases.push_back({"count above 6,000,000",
                   std::move(PayloadBuilder{}.u32(1).u32(1).u32(1).text("a").u8(1).u32(6000001)),
                   "invalid spatial coordinate count"});
  cases.push_back({"NaN value", withField("a", 1, {nan}), "nonfinite original spatial coordinate"});
  cases.push_back({"infinite value", withField("a", 1, {std::numeric_limits<double>::infinity()}),
                   "nonfinite original spatial coordinate"});
  for (const Case& c : cases) {
    // Adds the case name to a failure message, since all cases fail on the same line.
    SCOPED_TRACE(c.name);
    expectErrorMessage<std::runtime_error>(
        [&] { decodeCadSourceFields(c.payload.source(CadSourceKind::kSpatialMetadata).get()); },
        c.message);
  }
}

TEST(SpatialSource, MissingSourceKindOrPayload) {
  PayloadBuilder empty;
  empty.u32(1).u32(0);
  auto noPayload = makeCadEntitySource();
  noPayload->kind = CadSourceKind::kSpatialMetadata;
  // A null source, a well-formed payload under the wrong kind, and the right kind without a
  // payload all give the same error.
  const std::shared_ptr<const CadEntitySource> cases[] = {
      nullptr, empty.source(CadSourceKind::kRay), noPayload};
  for (const auto& source : cases) {
    expectErrorMessage<std::runtime_error>([&] { decodeCadSourceFields(source.get()); },
                                           "missing spatial CAD source");
  }
}

TEST(SpatialSource, AcceptsBoundaryValues) {
  PayloadBuilder b;
  b.u32(1).u32(3);
  // The longest accepted name, on a field with no values; an empty value list is valid.
  b.field(std::string(128, 'n'), 1, {});
  // The smallest positive double is finite, so it must pass the finiteness check and come back
  // exactly, not as zero.
  b.field("Tiny", 1, {std::numeric_limits<double>::denorm_min()});
  b.field("Center", 3, {1, 2, 3});
  const std::vector<SpatialSourceField> fields =
      decodeCadSourceFields(b.source(CadSourceKind::kSpatialMetadata).get());
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name.size(), 128u);
  EXPECT_TRUE(fields[0].values.empty());
  EXPECT_EQ(fields[1].values[0], std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(fields[2].arity, 3);

  PayloadBuilder many;
  many.u32(1).u32(64);
  // All 64 fields share one name, so repeated names must not be merged or refused.
  for (int i = 0; i < 64; ++i)
    many.field("F", 1, {double(i)});
  EXPECT_EQ(decodeCadSourceFields(many.source(CadSourceKind::kSpatialMetadata).get()).size(), 64u);
}

TEST(SpatialSource, EncodeDecodeRoundTripKeepsBaseAndOrder) {
  auto base = makeCadEntitySource();
  base->kind = CadSourceKind::kRay;
  base->placement = AffineFunction2D::translation({5, 6});
  base->preview = std::make_shared<const CadRasterPreview>();
  // The repeated name, the unsorted order and the empty field would reveal an encoder that merges,
  // sorts or drops entries.
  const std::vector<SpatialSourceField> fields = {{"Normal", 3, {0, 0, 1}},
                                                  {"Elevation", 1, {0.5}},
                                                  {"Normal", 3, {1, 0, 0}},
                                                  {"Empty", 1, {}}};
  const auto source = makeSpatialSource(base.get(), fields);
  EXPECT_EQ(source->kind, CadSourceKind::kSpatialMetadata);
  EXPECT_EQ(source->placement, base->placement);
  EXPECT_EQ(source->preview, base->preview);
  EXPECT_EQ(decodeCadSourceFields(source.get()), fields);
  // The new source takes the placement and preview of the base, but changing its kind must leave
  // the base as it was.
  EXPECT_EQ(base->kind, CadSourceKind::kRay);

  // Without a base the placement is the default one, and no fields leave just the 8 header bytes.
  const auto fresh = makeSpatialSource(nullptr, {});
  EXPECT_EQ(fresh->payload->size(), 8u);
  EXPECT_EQ(fresh->placement, AffineFunction2D{});
  EXPECT_TRUE(needsPlanarMarker(fields));
  EXPECT_FALSE(needsPlanarMarker({{"Kalvenor.Planar", 1, {1.0}}}));
}

TEST(CadEntitySource, CoordinateReadsAreBounded) {
  PayloadBuilder b;
  b.f64(1.5).f64(-2.0).f64(std::numeric_limits<double>::infinity());
  auto source = b.source(CadSourceKind::kRay);
  EXPECT_EQ(source->coordinateAt(0), 1.5);
  // The stored point (1.5, -2) is scaled and then shifted: 2 * 1.5 + 10 = 13 and 3 * -2 + 20 = 14.
  source->placement = AffineFunction2D{10, 20, 2, 0, 0, 3};
  EXPECT_EQ(source->placedPointAt(0), (Vec2{13, 14}));
  // The payload has 24 bytes, so a read at 16 just fits and fails only on the infinity, while a
  // read at 17 would need a 25th byte.
  expectErrorMessage<std::runtime_error>([&] { source->coordinateAt(16); },
                                         "nonfinite CAD source coordinate");
  expectErrorMessage<std::runtime_error>([&] { source->coordinateAt(17); },
                                         "truncated CAD source coordinate");
  // Adding 8 to this offset wraps around to 4, so a bounds check written as offset + 8 <= size
  // would wrongly let it through.
  expectErrorMessage<std::runtime_error>([&] { source->coordinateAt(SIZE_MAX - 3); },
                                         "truncated CAD source coordinate");
  expectErrorMessage<std::runtime_error>([] { makeCadEntitySource()->coordinateAt(0); },
                                         "truncated CAD source coordinate");
}

}  // namespace
}  // namespace kv
