// Reads one entity record of a staging file: prefix, body by type and source payload.
#include "dwg/staging_reader/internal/staging_entity_reader.h"

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/text_source_frame.h"
#include "core/clip/xclip_boundary.h"
#include "core/curve/fit_point_spline.h"
#include "core/text/cad_text.h"
#include "core/text/mtext_top_left.h"
#include "dwg/staging/dwg_staged_entity.h"
#include "dwg/staging_reader/internal/staged_dimension_styles.h"
#include "dwg/staging_reader/internal/staged_hatch_loops.h"
#include "dwg/staging_reader/internal/staged_leaders.h"
#include "dwg/staging_reader/internal/staging_cursor.h"
#include "dxf/aci_color.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv::staging_internal {
namespace {

// Point lists and their sums: no drawing entity needs more vertices.
constexpr std::uint32_t kMaxPoints = 5000000;
constexpr std::uint32_t kMaxSplineControlPoints = 200000;
// A B-spline has as many knots as control points plus its degree plus one, so a net at the control
// point limit still fits its knots here up to degree 256 (200000 + 256 + 1 = 200257).
constexpr std::uint32_t kMaxSplineKnots = 200257;
// Bounds the columns and the rows of an insert each on its own, so the product of the two can
// reach 10,000,000,000, which does not fit in 32 bits.
constexpr std::int32_t kMaxArrayCells = 100000;
constexpr std::uint32_t kMaxClipVertices = 4096;
constexpr std::uint32_t kMaxAttributes = 65536;
constexpr std::uint32_t kMaxFrozenLayers = 100000;
constexpr std::uint8_t kMaxRenderMode = 6;
constexpr std::uint8_t kMaxSourceKind = 6;
// Source payloads and previews beyond 64 MiB are not plausible for one entity.
constexpr std::uint64_t kMaxSourceBytes = 64ull * 1024 * 1024;
constexpr std::size_t kMaxDimensionStyleName = 255;
constexpr std::size_t kMaxDimensionOverride = 16384;
constexpr std::size_t kMaxDimensionText = 4096;
constexpr std::size_t kMaxDimensionName = 255;
constexpr std::int32_t kMaxDimensionOption = 65535;
constexpr std::int32_t kMaxDimensionPrecision = 16;
constexpr std::int32_t kMaxSuppressionBits = 15;
// Two dimension points closer than this are one point.
constexpr double kCoincidentSquared = 1e-24;
// A staged point is two 8-byte doubles. The size checks made before a vector is sized depend on
// this matching what point() and rawPoint() consume.
constexpr std::size_t kPointBytes = 16;
// Prefix flag of a colour word holding a true colour's RGB rather than a colour index (from
// version 28 on; before, the word is always the RGB).
constexpr std::uint8_t kTrueColourFlag = 16;
// Colour indices run to 257 (by layer 256, by entity 257); only 1 to 255 are colours.
constexpr std::uint32_t kMaxColourIndex = 257;
// Spline kinds of a polyline record: none, a control net, fit points (from version 28 on).
constexpr std::uint8_t kSplineControlNet = 1;
constexpr std::uint8_t kSplineFitPoints = 2;

std::vector<Vec2> readPoints(StagingCursor& c, std::uint32_t count) {
  return c.points(count);
}

// The fit points of a SPLINE become the curve through them by the program's one rule, the one
// the DXF import follows; where no curve goes through them, the polyline through them.
void readFitPointSpline(StagingCursor& c, DwgStagedEntity& e) {
  const std::uint32_t n = c.u32();
  if (n > kMaxPoints) fail();
  std::vector<Vec2> fit = readPoints(c, n);
  const std::uint8_t tangents = c.u8();
  // The two flags are the lowest two bits, so comparing with their sum, 3, refuses a byte with any
  // other bit set. An unknown bit could announce data that this code would not consume.
  if (tangents > (kFitStartTangent | kFitEndTangent)) fail();
  std::optional<Vec2> start;
  std::optional<Vec2> end;
  if ((tangents & kFitStartTangent) != 0) start = c.point();
  if ((tangents & kFitEndTangent) != 0) end = c.point();
  if (fit.size() < 2) fail("DWG staging SPLINE has fewer than two fit points, handle=" + e.handle);
  // Takes e.closed, which readEntity must therefore have set from the prefix before the body is
  // read. On success the vertices readPolyline has already stored stay in e beside the spline; the
  // fallback below replaces them.
  if (std::optional<NurbsCurveData> spline = splineThroughFitPoints(fit, e.closed, start, end)) {
    e.spline = std::move(*spline);
    return;
  }
  // Sized from fit before the move on the next line takes its contents. Zero bulges make straight
  // segments: five fit points give five vertices and five zeros.
  e.bulges.assign(fit.size(), 0.0);
  e.vertices = std::move(fit);
}

// Paths of MLINE, HATCH loops and IMAGE boundaries, each at least minPoints long.
std::vector<std::vector<Vec2>> readPaths(StagingCursor& c, std::uint32_t minPoints) {
  // The caller sets the shortest path allowed: 0 accepts empty paths, 3 demands a polygon. A count
  // is checked against the bytes left before it sizes a vector, at 4 bytes a path since each
  // begins with its own point count.
  const std::uint32_t count = c.u32();
  if (count > kMaxPoints) fail();
  c.requireItems(count, 4);
  std::vector<std::vector<Vec2>> paths(count);
  std::uint64_t total = 0;
  for (auto& path : paths) {
    const std::uint32_t n = c.u32();
    total += n;
    // The sum is limited as well as each path: two paths of 3,000,000 points pass one by one, but
    // the second brings the total to 6,000,000 and fails. The sum is 64 bits wide, so adding
    // 32-bit counts cannot wrap it before the check.
    if (n > kMaxPoints || n < minPoints || total > kMaxPoints) fail();
    path = readPoints(c, n);
  }
  return paths;
}

// The layout grows with the version: points alone at first, a bulge after each point from version
// 2, and a spline kind byte after the vertices from version 16. Each step must consume exactly
// what its version wrote, or the source payload and the next record are read from the wrong place.
void readPolyline(StagingCursor& c, std::uint32_t version, DwgStagedEntity& e) {
  const std::uint32_t n = c.u32();
  if (n > kMaxPoints) fail();
  c.requireItems(n, version >= 2 ? kPointBytes + 8 : kPointBytes);
  e.vertices.resize(n);
  // Keeps bulges as long as vertices in files before version 2 too, where no bulge follows a point
  // and the segments stay straight.
  e.bulges.assign(n, 0.0);
  for (std::uint32_t i = 0; i < n; ++i) {
    e.vertices[i] = c.point();
    if (version >= 2) e.bulges[i] = c.checkedF64();
  }
  if (version < 16) return;
  const std::uint8_t hasSpline = c.u8();
  // Kind 2 is accepted only from version 28 on. In versions 16 to 27 it falls through to the next
  // check and fails there as an unknown kind.
  if (hasSpline == kSplineFitPoints && version >= 28) return readFitPointSpline(c, e);
  if (hasSpline > kSplineControlNet) fail();
  if (hasSpline == 0) return;
  NurbsCurveData spline;
  const std::int32_t degree = c.i32();
  spline.flags = static_cast<std::uint32_t>(c.i32());
  const std::uint32_t controls = c.u32();
  const std::uint32_t knots = c.u32();
  // The degree is tested while still signed; cast first, a negative degree would become a huge
  // positive one and pass the lower bound.
  if (degree < 1 || controls > kMaxSplineControlPoints || knots > kMaxSplineKnots) fail();
  spline.degree = static_cast<std::uint32_t>(degree);
  spline.controlPoints = readPoints(c, controls);
  c.requireItems(controls, 8);
  spline.weights.resize(controls);
  // Weights and knots are read without the NaN and magnitude checks that the control points get;
  // whether they are acceptable is left to isValid() below, which must run before the spline is
  // moved into e.
  for (double& w : spline.weights)
    w = c.f64();
  c.requireItems(knots, 8);
  spline.knots.resize(knots);
  for (double& k : spline.knots)
    k = c.f64();
  if (!spline.isValid()) fail();
  e.spline = std::move(spline);
}

void readText(StagingCursor& c, std::uint32_t version, DwgStagedEntity& e) {
  e.firstPoint = c.point();
  e.height = c.f64();
  e.rotation = c.f64();
  e.width = c.f64();
  // These values come from f64(), which checks nothing, so they are checked here. The positive
  // height test that follows is written as a negation, a form that would also refuse NaN.
  StagingCursor::check(e.height);
  StagingCursor::check(e.rotation);
  StagingCursor::check(e.width);
  // A text of no height has no size to draw or scale attributes from.
  if (!(e.height > 0.0)) fail("DWG staging text has no positive height, handle=" + e.handle);
  e.text = normalizeCadText(c.str());
  if (version >= 12) {
    // Bit 1: an attribute definition; bit 2: the values of its inserts start invisible.
    const std::uint8_t flags = c.u8();
    e.attributeDefinition = (flags & 1) != 0;
    e.attributeValuesHidden = (flags & 2) != 0;
    e.attributeTag = c.str();
  }
  if (version >= 16) e.font = c.str();
}

// The text an attribute draws, staged with it from version 28 on: a whole text record.
void readAttributeText(StagingCursor& c, const EntityContext& context, DwgStagedAttribute& a) {
  // Calls readEntity for a whole nested record with its own prefix and source payload. The nesting
  // ends after one level: attributeText makes readEntity refuse anything but a text record, and a
  // text holds no attributes.
  const std::uint8_t hasText = c.u8();
  if (hasText > 1) fail();
  if (hasText == 0) return;
  auto text = std::make_shared<DwgStagedEntity>();
  // A copy, so the flag does not stay set for the insert being read or for its next attributes.
  EntityContext inner = context;
  inner.attributeText = true;
  // Dropped after the call without loss: only hatches and leader records set an omission or extra
  // entities, and neither type is allowed here.
  RecordOutcome outcome;
  readEntity(c, inner, *text, outcome);
  a.text = std::move(text);
}

void readInsert(StagingCursor& c, const EntityContext& context, DwgStagedEntity& e) {
  const std::uint32_t version = context.version;
  e.firstPoint = c.point();
  e.scaleX = c.f64();
  e.scaleY = c.f64();
  e.rotation = c.f64();
  e.definitionIndex = c.i32();
  StagingCursor::check(e.scaleX);
  StagingCursor::check(e.scaleY);
  StagingCursor::check(e.rotation);
  // The sign is tested before the cast, and the upper bound is exclusive: with 5 definitions the
  // indices 0 to 4 pass. A bad index fails the read, so later code can index the definitions with
  // it.
  if (e.definitionIndex < 0 ||
      static_cast<std::uint32_t>(e.definitionIndex) >= context.definitionCount) {
    fail();
  }
  if (version >= 3) {
    e.axisX = c.point();
    e.axisY = c.point();
    e.columns = c.i32();
    e.rows = c.i32();
    e.columnSpacing = c.checkedF64();
    e.rowSpacing = c.checkedF64();
    if (e.columns < 1 || e.columns > kMaxArrayCells || e.rows < 1 || e.rows > kMaxArrayCells) {
      fail();
    }
  }
  if (version >= 9) {
    const std::uint8_t flags = c.u8();
    const std::uint32_t n = c.u32();
    if (n > kMaxClipVertices) fail();
    c.requireItems(n, kPointBytes);
    std::vector<Vec2> polygon(n);
    for (Vec2& p : polygon)
      p = c.rawPoint();
    // Built from version 9 on even when the polygon is empty and both flags are clear. The
    // vertices are read raw, so NaN and oversized coordinates reach this call instead of failing
    // the read.
    e.clip = makeClipStackEntry((flags & 1) != 0, (flags & 2) != 0, polygon, 1);
  }
  if (version >= 12) {
    const std::uint32_t n = c.u32();
    if (n > kMaxAttributes) fail();
    // An attribute takes at least 8 bytes, the length prefixes of its tag and its value, even when
    // both strings are empty.
    c.requireItems(n, 8);
    e.attributes.resize(n);
    for (DwgStagedAttribute& a : e.attributes) {
      a.tag = c.str();
      a.value = expandPercentCodes(c.str());
      if (version >= 13) {
        // Bit 1: a placement of its own follows; bit 2: the drawing marks the value invisible.
        const std::uint8_t flags = c.u8();
        a.invisible = (flags & 2) != 0;
        if ((flags & 1) != 0) {
          a.hasPlacement = true;
          a.position = c.point();
          a.height = c.f64();
          a.rotation = c.f64();
          a.widthFactor = c.f64();
          StagingCursor::check(a.height);
          StagingCursor::check(a.rotation);
          StagingCursor::check(a.widthFactor);
          if (!(a.height > 0.0)) fail();
        }
      }
      if (version >= 28) readAttributeText(c, context, a);
    }
  }
  if (version >= 15) {
    constexpr const char* kBadRoot = "DWG staging has invalid dynamic block root";
    // Tested ahead of i32() so that a file ending here reports the bad root instead of the general
    // truncation message.
    if (c.remaining() < 4) fail(kBadRoot);
    const std::int32_t root = c.i32();
    if (root < -1 || (root >= 0 && static_cast<std::uint32_t>(root) >= context.definitionCount)) {
      fail(kBadRoot);
    }
    // A root equal to the insert's own definition is stored as -1, like no root at all. With
    // definition 7, root 7 becomes -1 while root 3 stays 3.
    e.dynamicRoot = root == e.definitionIndex ? -1 : root;
  }
}

void readViewport(StagingCursor& c, std::uint32_t version, DwgStagedEntity& e) {
  e.firstPoint = c.point();
  e.width = c.f64();
  e.height = c.f64();
  e.viewPointA = c.point();
  e.viewPointB = c.point();
  e.viewValueA = c.f64();
  e.viewValueB = c.f64();
  const bool on = c.u8() != 0;
  for (double v : {e.width, e.height, e.viewValueA, e.viewValueB})
    StagingCursor::check(v);
  // Final only for files before version 11, where the status is derived from this one byte. Later
  // files carry a status of their own that overwrites it, and viewportOn is worked out again at
  // the end: status 2 with flag 0x20000 set gives off.
  e.viewportOn = on;
  e.viewportStatus = on ? 1 : 0;
  if (version < 11) return;
  e.viewportId = c.i32();
  e.viewportStatus = c.i32();
  e.viewportExtension[0] = c.checkedF64();
  for (int i = 1; i < 4; ++i)
    e.viewportExtension[i] = c.f64();
  for (int i = 1; i < 4; ++i)
    StagingCursor::check(e.viewportExtension[i]);
  for (Vec2& p : e.viewportPoints)
    p = c.point();
  e.viewportStatusFlags = c.i32();
  e.renderMode = c.u8();
  if (e.renderMode > kMaxRenderMode) fail("DWG staging VIEWPORT render mode is invalid");
  // Three bytes are consumed and their values ignored. Without these two reads the frozen layer
  // count would start three bytes early.
  c.u8();
  c.u16();
  const std::uint32_t frozen = c.u32();
  if (frozen > kMaxFrozenLayers) fail();
  c.requireItems(frozen, 4);
  e.frozenLayers.resize(frozen);
  for (std::string& name : e.frozenLayers)
    name = c.str();
  e.viewportTrailer = c.str();
  // Status flag 0x20000 switches a viewport off whatever its status says.
  e.viewportOn = e.viewportStatus != 0 && (e.viewportStatusFlags & 0x20000) == 0;
}

void readDimensionCore(StagingCursor& c, std::uint32_t version, DwgStagedEntity& e) {
  e.firstPoint = c.point();
  e.secondPoint = c.point();
  e.thirdPoint = c.point();
  e.dimensionKind = c.u8();
  e.rotation = c.checkedF64();
  e.dimensionStyle = c.str();
  e.textOverride = c.str();
  if (e.dimensionKind > 4 || e.dimensionStyle.empty() ||
      e.dimensionStyle.size() > kMaxDimensionStyleName ||
      e.textOverride.size() > kMaxDimensionOverride) {
    fail();
  }
  // The threshold is a squared distance, so it corresponds to 1e-12 between the points: points
  // 1e-13 apart give 1e-26 and fail. From version 22 on coincident points are accepted, so later
  // code must cope with a zero distance.
  if (version < 22) {
    const double dx = e.firstPoint.x - e.secondPoint.x;
    const double dy = e.firstPoint.y - e.secondPoint.y;
    if (dx * dx + dy * dy <= kCoincidentSquared) fail();
  }
  if (version < 19) return;
  DimensionMetadata& m = e.dimension;
  m.precision = c.i32();
  m.linearScale = c.f64();
  m.textHeight = c.f64();
  m.arrowSize = c.f64();
  m.textPrefix = c.str();
  m.textSuffix = c.str();
  // The finite tests are needed because infinity passes a plain comparison with zero. The linear
  // scale must be above zero, while text height and arrow size may be zero and the precision may
  // be -1.
  if (m.precision < -1 || m.precision > kMaxDimensionPrecision || !std::isfinite(m.linearScale) ||
      !(m.linearScale > 0.0) || !std::isfinite(m.textHeight) || !(m.textHeight >= 0.0) ||
      !std::isfinite(m.arrowSize) || !(m.arrowSize >= 0.0) ||
      m.textPrefix.size() > kMaxDimensionText || m.textSuffix.size() > kMaxDimensionText) {
    fail();
  }
}

void readDimension(StagingCursor& c, std::uint32_t version, DwgStagedEntity& e) {
  // Covers the core fields only, replacing whatever message they fail with, truncation included,
  // by one naming the handle. Faults in the blocks for versions 24 to 26 below pass through with
  // their own messages.
  try {
    readDimensionCore(c, version, e);
  } catch (const StagingFault&) {
    fail("Invalid or unsupported DWG DIMENSION staging record, handle=" + e.handle);
  }
  DimensionMetadata& m = e.dimension;
  if (version >= 24) {
    m.textGap = c.f64();
    m.extensionOffset = c.f64();
    m.extensionOverrun = c.f64();
    m.dimLineExtension = c.f64();
    m.auxScale = c.f64();
    m.dimLineColor = c.i32();
    m.extLineColor = c.i32();
    m.textColor = c.i32();
    m.suppressFlags = c.i32();
    m.sourceFont = c.str();
    m.textStyleName = c.str();
    m.arrowBlockName = c.str();
    // The record is read to the end of this block and judged once, so any value out of range gives
    // the same message with the handle.
    bool ok = std::isfinite(m.auxScale) && m.auxScale > 0.0 && m.suppressFlags >= 0 &&
              m.suppressFlags <= kMaxSuppressionBits && m.sourceFont.size() <= kMaxDimensionText &&
              m.textStyleName.size() <= kMaxDimensionName &&
              m.arrowBlockName.size() <= kMaxDimensionName;
    for (double v : {m.textGap, m.extensionOffset, m.extensionOverrun, m.dimLineExtension}) {
      ok = ok && std::isfinite(v) && v >= 0.0;
    }
    if (!ok) fail("Invalid DWG DIMSTYLE v24 presentation metadata, handle=" + e.handle);
  }
  if (version >= 25) {
    // The rotation that follows is read whether or not this byte is set; skipping it for 0 would
    // shift the fields after it.
    m.hasTextRotation = c.u8();
    if (m.hasTextRotation > 1) fail();
    m.textRotation = c.checkedF64();
  }
  if (version >= 26) {
    m.dimScale = c.checkedF64();
    if (m.dimScale < 0.0) fail();
    for (std::int32_t& option : m.sourceOptions) {
      option = c.i32();
      if (option < -1 || option > kMaxDimensionOption) fail();
    }
  }
}

// Reads the fields between the prefix and the source payload. There is no default case because
// readEntity has already refused types outside 1 to 15. Only a hatch sets omission; other faults
// throw.
void readBody(StagingCursor& c, const EntityContext& context, DwgStagedEntity& e,
              std::string& omission) {
  const std::uint32_t version = context.version;
  switch (e.type) {
    case 1:
      e.firstPoint = c.point();
      e.secondPoint = c.point();
      break;
    case 2:
      e.firstPoint = c.point();
      break;
    case 3:
      e.firstPoint = c.point();
      e.radius = c.checkedF64();
      if (!(e.radius > 0.0)) fail();
      break;
    case 4:
      e.firstPoint = c.point();
      e.radius = c.f64();
      e.startAngle = c.f64();
      e.endAngle = c.f64();
      for (double v : {e.radius, e.startAngle, e.endAngle})
        StagingCursor::check(v);
      if (!(e.radius > 0.0)) fail();
      break;
    case 5:
      readPolyline(c, version, e);
      break;
    case 6:
    case 7:
      readText(c, version, e);
      break;
    case 8:
      readInsert(c, context, e);
      break;
    case 9:
      if (version < 3) fail();
      e.paths = readPaths(c, 0);
      break;
    case 10: {
      if (version < 4) fail();
      e.firstPoint = c.point();
      e.secondPoint = c.point();
      e.thirdPoint = c.point();
      e.patternName = c.str();
      const std::uint8_t solid = c.u8();
      if (solid > 1) fail();
      e.solid = solid == 1;
      e.patternScale = c.f64();
      e.patternAngle = c.f64();
      StagingCursor::check(e.patternScale);
      StagingCursor::check(e.patternAngle);
      if (!(e.patternScale > 0.0)) fail();
      if (version >= 28) {
        // The work allowance is reached through the context and reduced by each hatch read, so
        // hatches sharing it share one limit. When an omission comes back, reading goes on through
        // the pattern lines so that the cursor still ends at the next record.
        omission = readHatchLoops(c, *context.splineWorkLeft, e.paths);
      } else {
        e.paths = readPaths(c, 0);
      }
      // Reached by older hatches without paths: from version 28 on, readHatchLoops reports an
      // empty boundary as an omission, and the hatch is left out without failing the file.
      if (e.paths.empty() && omission.empty()) fail();
      const std::uint32_t lines = c.u32();
      // The smallest pattern line is 44 bytes: an 8-byte angle, two 16-byte points and a 4-byte
      // dash count.
      c.requireItems(lines, 8 + 2 * kPointBytes + 4);
      e.patternLines.resize(lines);
      for (DwgStagedPatternLine& line : e.patternLines) {
        line.angle = c.f64();
        line.basePoint = c.point();
        line.offset = c.point();
        StagingCursor::check(line.angle);
        const std::uint32_t dashes = c.u32();
        if (dashes > kMaxPoints) fail();
        c.requireItems(dashes, 8);
        line.dashLengths.resize(dashes);
        for (double& d : line.dashLengths)
          d = c.checkedF64();
      }
      if (!e.solid && e.patternLines.empty()) fail();
      break;
    }
    case 11:
      if (version < 10) fail();
      readViewport(c, version, e);
      break;
    case 12:
      if (version < 18) fail();
      readDimension(c, version, e);
      if (context.dimStyles != nullptr)
        applyDimensionStyle(*context.dimStyles, e.dimensionStyle, e.dimension);
      break;
    case 13: {
      if (version < 20) fail();
      const std::uint32_t n = c.u32();
      if (n != 3 && n != 4) fail();
      e.paths.push_back(readPoints(c, n));
      e.closed = true;
      break;
    }
    case 14: {
      if (version < 20) fail();
      if (version >= 21) {
        const std::uint8_t frame = c.u8();
        if (frame > 1) fail();
        e.frameShown = frame == 1;
      }
      const std::uint32_t n = c.u32();
      if (n < 3 || n > kMaxPoints) fail();
      e.paths.push_back(readPoints(c, n));
      e.closed = true;
      break;
    }
    case 15:
      if (version < 22) fail();
      e.firstPoint = c.point();
      e.secondPoint = c.point();
      e.paths = readPaths(c, 3);
      e.closed = true;
      break;
  }
}

// Kind 0 is a single byte with nothing after it and leaves e.source as it was. Otherwise the
// payload and the preview size follow, and then the preview's pixels at 4 bytes each.
void readSource(StagingCursor& c, DwgStagedEntity& e) {
  const std::uint8_t kind = c.u8();
  if (kind > kMaxSourceKind) fail();
  if (kind == 0) return;
  const std::uint32_t byteCount = c.u32();
  if (byteCount > kMaxSourceBytes) fail();
  const auto bytes = c.raw(byteCount);
  // raw() returns a view into the file's bytes, so the payload is copied to let the entity outlive
  // them.
  auto payload = std::make_shared<CadPayload>(bytes.begin(), bytes.end());
  const std::uint32_t width = c.u32();
  const std::uint32_t height = c.u32();
  const std::uint64_t pixelBytes = std::uint64_t{width} * height * 4;
  if ((width == 0) != (height == 0) || pixelBytes > kMaxSourceBytes) fail();
  std::shared_ptr<CadEntitySource> source = makeCadEntitySource();
  source->kind = static_cast<CadSourceKind>(kind);
  source->payload = std::move(payload);
  if (pixelBytes != 0) {
    const auto pixels = c.raw(static_cast<std::size_t>(pixelBytes));
    auto preview = std::make_shared<CadRasterPreview>();
    preview->width = width;
    preview->height = height;
    preview->pixels.assign(pixels.begin(), pixels.end());
    source->preview = std::move(preview);
  }
  e.source = std::move(source);
}

const char* kindName(std::uint8_t type) {
  switch (type) {
    case 10:
      return "HATCH";
    case kStagedLeader:
      return "LEADER";
    case kStagedMultileader:
      return "MULTILEADER";
    default:
      return "DWG";
  }
}

// The colour of a prefix's colour word: an RGB before version 28 and for a true colour, else a
// colour index the program resolves.
std::uint32_t prefixColour(std::uint32_t version, std::uint8_t flags, std::uint32_t word) {
  // Older files are not tested for the true colour flag. From version 28 on the flag decides: with
  // it 0xFF8000 is returned as it stands, without it the word is an index, so 1 is looked up and
  // 300 fails.
  if (version < 28) return word;
  if ((flags & kTrueColourFlag) != 0) {
    if (word > 0xFFFFFF) fail("DWG staging entity has an invalid true colour");
    return word;
  }
  if (word > kMaxColourIndex) fail("DWG staging entity has an invalid colour index");
  return aciToRgb(static_cast<std::int32_t>(word));
}

}  // namespace

