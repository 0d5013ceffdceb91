#include "exchange/threedm/threedm_stream_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <istream>
#include <stdexcept>
#include <string_view>

#include "core/encoding/utf8.h"

namespace kv {
namespace {

enum class GeometryKind : std::uint8_t {
  kNone = 0,
  kCurve = 1,
  kHatch = 2,
  kPoint = 3,
  kBrep = 4,
  kMesh = 5,
  kSurface = 6,
  kPointCloud = 7,
  kBrepForm = 8,
  kInstanceRef = 9,
  kOther = 10,
};

constexpr std::uint64_t kPointBytes = 24;
constexpr std::uint64_t kWeightedPointBytes = 32;
constexpr std::uint64_t kFaceBytes = 16;

// Points, faces and knots are copied out of the stream in bulk where the host's layout is the
// stream's: little-endian, a point three packed doubles, a face four packed u32.
constexpr bool kBulkCopies = std::endian::native == std::endian::little &&
                             sizeof(Vec3) == kPointBytes &&
                             sizeof(std::array<std::uint32_t, 4>) == kFaceBytes;

// Reads the stream where it lies in memory. `declared` is the size the caller announced; the
// bytes at hand may be fewer (a stream that ended early), and either end fails a read.
class StreamCursor {
 public:
  StreamCursor(std::string_view bytes, std::uint64_t declared)
      : bytes_(bytes.substr(0, std::min<std::uint64_t>(bytes.size(), declared))),
        declared_(declared) {}

  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("3DM bridge stream is malformed: ") + what + " at byte " +
                             std::to_string(at_));
  }

  // The next `length` bytes, consumed; fails before consuming anything.
  const char* take(std::uint64_t length) {
    if (length > bytes_.size() - at_) fail("record runs past the end of the stream");
    const char* data = bytes_.data() + at_;
    at_ += length;
    return data;
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }
  std::uint32_t u32() { return littleEndian<std::uint32_t>(take(4)); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  double f64() { return std::bit_cast<double>(littleEndian<std::uint64_t>(take(8))); }
  Vec3 point() {
    const double x = f64();
    const double y = f64();
    return {x, y, f64()};
  }
  bool flag() {
    const std::uint8_t value = u8();
    if (value > 1) fail("flag is neither 0 nor 1");
    return value == 1;
  }
  // A count whose items take at least itemBytes each must fit in what is left.
  std::uint32_t count(std::uint64_t itemBytes) {
    const std::uint32_t n = u32();
    if (n > remaining() / itemBytes) fail("count runs past the end of the stream");
    return n;
  }
  std::string text() {
    const std::uint32_t length = u32();
    if (length > kMaxThreeDmTextBytes) fail("text is longer than the limit");
    std::string value(take(length), length);
    if (!isValidUtf8(value)) fail("text is not valid UTF-8");
    return value;
  }
  std::string id() { return uuidToString(text()); }
  std::uint64_t available() const { return bytes_.size() - at_; }
  // What the caller's declared size leaves, whether or not the bytes are at hand.
  std::uint64_t remaining() const { return declared_ - at_; }

 private:
  // Assembled byte by byte so any host reads the stream's order; compilers make it one load.
  template <typename Unsigned>
  static Unsigned littleEndian(const char* data) {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof value; ++i)
      value |= static_cast<Unsigned>(static_cast<unsigned char>(data[i])) << (8 * i);
    return value;
  }

  std::string_view bytes_;
  std::uint64_t declared_;
  std::uint64_t at_ = 0;
};

// n items of itemBytes each into out, in bulk when the layouts agree, else one by one.
template <typename Item, typename ReadOne>
void readArray(StreamCursor& in, std::vector<Item>& out, std::uint64_t n, std::uint64_t itemBytes,
               ReadOne readOne) {
  // A stream that ends inside the array is read item by item, so it fails at the item it
  // fails at.
  if (kBulkCopies && n * itemBytes <= in.available()) {
    const char* data = in.take(n * itemBytes);
    out.resize(n);
    if (n != 0) std::memcpy(out.data(), data, n * itemBytes);
    return;
  }
  out.resize(n);
  for (Item& item : out)
    item = readOne();
}

std::vector<Vec3> readPoints(StreamCursor& in) {
  std::vector<Vec3> points;
  readArray(in, points, in.count(kPointBytes), kPointBytes, [&] { return in.point(); });
  return points;
}

