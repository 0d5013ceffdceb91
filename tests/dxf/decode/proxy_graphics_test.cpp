// Proxy graphics streams written in code: what each record draws, how transforms and attributes
// act, and where a malformed or unknown record ends the picture.
#include "dxf/decode/internal/entities/proxy_graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tests/dxf/decode/proxy_stream.h"

namespace kv {
namespace {

using dxf_internal::ProxyPicture;
using dxf_internal::readProxyGraphics;
using test::ProxyData;
using test::ProxyStream;
using namespace test::proxy_record;

// Views the string's bytes in place, with an explicit size so that zero bytes inside the stream do
// not end it. The default scale leaves coordinates as they were written.
ProxyPicture readStream(const std::string& bytes, double unitScale = 1.0) {
  return readProxyGraphics(std::as_bytes(std::span(bytes.data(), bytes.size())), unitScale);
}

// Writes the count from the list itself, so count and points agree. Cases that need a false count
// build their data by hand. Two points give 52 bytes, or 60 with the record header.
ProxyData polylineData(std::initializer_list<Vec2> list) {
  ProxyData data;
  data.u32(static_cast<std::uint32_t>(list.size()));
  for (const Vec2 p : list)
    data.point(p.x, p.y);
  return data;
}

// A matrix given row by row: rotation by degrees about z, then a move by (tx, ty).
ProxyData turnAndMove(double degrees, double tx, double ty, double scale = 1.0) {
  // The scale is folded into the cosine and sine but not into tx and ty, so the move keeps its
  // length whatever the scale. Turning by 90 degrees and moving by (10, 20) takes (1, 0) to (10,
  // 21).
  const double c = std::cos(degrees * std::numbers::pi / 180) * scale;
  const double s = std::sin(degrees * std::numbers::pi / 180) * scale;
  ProxyData data;
  // The move stands in the last number of the first two rows. Written column by column, the same
  // values would turn the other way and lose the move.
  for (const double value :
       {c, -s, 0.0, tx, s, c, 0.0, ty, 0.0, 0.0, scale, 0.0, 0.0, 0.0, 0.0, 1.0})
    data.number(value);
  return data;
}

// Gives the piece at an index as the expected kind. A missing or different piece marks the test as
// failed but does not stop it, and the caller gets an empty piece. The reference points into the
// picture, so the picture has to outlive it.
template <typename Piece>
const Piece& pieceOf(const ProxyPicture& picture, std::size_t i) {
  // Static, so that the reference returned on failure stays valid after the call.
  static const Piece kNone{};
  // The index is tested first, as the second half reads the piece at that index.
  if (i >= picture.pieces.size() || !std::holds_alternative<Piece>(picture.pieces[i])) {
    ADD_FAILURE() << "piece " << i << " is missing or of another kind";
    return kNone;
  }
  return std::get<Piece>(picture.pieces[i]);
}

// Compares with a tolerance because turned points carry rounding: the cosine of 90 degrees comes
// out near 6e-17, not zero.
void expectProxyPoint(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(ProxyGraphics, DrawsPolylinesPolygonsAndFilledPolygonsInDrawingUnits) {
  // Fill is a state that lasts until it is changed: the polygon between the two fill records
  // becomes an area, the one before them an outline. The polyline with normals carries an extra
  // vector after its points, which must not be taken for a third point.
  const ProxyPicture picture =
      readStream(ProxyStream()
                     .record(kPolyline, polylineData({{0, 0}, {10, 0}, {10, 5}}))
                     .record(kPolygon, polylineData({{0, 0}, {1, 0}, {1, 1}}))
                     .record(kFill, ProxyData().u32(1))
                     .record(kPolygon, polylineData({{0, 0}, {2, 0}, {2, 2}}))
                     .record(kFill, ProxyData().u32(0))
                     .record(kPolylineWithNormals, polylineData({{1, 1}, {2, 2}}).point(0, 0, 1))
                     .record(kPolyline, polylineData({{3, 3}}))  // a point draws no line
                     .bytes(),
                 2.0);
  // An empty stop means that the stream was read to its end.
  EXPECT_EQ(picture.stop, "");
  // Seven records leave four pieces, since the two fill records and the polyline of one point add
  // none.
  ASSERT_EQ(picture.pieces.size(), 4u);
  const DxfPathGeometry& open = pieceOf<DxfPathGeometry>(picture, 0);
  EXPECT_EQ(open.points, (std::vector<Vec2>{{0, 0}, {20, 0}, {20, 10}}));
  EXPECT_EQ(open.closed, 0);
  // The vertices run parallel to the points, one for each.
  EXPECT_EQ(open.vertices.size(), 3u);
  EXPECT_EQ(pieceOf<DxfPathGeometry>(picture, 1).closed, 1);
  const DxfAreaGeometry& filled = pieceOf<DxfAreaGeometry>(picture, 2);
  ASSERT_EQ(filled.loops.size(), 1u);
  EXPECT_EQ(filled.loops[0], (std::vector<Vec2>{{0, 0}, {4, 0}, {4, 4}}));
  EXPECT_EQ(pieceOf<DxfPathGeometry>(picture, 3).points, (std::vector<Vec2>{{2, 2}, {4, 4}}));
  // The total covers the points of outlines and areas alike, 11 here. The lone point that drew
  // nothing is not in it.
  EXPECT_EQ(picture.points, 3u + 3u + 3u + 2u);
}

TEST(ProxyGraphics, DrawsCirclesAndArcsSeenFromAbove) {
  // An arc of no sweep draws nothing.
  const ProxyData noSweep =
      ProxyData().point(0, 0).number(1).point(0, 0, 1).point(1, 0).number(0).u32(0);
  // Ten records, of which the last two draw nothing: three points on one line fix no circle, and
  // the other arc has no sweep. The pieces checked below are numbered by the first eight.
  const ProxyPicture picture = readStream(
      ProxyStream()
          .record(kCircle, ProxyData().point(5, 5).number(2).point(0, 0, 1))
          .record(kCircle, ProxyData().point(5, 5).number(2).point(0, 0, -1))
          .record(kCircle, ProxyData().point(0, 0).number(1).point(0, 0.6, 0.8))
          .record(kCircle3p, ProxyData().point(0, 0).point(2, 0).point(1, 1))
          .record(kArc, ProxyData()
                            .point(0, 0)
                            .number(1)
                            .point(0, 0, 1)
                            .point(3, 0)
                            .number(std::numbers::pi / 2)
                            .u32(0))
          .record(kArc, ProxyData()
                            .point(0, 0)
                            .number(1)
                            .point(0, 0, 1)
                            .point(1, 0)
                            .number(-std::numbers::pi / 2)
                            .u32(0))
          .record(kArc3p, ProxyData().point(1, 0).point(0, 1).point(-1, 0))
          .record(kArc3p, ProxyData().point(-1, 0).point(0, 1).point(1, 0))
          .record(kArc3p, ProxyData().point(0, 0).point(1, 1).point(2, 2))  // on one line
          .record(kArc, noSweep)
          .bytes());
  EXPECT_EQ(picture.stop, "");
  ASSERT_EQ(picture.pieces.size(), 8u);
  for (const std::size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    const DxfPathGeometry& circle = pieceOf<DxfPathGeometry>(picture, i);
    EXPECT_EQ(circle.closed, 1);
    // A full turn is cut into steps of 2.5 degrees, and 360 / 2.5 = 144. The first point is not
    // repeated at the end, as the path is closed.
    EXPECT_EQ(circle.points.size(), 144u);
    for (const Vec2 p : circle.points)
      EXPECT_NEAR(std::hypot(p.x - 5, p.y - 5), 2.0, 1e-9);
    // Its exact frame comes with it, as with a CIRCLE record.
    EXPECT_NE(circle.source, nullptr);
  }
  // A tilted circle is an ellipse from above, without a circle's frame.
  const DxfPathGeometry& tilted = pieceOf<DxfPathGeometry>(picture, 2);
  EXPECT_EQ(tilted.source, nullptr);
  // The normal (0, 0.6, 0.8) tips the circle about the x axis, so from above its y extent shrinks
  // to 0.8 while x keeps the radius of 1.
  for (const Vec2 p : tilted.points)
    EXPECT_NEAR(p.x * p.x + p.y * p.y / (0.8 * 0.8), 1.0, 1e-9);
  // The circle through (0, 0), (2, 0) and (1, 1) has its centre at (1, 0) and a radius of 1.
  for (const Vec2 p : pieceOf<DxfPathGeometry>(picture, 3).points)
    EXPECT_NEAR(std::hypot(p.x - 1, p.y), 1.0, 1e-9);
  // A quarter from the start direction; clockwise, the same quarter below the x axis.
  const DxfPathGeometry& quarter = pieceOf<DxfPathGeometry>(picture, 4);
  // 90 degrees in steps of 2.5 make 36 segments, and an open path has one point more than
  // segments. The start direction was given as (3, 0), yet the arc begins at (1, 0): only its
  // direction counts, the radius sets the distance.
  EXPECT_EQ(quarter.points.size(), 37u);
  expectProxyPoint(quarter.points.front(), {1, 0});
  expectProxyPoint(quarter.points.back(), {0, 1});
  // A negative sweep is stored from its far end, so the points still run counterclockwise, from
  // (0, -1) up to (1, 0).
  const DxfPathGeometry& below = pieceOf<DxfPathGeometry>(picture, 5);
  expectProxyPoint(below.points.front(), {0, -1});
  expectProxyPoint(below.points.back(), {1, 0});
  // Through three points either way round: the upper half circle.
  for (const std::size_t i : {6u, 7u}) {
    SCOPED_TRACE(i);
    const DxfPathGeometry& half = pieceOf<DxfPathGeometry>(picture, i);
    // Half a turn is 72 steps of 2.5 degrees and so 73 points. Index 36 is the middle one, at 90
    // degrees.
    EXPECT_EQ(half.points.size(), 73u);
    expectProxyPoint(half.points[36], {0, 1});
    // The lower bound lies a hair under zero because the sine of a half turn does not round to
    // exactly zero.
    for (const Vec2 p : half.points)
      EXPECT_GE(p.y, -1e-12);
  }
}

TEST(ProxyGraphics, DrawsTextsOfEveryRecordType) {
  // Position, normal and text direction, the opening that the text records here share. The
  // direction (0, 1) is what gives the rotation of a quarter turn checked below.
  const ProxyData placement = ProxyData().point(1, 2).point(0, 0, 1).point(0, 1);
  // In the first two record types the string follows the sizes, while in the two later ones it
  // comes before them. Reading one layout as the other would take characters for numbers. The last
  // record holds an empty string and draws nothing, so five records give four pieces.
  const ProxyPicture picture = readStream(
      ProxyStream()
          .record(kText, ProxyData(placement).number(2.5).number(0.8).number(0.2).text(
                             "Caf\xE9"))  // ANSI_1252
          .record(kUnicodeText,
                  ProxyData(placement).number(2.5).number(1).number(0).utf16(u"\u03A9\u00BD"))
          .record(kText2, ProxyData(placement)
                              .text("AB")
                              .i32(2)
                              .i32(0)
                              .number(3)
                              .number(1)
                              .number(0)
                              .number(0)
                              .u32(0)
                              .u32(0)
                              .u32(0)
                              .u32(0)
                              .u32(0)
                              .text("txt")
                              .text(""))
          .record(
              kUnicodeText2,
              ProxyData(placement).utf16(u"X").i32(1).i32(0).number(4).number(1).number(0).number(
                  0))
          .record(kText, ProxyData(placement).number(2).number(1).number(0).text(""))
          .bytes(),
      10.0);
  EXPECT_EQ(picture.stop, "");
  ASSERT_EQ(picture.pieces.size(), 4u);
  const DxfTextGeometry& text = pieceOf<DxfTextGeometry>(picture, 0);
  // The byte E9 alone is not valid UTF-8, so it is read as ANSI_1252 and comes out re-encoded.
  EXPECT_EQ(text.text, "Caf\u00E9");
  expectProxyPoint(text.position, {10, 20});
  // The unit scale of 10 acts on lengths, so 2.5 becomes 25. The width factor is a ratio and the
  // oblique angle an angle, so both stay as written.
  EXPECT_NEAR(text.height, 25.0, 1e-9);
  EXPECT_NEAR(text.rotation, std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(text.slant.widthFactor, 0.8, 1e-12);
  EXPECT_EQ(text.slant.obliqueAngle, 0.2);
  EXPECT_FALSE(text.isMText);
  EXPECT_EQ(pieceOf<DxfTextGeometry>(picture, 1).text, "\u03A9\u00BD");
  EXPECT_EQ(pieceOf<DxfTextGeometry>(picture, 2).text, "AB");
  EXPECT_NEAR(pieceOf<DxfTextGeometry>(picture, 2).height, 30.0, 1e-9);
  EXPECT_EQ(pieceOf<DxfTextGeometry>(picture, 3).text, "X");
  EXPECT_NEAR(pieceOf<DxfTextGeometry>(picture, 3).height, 40.0, 1e-9);
}

TEST(ProxyGraphics, DrawsTheEdgesOfMeshesAndShells) {
  ProxyData mesh;
  // Two rows of three vertices, listed row by row. Were the two counts swapped, the lines would
  // join the wrong vertices.
  mesh.u32(2).u32(3);
  for (const Vec2 p : {Vec2{0, 0}, Vec2{1, 0}, Vec2{2, 0}, Vec2{0, 1}, Vec2{1, 1}, Vec2{2, 1}})
    mesh.point(p.x, p.y);
  ProxyData shell;
  shell.u32(4);
  for (const Vec2 p : {Vec2{0, 0}, Vec2{4, 0}, Vec2{4, 4}, Vec2{0, 4}})
    shell.point(p.x, p.y);
  // A face of four corners and a hole of three.
  shell.u32(9).i32(4).u32(0).u32(1).u32(2).u32(3).i32(-3).u32(0).u32(1).u32(2);
  const ProxyPicture picture =
      readStream(ProxyStream().record(kMesh, mesh).record(kShell, shell).bytes());
  EXPECT_EQ(picture.stop, "");
  // Two rows, three columns, one face and one hole.
  ASSERT_EQ(picture.pieces.size(), 7u);
  // Two row lines of three, then three column lines of two.
  EXPECT_EQ(pieceOf<DxfPathGeometry>(picture, 0).points,
            (std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(pieceOf<DxfPathGeometry>(picture, 1).points,
            (std::vector<Vec2>{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(pieceOf<DxfPathGeometry>(picture, 4).points, (std::vector<Vec2>{{2, 0}, {2, 1}}));
  const DxfPathGeometry& face = pieceOf<DxfPathGeometry>(picture, 5);
  EXPECT_EQ(face.points, (std::vector<Vec2>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
  EXPECT_EQ(face.closed, 1);
  // The hole is drawn as an outline of its own, from the absolute value of its corner count.
  EXPECT_EQ(pieceOf<DxfPathGeometry>(picture, 6).points.size(), 3u);
}

TEST(ProxyGraphics, PushedTransformsNestAndPop) {
  const ProxyData line = polylineData({{1, 0}, {2, 0}});
  // The same line is drawn at four depths: under the outer transform, under both, under the outer
  // one again, and under none.
  const ProxyPicture picture =
      readStream(ProxyStream()
                     .record(kPushMatrix, turnAndMove(90, 10, 20))
                     .record(kPolyline, line)
                     .record(kPushMatrix, turnAndMove(0, 0, 0, 2))
                     .record(kPolyline, line)
                     .record(kPopMatrix)
                     .record(kPolyline, line)
                     .record(kPopMatrix)
                     .record(kPopMatrix)  // one pop too many: nothing to pop
                     .record(kPolyline, line)
                     .bytes());
  EXPECT_EQ(picture.stop, "");
  ASSERT_EQ(picture.pieces.size(), 4u);
  // Returns a copy of the points, since the lambda's return type drops the reference.
  const auto ends = [&](std::size_t i) { return pieceOf<DxfPathGeometry>(picture, i).points; };
  // The turn takes (1, 0) to (0, 1), and the move by (10, 20) then gives (10, 21).
  expectProxyPoint(ends(0)[0], {10, 21});
  expectProxyPoint(ends(0)[1], {10, 22});
  // The inner scale acts first, then the outer turn and move.
  expectProxyPoint(ends(1)[0], {10, 22});
  // Scaling takes (2, 0) to (4, 0), the turn to (0, 4) and the move to (10, 24). With the outer
  // transform acting first, the scale would double the move too.
  expectProxyPoint(ends(1)[1], {10, 24});
  // Popping brings back the outer transform alone, so the result equals that of the first line.
  expectProxyPoint(ends(2)[1], {10, 22});
  // The surplus pop changes nothing: the line is drawn where it was written, and reading goes on.
  expectProxyPoint(ends(3)[1], {2, 0});
}

TEST(ProxyGraphics, StepsOverAttributesAndEndsAtAnUnknownRecord) {
  ProxyStream stream;
  stream.record(kExtents, ProxyData().point(0, 0).point(9, 9))
      .record(kColor, ProxyData().u32(1))
      .record(kLayer, ProxyData().u32(0))
      .record(kLinetype, ProxyData().u32(2))
      .record(kTrueColor, ProxyData().u32(0xC2FF0000))
      .record(kLineweight, ProxyData().u32(25))
      .record(kLinetypeScale, ProxyData().number(2))
      .record(kPushClip, ProxyData().u32(0).u32(0))
      .record(kPopClip)
      .record(kXline, ProxyData().point(0, 0).point(1, 0))
      .record(kRay, ProxyData().point(0, 0).point(0, 1))
      .record(kLwpolyline, ProxyData().raw("\x41\x42\x43\x44"))
      .record(kPolyline, polylineData({{0, 0}, {1, 1}}));
  // Taken before the unknown record is added, so it is the offset at which that record starts.
  // Measured any later, it would miss the byte named in the message.
  const std::size_t unknownAt = stream.bytes().size();
  stream.record(kPushMatrix2, turnAndMove(0, 5, 5))
      .record(kPolyline, polylineData({{0, 0}, {1, 1}}));
  const ProxyPicture picture = readStream(stream.bytes());
  // Only the polyline ahead of the unknown record is drawn. The one behind it is not, although the
  // stream holds it whole.
  ASSERT_EQ(picture.pieces.size(), 1u);
  // Thirteen records come before, and the count in the message starts at 1. Records that are
  // stepped over are counted too.
  EXPECT_EQ(picture.stop,
            "record 14 at byte " + std::to_string(unknownAt) + " is of type 30, which is not read");
  // The xline and the ray share one counter. They leave no piece and do not end the picture.
  EXPECT_EQ(picture.raysLeftOut, 2u);
  EXPECT_EQ(picture.lightPolylinesLeftOut, 1u);
}

TEST(ProxyGraphics, AMalformedRecordEndsThePictureAndSaysWhy) {
  // Its 8 bytes of header and 60 of record make 68, which is why a bad record appended to it is
  // reported at byte 68.
  const std::string good = ProxyStream().record(kPolyline, polylineData({{0, 0}, {1, 1}})).bytes();
  // A record after a good one, which takes 60 bytes from byte 8.
  const auto after = [&](std::uint32_t type, const ProxyData& data) {
    return ProxyStream()
        .record(kPolyline, polylineData({{0, 0}, {1, 1}}))
        .record(type, data)
        .bytes();
  };
  const double nan = std::nan("");
  // A record's size includes its own 8-byte header, so a size of 4 is too small and one of 64 too
  // large when just the header is there. Strings with zero bytes inside are built with an explicit
  // length of 8, as a plain literal would end at the first zero.
  const struct {
    const char* what;
    std::string bytes;
    // Is 1 except where scaling itself has to fail: 1e308 is finite, but ten times that overflows
    // a double.
    double unitScale;
    // Pieces expected to survive: 1 where a good line comes first, 0 where the stream fails at
    // once or holds no record.
    std::size_t pieces;
    // The type is named only once the record's header and size have held up. A header alone is a
    // valid empty stream, so its reason is empty. In the last shell case the list announces 2
    // entries, while a face of two corners needs 3.
    std::string stop;
  } cases[] = {
      {"no bytes", "", 1, 0, "the stream of 0 bytes has no header"},
      {"a header alone", ProxyStream().bytes(), 1, 0, ""},
      {"a record header cut short", good + "\x10\x00", 1, 1,
       "record 2 at byte 68: its header runs past the stream's end"},
      {"a record shorter than its header",
       ProxyStream().raw(std::string("\x04\0\0\0\x06\0\0\0", 8)).bytes(), 1, 0,
       "record 1 at byte 8: its size of 4 bytes does not fit the stream"},
      {"a record longer than the stream",
       ProxyStream().raw(std::string("\x40\0\0\0\x06\0\0\0", 8)).bytes(), 1, 0,
       "record 1 at byte 8: its size of 64 bytes does not fit the stream"},
      {"a count past the record", after(kPolyline, ProxyData().u32(1000).point(0, 0)), 1, 1,
       "record 2 at byte 68 (type 6): a count of 1000 runs past the record's end"},
      {"a shell of more vertices than bytes", after(kShell, ProxyData().u32(0xFFFFFFFF)), 1, 1,
       "record 2 at byte 68 (type 9): a count of 4294967295 runs past the record's end"},
      {"a value that is no number", after(kPolyline, polylineData({{0, nan}, {1, 1}})), 1, 1,
       "record 2 at byte 68 (type 6): a value is not a finite number"},
      {"a coordinate out of range once scaled",
       after(kPolyline, polylineData({{1e308, 0}, {1, 1}})), 10, 1,
       "record 2 at byte 68 (type 6): a coordinate is out of range"},
      {"a circle cut short", after(kCircle, ProxyData().point(0, 0)), 1, 1,
       "record 2 at byte 68 (type 2): the record ends early"},
      {"a text without its end",
       after(kText,
             ProxyData().point(0, 0).point(0, 0, 1).point(1, 0).number(1).number(1).number(0).raw(
                 "abc")),
       1, 1, "record 2 at byte 68 (type 10): a text runs past the record's end"},
      {"a text of a byte no code page has",
       after(kText,
             ProxyData().point(0, 0).point(0, 0, 1).point(1, 0).number(1).number(1).number(0).text(
                 "\x81")),
       1, 1, "record 2 at byte 68 (type 10): a text is neither UTF-8 nor ANSI_1252"},
      {"half a surrogate pair",
       after(kUnicodeText,
             ProxyData().point(0, 0).point(0, 0, 1).point(1, 0).number(1).number(1).number(0).utf16(
                 u"\xDC00")),
       1, 1, "record 2 at byte 68 (type 36): a text is not valid UTF-16"},
      {"a face naming a vertex the shell lacks",
       after(kShell, ProxyData().u32(1).point(0, 0).u32(3).i32(2).u32(0).u32(7)), 1, 1,
       "record 2 at byte 68 (type 9): a face names vertex 7 of 1"},
      {"a face past its list",
       after(kShell, ProxyData().u32(1).point(0, 0).u32(2).i32(2).u32(0).u32(0)), 1, 1,
       "record 2 at byte 68 (type 9): a face runs past the face list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProxyPicture picture = readStream(c.bytes, c.unitScale);
    EXPECT_EQ(picture.pieces.size(), c.pieces);
    EXPECT_EQ(picture.stop, c.stop);
  }
}

TEST(ProxyGraphics, LimitsEndThePictureAndNameThemselves) {
  // Transforms may nest 64 deep, not 65.
  ProxyStream deep;
  // Each push moves by 1 along x and none is popped, so the point (0, 0) lands at (64, 0) only if
  // all 64 transforms act together.
  for (int i = 0; i < 64; ++i)
    deep.record(kPushMatrix, turnAndMove(0, 1, 0));
  deep.record(kPolyline, polylineData({{0, 0}, {1, 0}}));
  ProxyPicture picture = readStream(deep.bytes());
  EXPECT_EQ(picture.stop, "");
  ASSERT_EQ(picture.pieces.size(), 1u);
  expectProxyPoint(pieceOf<DxfPathGeometry>(picture, 0).points[0], {64, 0});
  // Appends to the same stream, still 64 deep, so this push is the 65th. The line drawn earlier
  // stays, and the one after the refused push is not drawn.
  deep.record(kPushMatrix, turnAndMove(0, 1, 0)).record(kPolyline, polylineData({{0, 0}, {1, 0}}));
  picture = readStream(deep.bytes());
  EXPECT_EQ(picture.pieces.size(), 1u);
  // Only the end is compared, because the message opens with the record's number and byte offset.
  EXPECT_TRUE(picture.stop.ends_with("(type 29): transforms nest deeper than 64 (limit 64)"))
      << picture.stop;

  // Each circle makes 144 points: one circle more than the limit holds ends the picture.
  const std::size_t fit = dxf_internal::kMaxProxyPicturePoints / 144;
  ProxyStream circles;
  // Runs one time more than fit, and that last circle goes over. At 64 bytes a circle the stream
  // stays below two million bytes, so the limit on its size does not come first.
  for (std::size_t i = 0; i <= fit; ++i)
    circles.record(kCircle, ProxyData().point(0, 0).number(1).point(0, 0, 1));
  picture = readStream(circles.bytes());
  // The circle that does not fit is left out whole, not drawn in part.
  EXPECT_EQ(picture.pieces.size(), fit);
  EXPECT_LE(picture.points, dxf_internal::kMaxProxyPicturePoints);
  EXPECT_TRUE(picture.stop.ends_with(
      "(type 2): the picture would need more points than the limit of 4194304"))
      << picture.stop;

  // A stream past its limit is not read at all.
  const std::string huge(dxf_internal::kMaxProxyGraphicsBytes + 1, '\0');
  EXPECT_EQ(readStream(huge).stop, "the stream of 16777217 bytes is not read (limit 16777216)");
}

}  // namespace
}  // namespace kv
