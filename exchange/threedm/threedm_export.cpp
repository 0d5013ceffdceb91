/*
 * Encodes a store's entities as one byte string and hands it to the bridge, which makes the 3DM
 * file from it. ObjectWriter gathers the object records in a buffer of its own, since their count
 * stands ahead of them in the request and is known only after the last entity. RequestWriter lays
 * the fields down without tags, so their order and widths are the format: a change here needs the
 * same change in the bridge.
 */
#include "exchange/threedm/threedm_export.h"

#include <algorithm>
#include <bit>
#include <span>

#include "core/hatch/hatch_segments.h"
#include "core/store/geometry_store.h"
#include "core/store/surface_material.h"
#include "exchange/threedm/threedm_stream_reader.h"

namespace kv {
namespace {

constexpr char kApplicationName[] = "Kalvenor Vintorela";
constexpr char kApplicationDetails[] = "Kalvenor Vintorela openNURBS export";

// Object kinds of a write request.
enum class RequestObject : std::uint8_t { kLine = 1, kPolyline = 2, kPoint = 3 };

// Integers go out lowest byte first by shifting, so the bytes do not depend on the host:
// u32(0x01020304) gives 04 03 02 01. Doubles keep their exact bits, and a text carries its byte
// count in front instead of a terminator.
class RequestWriter {
 public:
  void raw(std::string_view bytes) { out_.append(bytes); }
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
      u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    raw(s);
  }
  void point(Vec2 p) {
    f64(p.x);
    f64(p.y);
    f64(0.0);
  }
  // Moves the buffer out, so this must be the last call on a writer.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// rgb is written even when colored is false, which keeps the record header at a fixed length.
struct ObjectAttributes {
  std::int32_t layer = 0;
  bool colored = false;
  std::uint32_t rgb = 0xFFFFFF;
  bool hidden = false;
};

// Each record starts with header(), which also counts it, so count() agrees with the records in
// the body. A line takes 58 bytes: 10 for the header and 48 for two points of three doubles.
class ObjectWriter {
 public:
  void line(const ObjectAttributes& a, Vec2 start, Vec2 end) {
    header(RequestObject::kLine, a);
    body_.point(start);
    body_.point(end);
  }
  // A closed list whose ends differ gets its first point once more.
  void polyline(const ObjectAttributes& a, std::span<const Vec2> points, bool closed) {
    // front() and back() need a non-empty list, which the size checks of the callers ensure. The
    // comparison is exact: a closed triangle given as 3 distinct corners is written with count 4.
    const bool close =
        closed && !(points.front().x == points.back().x && points.front().y == points.back().y);
    header(RequestObject::kPolyline, a);
    body_.u32(static_cast<std::uint32_t>(points.size() + (close ? 1 : 0)));
    for (Vec2 p : points)
      body_.point(p);
    if (close) body_.point(points.front());
  }
  void point(const ObjectAttributes& a, Vec2 at) {
    header(RequestObject::kPoint, a);
    body_.point(at);
  }
  std::uint32_t count() const { return count_; }
  std::string take() { return body_.take(); }

 private:
  void header(RequestObject kind, const ObjectAttributes& a) {
    ++count_;
    body_.u8(static_cast<std::uint8_t>(kind));
    body_.u32(static_cast<std::uint32_t>(a.layer));
    body_.u8(a.colored ? 1 : 0);
    body_.u8(static_cast<std::uint8_t>(a.rgb >> 16));
    body_.u8(static_cast<std::uint8_t>(a.rgb >> 8));
    body_.u8(static_cast<std::uint8_t>(a.rgb));
    body_.u8(a.hidden ? 1 : 0);
  }