std::vector<double> readKnots(StreamCursor& in, std::uint64_t expected) {
  const std::uint32_t n = in.count(8);
  if (n != expected) in.fail("knot count does not match order and control points");
  std::vector<double> knots;
  readArray(in, knots, n, 8, [&] { return in.f64(); });
  return knots;
}

void readWeightedPoints(StreamCursor& in, std::uint64_t n, std::vector<Vec3>& points,
                        std::vector<double>& weights) {
  if (n > in.remaining() / kWeightedPointBytes) in.fail("count runs past the end of the stream");
  points.resize(n);
  weights.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    points[i] = in.point();
    weights[i] = in.f64();
  }
}

std::uint32_t readOrder(StreamCursor& in) {
  const std::uint32_t order = in.u32();
  if (order == 1 || order > kMaxThreeDmNurbsOrder) in.fail("NURBS order out of range");
  return order;
}

ThreeDmCurve readCurve(StreamCursor& in) {
  ThreeDmCurve curve;
  curve.closed = in.flag();
  curve.polyline = readPoints(in);
  curve.domainStart = in.f64();
  curve.domainEnd = in.f64();
  ThreeDmNurbsCurve& nurbs = curve.nurbs;
  nurbs.order = readOrder(in);
  if (nurbs.order == 0) return curve;
  const std::uint32_t count = in.u32();
  if (count < nurbs.order) in.fail("fewer NURBS control points than the order");
  readWeightedPoints(in, count, nurbs.points, nurbs.weights);
  nurbs.knots = readKnots(in, std::uint64_t{nurbs.order} + count - 2);
  // Samples are taken over the NURBS form's own parameters.
  curve.domainStart = in.f64();
  curve.domainEnd = in.f64();
  return curve;
}

std::vector<ThreeDmCurve> readEdges(StreamCursor& in) {
  // An edge takes at least its flag, point count, two domain doubles and order.
  std::vector<ThreeDmCurve> edges(in.count(25));
  for (ThreeDmCurve& edge : edges)
    edge = readCurve(in);
  return edges;
}

void readNurbsSurface(StreamCursor& in, ThreeDmNurbsSurface& surface) {
  surface.orderU = readOrder(in);
  if (surface.orderU == 0) return;
  surface.orderV = readOrder(in);
  if (surface.orderV == 0) in.fail("NURBS order out of range");
  surface.countU = in.u32();
  surface.countV = in.u32();
  if (surface.countU < surface.orderU || surface.countV < surface.orderV) {
    in.fail("fewer NURBS control points than the order");
  }
  readWeightedPoints(in, std::uint64_t{surface.countU} * surface.countV, surface.points,
                     surface.weights);
  surface.knotsU = readKnots(in, std::uint64_t{surface.orderU} + surface.countU - 2);
  surface.knotsV = readKnots(in, std::uint64_t{surface.orderV} + surface.countV - 2);
  surface.domainU[0] = in.f64();
  surface.domainU[1] = in.f64();
  surface.domainV[0] = in.f64();
  surface.domainV[1] = in.f64();
}

ThreeDmNurbsSurface readSurface(StreamCursor& in) {
  ThreeDmNurbsSurface surface;
  readNurbsSurface(in, surface);
  surface.hasBrepForm = in.flag();
  if (surface.hasBrepForm) surface.brepEdges = readEdges(in);
  return surface;
}

ThreeDmMesh readMesh(StreamCursor& in) {
  ThreeDmMesh mesh;
  mesh.vertices = readPoints(in);
  readArray(in, mesh.faces, in.count(kFaceBytes), kFaceBytes, [&] {
    std::array<std::uint32_t, 4> face;
    for (std::uint32_t& index : face)
      index = in.u32();
    return face;
  });
  return mesh;
}

ThreeDmBrep readBrep(StreamCursor& in) {
  ThreeDmBrep brep;
  brep.edges = readEdges(in);
  // A face takes at least its mesh flag.
  brep.faceMeshes.resize(in.count(1));
  for (std::optional<ThreeDmMesh>& mesh : brep.faceMeshes) {
    if (in.flag()) mesh = readMesh(in);
  }
  return brep;
}

