// The proxy graphics stream: a bounded cursor over each record, the records that draw, the ones
// that set what the next ones draw with, and the transforms they push.
#include "dxf/decode/internal/entities/proxy_graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

#include "core/codec/little_endian.h"
#include "core/encoding/utf8.h"
#include "core/store/surface_material.h"
#include "core/text/cad_text.h"
#include "dxf/decode/internal/entities/framed_curve.h"
#include "dxf/dxf_code_page.h"

namespace kv::dxf_internal {
namespace {

constexpr std::size_t kStreamHeaderBytes = 8;  // stream size, record count
constexpr std::size_t kRecordHeaderBytes = 8;  // record size, record type
constexpr std::size_t kPointBytes = 24;        // three doubles
constexpr std::size_t kTransformValues = 16;   // a 4 x 4 matrix, row by row
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The record types of the stream.
constexpr std::uint32_t kExtents = 1;
constexpr std::uint32_t kCircle = 2;
constexpr std::uint32_t kCircleThreePoints = 3;
constexpr std::uint32_t kArc = 4;
constexpr std::uint32_t kArcThreePoints = 5;
constexpr std::uint32_t kPolyline = 6;
constexpr std::uint32_t kPolygon = 7;
constexpr std::uint32_t kMesh = 8;
constexpr std::uint32_t kShell = 9;
constexpr std::uint32_t kText = 10;
constexpr std::uint32_t kTextWithStyle = 11;
constexpr std::uint32_t kConstructionLine = 12;
constexpr std::uint32_t kRay = 13;
constexpr std::uint32_t kColor = 14;
constexpr std::uint32_t kLayer = 16;
constexpr std::uint32_t kLinetype = 18;
constexpr std::uint32_t kMarker = 19;
constexpr std::uint32_t kFill = 20;
constexpr std::uint32_t kTrueColor = 22;
constexpr std::uint32_t kLineweight = 23;
constexpr std::uint32_t kLinetypeScale = 24;
constexpr std::uint32_t kThickness = 25;
constexpr std::uint32_t kPlotStyle = 26;
constexpr std::uint32_t kPushClip = 27;
constexpr std::uint32_t kPopClip = 28;
constexpr std::uint32_t kPushTransform = 29;
constexpr std::uint32_t kPopTransform = 31;
constexpr std::uint32_t kPolylineWithNormal = 32;
constexpr std::uint32_t kLightPolyline = 33;
constexpr std::uint32_t kMaterial = 34;
constexpr std::uint32_t kMapper = 35;
constexpr std::uint32_t kUnicodeText = 36;
constexpr std::uint32_t kUnicodeTextWithStyle = 38;

// Pieces of the picture, as the entity decoders make them.
constexpr std::uint8_t kPolylineKind = 2;

// A fault in one record: the picture ends before it, saying why.
struct RecordFault {
  std::string why;
};

[[noreturn]] void fail(std::string why) {
  throw RecordFault{std::move(why)};
}

struct Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

Point3 operator+(Point3 a, Point3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3 operator-(Point3 a, Point3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 operator*(Point3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double dot3(Point3 a, Point3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3 cross3(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length3(Point3 a) {
  return std::sqrt(dot3(a, a));
}
// The unit vector along a, or none when a has no direction.
std::optional<Point3> unit3(Point3 a) {
  const double length = length3(a);
  if (!(length > 1e-12) || !std::isfinite(length)) return std::nullopt;
  return a * (1.0 / length);
}

// A direction square to the normal, by the rule that gives a drawing's object coordinates.
Point3 squareTo(Point3 normal) {
  constexpr double kArbitraryAxisBound = 1.0 / 64.0;
  const Point3 helper =
      std::fabs(normal.x) < kArbitraryAxisBound && std::fabs(normal.y) < kArbitraryAxisBound
          ? Point3{0, 1, 0}
          : Point3{0, 0, 1};
  return unit3(cross3(helper, normal)).value_or(Point3{1, 0, 0});
}

// The data of one record, read only within its own bytes.
class RecordCursor {
 public:
  explicit RecordCursor(std::span<const std::byte> data) : data_(data) {}

  std::size_t remaining() const { return data_.size() - at_; }

  // Fails unless count items of itemBytes each could still follow, before anything is sized by
  // the count.
  void requireItems(std::uint64_t count, std::size_t itemBytes) const {
    if (count > remaining() / itemBytes)
      fail("a count of " + std::to_string(count) + " runs past the record's end");
  }

  std::uint32_t u32() { return loadU32Le(take(4)); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

  double number() {
    const double value = loadF64Le(take(8));
    if (!std::isfinite(value)) fail("a value is not a finite number");
    return value;
  }

  Point3 point() {
    const double x = number();
    const double y = number();
    const double z = number();
    return {x, y, z};
  }

  // Bytes up to a zero byte, then on to the next multiple of four from the record's start.
  std::string_view paddedBytes() {
    for (std::size_t end = at_; end < data_.size(); ++end) {
      if (data_[end] != std::byte{0}) continue;
      const std::string_view text(reinterpret_cast<const char*>(data_.data()) + at_, end - at_);
      skipTo(end + 1);
      return text;
    }
    fail("a text runs past the record's end");
  }

  // UTF-16 code units, little-endian, up to a zero unit, then on to the next multiple of four.
  std::string paddedUtf16() {
    std::string text;
    while (true) {
      const std::uint32_t unit = loadU16Le(take(2));
      if (unit == 0) break;
      std::uint32_t codePoint = unit;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const std::uint32_t low = loadU16Le(take(2));
        if (low < 0xDC00 || low > 0xDFFF) fail("a text is not valid UTF-16");
        codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        fail("a text is not valid UTF-16");
      }
      appendUtf8(text, codePoint);
    }
    skipTo(at_);
    return text;
  }

 private:
  const std::byte* take(std::size_t n) {
    if (n > remaining()) fail("the record ends early");
    const std::byte* at = data_.data() + at_;
    at_ += n;
    return at;
  }

  void skipTo(std::size_t at) { at_ = std::min((at + 3) / 4 * 4, data_.size()); }

  std::span<const std::byte> data_;
  std::size_t at_ = 0;
};

// A map of space: rows x', y' and z' of (x, y, z, 1).
struct Transform3 {
  std::array<std::array<double, 4>, 3> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

  Point3 apply(Point3 p) const { return applyLinear(p) + Point3{m[0][3], m[1][3], m[2][3]}; }
  Point3 applyLinear(Point3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  // This map after inner: inner applies first.
  Transform3 after(const Transform3& inner) const {
    Transform3 out;
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 4; ++c) {
        double value = c == 3 ? m[r][3] : 0.0;
        for (std::size_t k = 0; k < 3; ++k)
          value += m[r][k] * inner.m[k][c];
        out.m[r][c] = value;
      }
    }
    return out;
  }
};

// The text of a record as UTF-8: single bytes are UTF-8 already or the drawing's ANSI code page.
std::string byteText(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  constexpr std::uint32_t kAnsiLatin = 1252;
  std::string text;
  if (!transcodeToUtf8(bytes, kAnsiLatin, text)) fail("a text is neither UTF-8 nor ANSI_1252");
  return text;
}

class PictureBuilder {
 public:
  explicit PictureBuilder(double unitScale) : unitScale_(unitScale) {}

  // Draws one record, or steps over it; false for a type the reader does not know, whose
  // effect on the records after it cannot be told. Faults leave the picture as it was.
  bool record(std::uint32_t type, RecordCursor& data) {
    switch (type) {
      case kCircle: {
        const Point3 centre = data.point();
        const double radius = data.number();
        const Point3 normal = unit3(data.point()).value_or(Point3{0, 0, 1});
        const Point3 u = squareTo(normal);
        addCurve(centre, u * radius, cross3(normal, u) * radius, 0.0, kTwoPi, true);
        return true;
      }
      case kCircleThreePoints: {
        const Point3 a = data.point();
        const Point3 b = data.point();
        const Point3 c = data.point();
        addArcThrough(a, b, c, true);
        return true;
      }
      case kArc: {
        const Point3 centre = data.point();
        const double radius = data.number();
        const Point3 normal = unit3(data.point()).value_or(Point3{0, 0, 1});
        const Point3 startVector = data.point();
        double sweep = data.number();
        const std::optional<Point3> u = unit3(startVector - normal * dot3(startVector, normal));
        if (!u) return true;  // no start direction: nothing to draw
        Point3 v = cross3(normal, *u);
        if (sweep < 0.0) {
          v = v * -1.0;
          sweep = -sweep;
        }
        if (!(sweep > 0.0)) return true;  // an arc of no sweep draws nothing
        addCurve(centre, *u * radius, v * radius, 0.0, std::min(sweep, kTwoPi), sweep >= kTwoPi);
        return true;
      }
      case kArcThreePoints: {
        const Point3 a = data.point();
        const Point3 b = data.point();
        const Point3 c = data.point();
        addArcThrough(a, b, c, false);
        return true;
      }
      case kPolyline:
      case kPolygon:
      case kPolylineWithNormal:
        addPolyline(data, type == kPolygon);
        return true;
      case kMesh:
        addMesh(data);
        return true;
      case kShell:
        addShell(data);
        return true;
      case kText:
      case kUnicodeText:
      case kTextWithStyle:
      case kUnicodeTextWithStyle:
        addText(data, type);
        return true;
      case kConstructionLine:
      case kRay:
        data.point();
        data.point();
        ++picture.raysLeftOut;
        return true;
      case kLightPolyline:
        ++picture.lightPolylinesLeftOut;
        return true;
      case kFill:
        fill_ = data.u32() != 0;
        return true;
      case kPushTransform:
        pushTransform(data);
        return true;
      case kPopTransform:
        if (!transforms_.empty()) transforms_.pop_back();
        return true;
      case kExtents:
      case kColor:
      case kLayer:
      case kLinetype:
      case kMarker:
      case kTrueColor:
      case kLineweight:
      case kLinetypeScale:
      case kThickness:
      case kPlotStyle:
      case kPushClip:
      case kPopClip:
      case kMaterial:
      case kMapper:
        return true;
      default:
        return false;
    }
  }

  ProxyPicture picture;

 private:
  Transform3 current() const { return transforms_.empty() ? Transform3{} : transforms_.back(); }

  Vec2 place(Point3 p) const {
    const Point3 mapped = current().apply(p);
    const Vec2 placed{mapped.x * unitScale_, mapped.y * unitScale_};
    if (!isFinite(placed)) fail("a coordinate is out of range");
    return placed;
  }

  Vec2 placeVector(Point3 v) const {
    const Point3 mapped = current().applyLinear(v);
    const Vec2 placed{mapped.x * unitScale_, mapped.y * unitScale_};
    if (!isFinite(placed)) fail("a coordinate is out of range");
    return placed;
  }

  void count(std::size_t points) {
    if (points > kMaxProxyPicturePoints - picture.points) {
      fail("the picture would need more points than the limit of " +
           std::to_string(kMaxProxyPicturePoints));
    }
  }

  void add(DxfCompositePiece piece, std::size_t points) {
    count(points);
    picture.points += points;
    picture.pieces.push_back(std::move(piece));
  }

  DxfPathGeometry polylinePath(std::vector<Vec2> points, bool closed) const {
    DxfPathGeometry path;
    path.kind = kPolylineKind;
    path.closed = closed ? 1 : 0;
    path.vertices.reserve(points.size());
    for (const Vec2 point : points)
      path.vertices.push_back({point});
    path.points = std::move(points);
    return path;
  }

  // The curve centre + u cos t + v sin t, t from start over sweep, as seen from above.
  void addCurve(Point3 centre, Point3 u, Point3 v, double start, double sweep, bool full) {
    CurveFrame frame{place(centre), placeVector(u), placeVector(v),
                     start,         sweep,          static_cast<std::uint8_t>(full ? 1 : 0)};
    // Seen from below, the same points run the other way round a frame that turns forwards.
    if (cross(frame.axisX, frame.axisY) < 0.0) {
      frame.axisY = frame.axisY * -1.0;
      frame.start = -(start + sweep);
    }
    // A circle of no radius, or one seen exactly edge on from a point, draws nothing.
    if (!(lengthSquared(frame.axisX) > 0.0) && !(lengthSquared(frame.axisY) > 0.0)) return;
    DxfPathGeometry path = dxfFramedCurvePath(frame);
    for (const Vec2 point : path.points) {
      if (!isFinite(point)) fail("a coordinate is out of range");
    }
    const std::size_t points = path.points.size();
    add(std::move(path), points);
  }

  // The arc from a through b to c, or the whole circle through them; none when they lie on
  // one line.
  void addArcThrough(Point3 a, Point3 b, Point3 c, bool full) {
    const Point3 ab = b - a;
    const Point3 ac = c - a;
    const Point3 n = cross3(ab, ac);
    const double nn = dot3(n, n);
    if (!(nn > 1e-24) || !std::isfinite(nn)) return;
    const Point3 centre =
        a + (cross3(n, ab) * dot3(ac, ac) + cross3(ac, n) * dot3(ab, ab)) * (1.0 / (2.0 * nn));
    const double radius = length3(a - centre);
    const std::optional<Point3> u = unit3(a - centre);
    const std::optional<Point3> normal = unit3(n);
    if (!u || !normal) return;
    const Point3 v = cross3(*normal, *u);
    double end = std::atan2(dot3(c - centre, v), dot3(c - centre, *u));
    if (end <= 0.0) end += kTwoPi;
    addCurve(centre, *u * radius, v * radius, 0.0, full ? kTwoPi : end, full);
  }

  void addPolyline(RecordCursor& data, bool polygon) {
    const std::uint32_t count = data.u32();
    data.requireItems(count, kPointBytes);
    std::vector<Vec2> points;
    points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
      points.push_back(place(data.point()));
    // A single point, or two at one place, draws no line.
    if (points.size() < 2 || (points.size() == 2 && points[0] == points[1])) return;
    const std::size_t size = points.size();
    if (polygon && fill_ && size >= 3) {
      DxfAreaGeometry area;
      area.loops.push_back(std::move(points));
      area.material.kind = kMaterialSolidShape;
      add(std::move(area), size);
      return;
    }
    add(polylinePath(std::move(points), polygon), size);
  }

  // A grid of rows by columns of vertices: its row lines and its column lines.
  void addMesh(RecordCursor& data) {
    const std::uint32_t rows = data.u32();
    const std::uint32_t columns = data.u32();
    const std::uint64_t vertices = std::uint64_t{rows} * columns;
    data.requireItems(vertices, kPointBytes);
    std::vector<Vec2> grid;
    grid.reserve(static_cast<std::size_t>(vertices));
    for (std::uint64_t i = 0; i < vertices; ++i)
      grid.push_back(place(data.point()));
    count(static_cast<std::size_t>(2 * vertices));
    std::vector<DxfCompositePiece> lines;
    for (std::uint32_t r = 0; r < rows && columns >= 2; ++r)
      lines.emplace_back(polylinePath(
          {grid.begin() + std::size_t{r} * columns, grid.begin() + std::size_t{r + 1} * columns},
          false));
    for (std::uint32_t c = 0; c < columns && rows >= 2; ++c) {
      std::vector<Vec2> column;
      column.reserve(rows);
      for (std::uint32_t r = 0; r < rows; ++r)
        column.push_back(grid[std::size_t{r} * columns + c]);
      lines.emplace_back(polylinePath(std::move(column), false));
    }
    for (DxfCompositePiece& line : lines) {
      const std::size_t size = std::get<DxfPathGeometry>(line).points.size();
      add(std::move(line), size);
    }
  }

  // Vertices and a list of faces, each its vertex count (negative for a hole) and the indices:
  // every face's outline.
  void addShell(RecordCursor& data) {
    const std::uint32_t vertexCount = data.u32();
    data.requireItems(vertexCount, kPointBytes);
    std::vector<Vec2> vertices;
    vertices.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i)
      vertices.push_back(place(data.point()));
    const std::uint32_t entries = data.u32();
    data.requireItems(entries, 4);
    std::vector<DxfPathGeometry> faces;
    std::size_t points = 0;
    for (std::uint64_t read = 0; read < entries;) {
      const std::int64_t signedCount = data.i32();
      const std::uint64_t corners = static_cast<std::uint64_t>(std::llabs(signedCount));
      read += 1 + corners;
      if (read > entries) fail("a face runs past the face list");
      std::vector<Vec2> outline;
      outline.reserve(static_cast<std::size_t>(corners));
      for (std::uint64_t k = 0; k < corners; ++k) {
        const std::uint32_t index = data.u32();
        if (index >= vertexCount) {
          fail("a face names vertex " + std::to_string(index) + " of " +
               std::to_string(vertexCount));
        }
        outline.push_back(vertices[index]);
      }
      if (outline.size() < 2) continue;
      points += outline.size();
      count(points);
      faces.push_back(polylinePath(std::move(outline), true));
    }
    for (DxfPathGeometry& face : faces) {
      const std::size_t size = face.points.size();
      add(std::move(face), size);
    }
  }

  void addText(RecordCursor& data, std::uint32_t type) {
    const bool unicode = type == kUnicodeText || type == kUnicodeTextWithStyle;
    const bool styled = type == kTextWithStyle || type == kUnicodeTextWithStyle;
    const Point3 start = data.point();
    const Point3 normal = unit3(data.point()).value_or(Point3{0, 0, 1});
    const Point3 direction = unit3(data.point()).value_or(squareTo(normal));
    std::string content;
    if (styled) {
      content = unicode ? data.paddedUtf16() : byteText(data.paddedBytes());
      data.i32();  // its length
      data.i32();  // raw, not to be read for codes
    }
    const double height = data.number();
    const double widthFactor = data.number();
    const double oblique = data.number();
    if (!styled) content = unicode ? data.paddedUtf16() : byteText(data.paddedBytes());
    const std::optional<Point3> up = unit3(cross3(normal, direction));
    if (!up) return;
    const Vec2 along = placeVector(direction);
    const Vec2 upward = placeVector(*up);
    const double alongLength = std::hypot(along.x, along.y);
    const double upLength = std::hypot(upward.x, upward.y);
    DxfTextGeometry text;
    text.text = normalizeCadText(content);
    text.height = height * upLength;
    // Seen edge on, or of no height or content, a text shows nothing.
    if (text.text.empty() || !(text.height > 0.0) || !(alongLength > 1e-12)) return;
    text.position = place(start);
    text.rotation = std::atan2(along.y, along.x);
    text.style = "STANDARD";
    text.slant.widthFactor = (widthFactor > 0.0 ? widthFactor : 1.0) * alongLength / upLength;
    text.slant.obliqueAngle = oblique;
    if (!std::isfinite(text.height) || !std::isfinite(text.slant.widthFactor))
      fail("a text size is out of range");
    add(std::move(text), 1);
  }

  void pushTransform(RecordCursor& data) {
    if (transforms_.size() >= kMaxProxyTransformDepth) {
      fail("transforms nest deeper than " + std::to_string(kMaxProxyTransformDepth) + " (limit " +
           std::to_string(kMaxProxyTransformDepth) + ")");
    }
    std::array<double, kTransformValues> values;
    for (double& value : values)
      value = data.number();
    Transform3 pushed;
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 4; ++c)
        pushed.m[r][c] = values[r * 4 + c];
    }
    transforms_.push_back(current().after(pushed));
  }

  const double unitScale_;
  std::vector<Transform3> transforms_;
  bool fill_ = false;
};

std::string recordPlace(std::uint64_t index, std::size_t at) {
  return "record " + std::to_string(index + 1) + " at byte " + std::to_string(at);
}

}  // namespace

ProxyPicture readProxyGraphics(std::span<const std::byte> stream, double unitScale) {
  PictureBuilder builder(unitScale);
  ProxyPicture& picture = builder.picture;
  if (stream.size() > kMaxProxyGraphicsBytes) {
    picture.stop = "the stream of " + std::to_string(stream.size()) + " bytes is not read (limit " +
                   std::to_string(kMaxProxyGraphicsBytes) + ")";
    return std::move(picture);
  }
  if (stream.size() < kStreamHeaderBytes) {
    picture.stop = "the stream of " + std::to_string(stream.size()) + " bytes has no header";
    return std::move(picture);
  }
  std::size_t at = kStreamHeaderBytes;
  for (std::uint64_t index = 0; at < stream.size(); ++index) {
    const std::size_t left = stream.size() - at;
    if (left < kRecordHeaderBytes) {
      picture.stop = recordPlace(index, at) + ": its header runs past the stream's end";
      break;
    }
    const std::uint32_t size = loadU32Le(stream.data() + at);
    const std::uint32_t type = loadU32Le(stream.data() + at + 4);
    if (size < kRecordHeaderBytes || size > left) {
      picture.stop = recordPlace(index, at) + ": its size of " + std::to_string(size) +
                     " bytes does not fit the stream";
      break;
    }
    RecordCursor data(stream.subspan(at + kRecordHeaderBytes, size - kRecordHeaderBytes));
    try {
      if (!builder.record(type, data)) {
        picture.stop =
            recordPlace(index, at) + " is of type " + std::to_string(type) + ", which is not read";
        break;
      }
    } catch (const RecordFault& fault) {
      picture.stop = recordPlace(index, at) + " (type " + std::to_string(type) + "): " + fault.why;
      break;
    }
    at += size;
  }
  return std::move(picture);
}

}  // namespace kv::dxf_internal