// Replaces the insertion point by the top-left corner of the text block, so it must run once per
// entity: a second call would take the corner for the insertion point. Text, height, rotation,
// width and source must be set before, as the corner is computed from them.
void placeStagedMText(DwgStagedEntity& e) {
  TextSourceFrame frame;
  try {
    frame = decodeTextSourceFrame(e.source.get());
  } catch (const std::runtime_error&) {
    // StagingFault does not derive from std::exception, so when drawLeaderRecord is the caller its
    // handler does not turn this into an omission; the whole read fails.
    fail("DWG staging MTEXT has a malformed source, handle=" + e.handle);
  }
  e.firstPoint = mtextTopLeft({.attachment = frame.attachment,
                               .position = e.firstPoint,
                               .height = e.height,
                               .rotation = e.rotation,
                               .boxWidth = e.width,
                               .spacingFactor = frame.lineSpacing,
                               .text = e.text});
}

void readEntity(StagingCursor& c, const EntityContext& context, DwgStagedEntity& e,
                RecordOutcome& outcome) {
  // Cleared so that a caller may reuse one outcome for many records. The entity is not cleared:
  // types 13 and 14 append to e.paths, so each record needs a fresh one.
  outcome.more.clear();
  outcome.omission.clear();
  const std::uint32_t version = context.version;
  e.type = c.u8();
  // An attribute's own text is a text record and nothing else, so records never nest deeper.
  if (context.attributeText && e.type != static_cast<std::uint8_t>(DwgStagedType::Text))
    fail("DWG staging attribute text is not a text record");
  const std::uint8_t flags = c.u8();
  const std::uint16_t linetype = c.u16();
  if (version >= 7) {
    e.linetypeScale = c.checkedF64();
    if (!(e.linetypeScale > 0.0)) fail();
  }
  const std::uint32_t layer = c.u32();
  e.colour = prefixColour(version, flags, c.u32());
  e.ownerDefinition = c.i32();
  e.handle = c.str();
  e.colourByLayer = (flags & 1) != 0;
  e.closed = (flags & 2) != 0;
  // Files staged before the mark existed leave the bit clear: their entities read as shown.
  e.invisible = (flags & 8) != 0;
  if (version >= 6) {
    e.linetypeByLayer = (flags & 4) != 0;
    e.linetypeCode = linetype;
    if (!e.linetypeByLayer && linetype > static_cast<std::uint16_t>(kMaxLinetypeCode)) {
      fail("DWG staging entity has invalid linetype id");
    }
  }
  if (layer >= context.layerCount) fail("DWG staging entity references invalid layer");
  e.layerIndex = layer;
  if (e.ownerDefinition >= 0 &&
      static_cast<std::uint32_t>(e.ownerDefinition) >= context.definitionCount) {
    fail("DWG staging entity references invalid owner block");
  }
  if (version >= 21) e.numericHandle = c.u64();
  // Kept in a variable because drawLeaderRecord later overwrites e.type with the type of the first
  // piece drawn.
  const bool drawnRecord = e.type == kStagedLeader || e.type == kStagedMultileader;
  if (e.type < 1 || (e.type > 15 && !(drawnRecord && version >= 28)))
    fail("unknown DWG staging entity type");
  // Held aside until the source payload has been read, since the drawn pieces are copies of e and
  // should carry its source along with the other common fields.
  StagedLeaderRecord leader;
  if (drawnRecord) {
    readLeaderRecord(c, version, e.type, leader);
  } else {
    readBody(c, context, e, outcome.omission);
  }
  if (version >= 22) {
    readSource(c, e);
    if (e.type == 15 && !e.source) fail();
    // Needs the source just read, which holds the attachment and line spacing. A multileader's
    // text is not placed twice: e.type is still the leader type here, and multileaderText places
    // its text itself.
    if (e.type == static_cast<std::uint8_t>(DwgStagedType::MText)) placeStagedMText(e);
  }
  if (drawnRecord) outcome.omission = drawLeaderRecord(leader, context, e, outcome.more);
  // A leader that draws nothing leaves e untouched, so e.type still names the record's own kind at
  // this point.
  if (!outcome.omission.empty()) outcome.kind = kindName(e.type);
}

}  // namespace kv::staging_internal