ThreeDmGeometry readGeometry(StreamCursor& in) {
  switch (static_cast<GeometryKind>(in.u8())) {
    case GeometryKind::kNone:
      return std::monostate{};
    case GeometryKind::kCurve:
      return readCurve(in);
    case GeometryKind::kHatch: {
      ThreeDmHatch hatch;
      hatch.loops.resize(in.count(4));
      for (auto& loop : hatch.loops)
        loop = readPoints(in);
      return hatch;
    }
    case GeometryKind::kPoint:
      return ThreeDmPoint{in.point()};
    case GeometryKind::kBrep:
      return readBrep(in);
    case GeometryKind::kMesh:
      return readMesh(in);
    case GeometryKind::kSurface:
      return readSurface(in);
    case GeometryKind::kPointCloud:
      return ThreeDmPointCloud{readPoints(in)};
    case GeometryKind::kBrepForm:
      return ThreeDmBrepForm{readEdges(in)};
    case GeometryKind::kInstanceRef: {
      ThreeDmInstanceRef reference;
      reference.definitionId = in.id();
      for (double& value : reference.xform)
        value = in.f64();
      return reference;
    }
    case GeometryKind::kOther:
      return ThreeDmOtherGeometry{};
  }
  in.fail("unknown geometry kind");
}

std::vector<ThreeDmViewport> readViews(StreamCursor& in) {
  // A view takes at least its name length, flags, four points and the near distance.
  std::vector<ThreeDmViewport> views(in.count(4 + 3 + 4 * kPointBytes + 8));
  for (ThreeDmViewport& view : views) {
    view.name = in.text();
    view.perspective = in.flag();
    view.validCamera = in.flag();
    view.cameraLocation = in.point();
    view.cameraX = in.point();
    view.cameraY = in.point();
    view.cameraZ = in.point();
    view.validFrustum = in.flag();
    view.frustumNear = in.f64();
  }
  return views;
}

// Up to `size` bytes of the stream, fewer when it ends first; grown as bytes arrive, so a size
// larger than the stream reserves nothing.
std::string readStreamBytes(std::istream& in, std::uint64_t size) {
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  std::string bytes;
  while (bytes.size() < size && in) {
    const std::size_t at = bytes.size();
    const std::uint64_t want = std::min(kChunk, size - at);
    bytes.resize(at + want);
    in.read(bytes.data() + at, static_cast<std::streamsize>(want));
    bytes.resize(at + static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

}  // namespace

ThreeDmModel readThreeDmModelStream(std::string_view bytes, std::uint64_t size) {
  StreamCursor cursor(bytes, size);
  char magic[8];
  for (char& c : magic)
    c = static_cast<char>(cursor.u8());
  if (std::memcmp(magic, kThreeDmModelStreamMagic, sizeof magic) != 0) cursor.fail("bad magic");
  if (cursor.u32() != kThreeDmStreamVersion) cursor.fail("unsupported version");

  ThreeDmModel model;
  model.applicationName = cursor.text();
  model.unitSystem = cursor.i32();
  model.layers.resize(cursor.count(12));
  for (ThreeDmLayer& layer : model.layers) {
    layer.index = cursor.i32();
    layer.name = cursor.text();
    layer.red = cursor.u8();
    layer.green = cursor.u8();
    layer.blue = cursor.u8();
    layer.visible = cursor.flag();
  }
  model.definitions.resize(cursor.count(12));
  for (ThreeDmInstanceDefinition& definition : model.definitions) {
    definition.id = cursor.id();
    definition.name = cursor.text();
    definition.memberIds.resize(cursor.count(4));
    for (std::string& member : definition.memberIds)
      member = cursor.id();
  }
  model.objects.resize(cursor.count(15));
  for (ThreeDmObject& object : model.objects) {
    object.id = cursor.id();
    ThreeDmAttributes& a = object.attributes;
    a.layerIndex = cursor.i32();
    a.colorSource = cursor.u8();
    a.red = cursor.u8();
    a.green = cursor.u8();
    a.blue = cursor.u8();
    a.mode = cursor.u8();
    a.instanceDefinitionObject = cursor.flag();
    object.geometry = readGeometry(cursor);
  }
  model.views = readViews(cursor);
  model.namedViews = readViews(cursor);
  if (cursor.remaining() != 0) cursor.fail("bytes left after the last record");
  return model;
}

ThreeDmModel readThreeDmModelStream(std::istream& in, std::uint64_t size) {
  return readThreeDmModelStream(readStreamBytes(in, size), size);
}

bool parseThreeDmModelStream(std::string_view bytes, ThreeDmModel* model, std::string* reason) {
  try {
    *model = readThreeDmModelStream(bytes, bytes.size());
    return true;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return false;
  }
}

bool parseThreeDmModelStream(std::istream& in, std::uint64_t size, ThreeDmModel* model,
                             std::string* reason) {
  try {
    *model = readThreeDmModelStream(in, size);
    return true;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return false;
  }
}

}  // namespace kv