  RequestWriter body_;
  std::uint32_t count_ = 0;
};

// A surface has no record kind of its own: it becomes one closed polyline per loop, plus a
// separate line per segment of a pattern hatch, all with the same attributes.
void writeSurface(GeometryStore& store, std::uint64_t id, const ObjectAttributes& a,
                  ObjectWriter& objects) {
  const auto loops = store.surfaceLoops(id);
  for (const auto& loop : loops) {
    if (loop.size() >= 3) objects.polyline(a, loop, true);
  }
  const SurfaceMaterial* material = store.surfaceHatch(id);
  if (!material || material->kind != kMaterialPatternHatch) return;
  for (const HatchSegment& segment :
       hatchPatternSegments(loops, *material, nullptr, kMaxExportedHatchSegments)) {
    objects.line(a, segment.start, segment.end);
  }
}

}  // namespace

std::string buildThreeDmWriteRequest(GeometryStore& store, const ThreeDmOptions& options,
                                     std::uint64_t outputLimit) {
  const auto ids = store.entityIds();
  const std::vector<std::uint64_t> ordered(ids.begin(), ids.end());
  // The highest layer id in use is found in a pass of its own, because the objects refer to layers
  // by index and the layer list precedes them.
  std::int32_t layerCount = 0;
  for (std::uint64_t id : ordered) {
    if (const EntityStyle* style = store.entityStyle(id)) {
      layerCount = std::max(layerCount, style->layerId);
    }
  }
  ObjectWriter objects;
  for (std::uint64_t id : ordered) {
    const EntityStyle style = store.entityStyleOrDefault(id);
    ObjectAttributes a;
    // The id serves directly as index into the layer list, where Default is 0. With layerCount 3,
    // ids 1 to 3 are kept and 0 or a negative id goes to Default.
    a.layer = style.layerId >= 1 && style.layerId <= layerCount ? style.layerId : 0;
    a.colored = options.exportObjectColors;
    a.rgb = style.color & 0xFFFFFF;
    switch (static_cast<EntityKind>(store.entityKind(id))) {
      case EntityKind::kLine:
        if (const auto line = store.findLine(id)) objects.line(a, line->a, line->b);
        break;
      case EntityKind::kPolyline:
      case EntityKind::kCurve: {
        const auto points = store.pathPoints(id);
        const auto path = store.findPath(id);
        if (path && points.size() >= 2) objects.polyline(a, points, path->closed);
        break;
      }
      case EntityKind::kSurface: {
        const SurfaceMaterial* material = store.surfaceHatch(id);
        a.hidden = material && material->kind == kMaterialHiddenWipeout;
        writeSurface(store, id, a, objects);
        break;
      }
      case EntityKind::kPoint:
        if (const auto point = store.findPoint(id)) objects.point(a, point->position);
        break;
      default:
        break;  // Legacy hatches, dimensions and texts are not written.
    }
  }
  RequestWriter request;
  // The length is given because the array also holds a terminating zero, which must not reach the
  // stream.
  request.raw(std::string_view(kThreeDmRequestStreamMagic, 8));
  request.u32(kThreeDmRequestStreamVersion);
  request.u64(outputLimit);
  request.u32(static_cast<std::uint32_t>(options.archiveVersion));
  request.text(kApplicationName);
  request.text(kApplicationDetails);
  // One more than layerCount, for Default: with layerCount 2 the names are Default, Layer_1 and
  // Layer_2.
  request.u32(static_cast<std::uint32_t>(layerCount) + 1);
  request.text("Default");
  for (std::int32_t k = 1; k <= layerCount; ++k)
    request.text("Layer_" + std::to_string(k));
  request.u32(objects.count());
  request.raw(objects.take());
  return request.take();
}

bool exportThreeDmFile(GeometryStore& store, const std::filesystem::path& target,
                       const ThreeDmOptions& options, std::string* error,
                       std::uint64_t outputLimit) {
  if (target.empty()) {
    if (error) *error = "openNURBS failed to write 3DM";
    return false;
  }
  return writeThreeDmFile(buildThreeDmWriteRequest(store, options, outputLimit), outputLimit,
                          target, error);
}

}  // namespace kv
