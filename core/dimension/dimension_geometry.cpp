// Lines, arrowheads, text anchor and measured value of rotated, aligned, angular, diameter and
// radius dimensions.
#include "core/dimension/dimension_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/dimension/dimension_arrows.h"
#include "core/geometry/angles.h"
#include "core/store/entity_records.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;
// Extension line origins closer than this measure nothing.
constexpr double kMinMeasuredLength = 1e-12;
// Automatic arrows scale with the measured length but stay readable on tiny and huge ones.
constexpr double kAutoArrowFactor = 0.025;
constexpr double kMinAutoArrow = 0.25;
constexpr double kMaxAutoArrow = 120.0;
// Angular arcs are cut into chords of at most 1.25 degrees, never more than 2048 of them.
constexpr double kArcChordAngle = 0.02181661564992912;
constexpr int kMaxArcChords = 2048;

// Suppression bits of DimensionMetadata::suppressFlags.
constexpr std::int32_t kSuppressFirstLine = 1;
constexpr std::int32_t kSuppressSecondLine = 2;
constexpr std::int32_t kSuppressFirstExtension = 4;
constexpr std::int32_t kSuppressSecondExtension = 8;

// Indexes of the vertical placement, text-inside-horizontal and text-outside-horizontal codes in
// sourceOptions.
constexpr std::size_t kTextVerticalPlacement = 0;
constexpr std::size_t kTextInsideHorizontal = 1;
constexpr std::size_t kTextOutsideHorizontal = 2;

// Vertical placements: the text centred on the dimension line, or below it.
constexpr std::int32_t kTextCentred = 0;
constexpr std::int32_t kTextBelow = 4;

double arrowSizeFor(const DimensionRecord& record, double measured) {
  const double stored = record.metadata.arrowSize;
  if (stored > 0.0) return stored;
  return std::clamp(kAutoArrowFactor * measured, kMinAutoArrow, kMaxAutoArrow);
}

// The arrowhead the dimension's style names, tip at tip, pointing back along u.
void appendArrow(DimensionGeometry& geometry, const DimensionRecord& record, Vec2 tip, Vec2 u,
                 double size, bool withKinds) {
  appendDimensionArrow(geometry, dimensionArrowOf(record.metadata.arrowBlockName), tip, u, size,
                       withKinds);
}

// An extension line from the object point towards the dimension line end, leaving the offset
// gap at the object (never longer than the line itself) and running past by the overrun.
void appendExtensionLine(Vec2 n, DimensionGeometry& geometry, const DimensionMetadata& style,
                         Vec2 from, Vec2 to) {
  const double t = dot(to - from, n);
  if (std::fabs(t) < 1e-12) return;
  const double s = t >= 0.0 ? 1.0 : -1.0;
  const double gap = std::min(std::fabs(t), style.extensionOffset);
  geometry.segments.emplace_back(from + n * (s * gap), to + n * (s * style.extensionOverrun));
  geometry.kinds.push_back(kDimensionSegmentExtension);
}

// How far the middle of a linear dimension's text stands from its dimension line, along the
// line's normal: on the line for a centred text, else clear of it by the text gap and half the
// text height (the arrow size where the style gives no height), below it or else above.
double textMiddleOffset(const DimensionMetadata& style, double arrow) {
  const std::int32_t placement = style.sourceOptions[kTextVerticalPlacement];
  if (placement == kTextCentred) return 0.0;
  const double height = style.textHeight > 0.0 ? style.textHeight : arrow;
  const double clear = style.textGap + 0.5 * height;
  return placement == kTextBelow ? -clear : clear;
}

Vec2 anchorOr(const DimensionRecord& record, Vec2 fallback) {
  return record.hasSourcePoints ? record.sourcePoints[3] : fallback;
}

// The angle of a text that stands inside the dimension: its own rotation where it has one,
// level where the style keeps inside texts horizontal (DIMTIH), else along the dimension.
double insideTextAngle(const DimensionRecord& record, double directionAngle) {
  const DimensionMetadata& style = record.metadata;
  if (style.hasTextRotation == 0 && style.sourceOptions[kTextInsideHorizontal] == 1) return 0.0;
  return dimensionTextAngle(record, directionAngle);
}

std::optional<DimensionGeometry> buildLinear(const DimensionRecord& record) {
  const Vec2 d = record.p2 - record.p1;
  const double length = kv::length(d);
  if (!std::isfinite(length)) return std::nullopt;
  DimensionGeometry geometry;
  geometry.valid = 1;
  if (length <= kMinMeasuredLength) {
    geometry.textAnchor = anchorOr(record, record.p3);
    geometry.arrowSize = record.metadata.arrowSize;
    geometry.textAngle = dimensionTextAngle(record, record.angle);
    return geometry;
  }
  const Vec2 u = record.dimensionType == kDimensionRotated
                     ? Vec2{std::cos(record.angle), std::sin(record.angle)}
                     : Vec2{d.x / length, d.y / length};
  const Vec2 n{-u.y, u.x};
  const Vec2 d1 = record.p1 + n * dot(record.p3 - record.p1, n);
  const Vec2 d2 = record.p2 + n * dot(record.p3 - record.p2, n);
  const double measured = std::fabs(dot(d2 - d1, u));
  if (!isFinite(d1) || !isFinite(d2) || !std::isfinite(measured)) return std::nullopt;
  const double arrow = arrowSizeFor(record, measured);
  const DimensionMetadata& style = record.metadata;
  const std::int32_t flags = style.suppressFlags;
  const Vec2 middle = (d1 + d2) * 0.5;
  if ((flags & kSuppressFirstExtension) == 0)
    appendExtensionLine(n, geometry, style, record.p1, d1);
  if ((flags & kSuppressSecondExtension) == 0)
    appendExtensionLine(n, geometry, style, record.p2, d2);
  if ((flags & kSuppressFirstLine) == 0) {
    geometry.segments.emplace_back(d1, (flags & kSuppressSecondLine) != 0 ? middle : d2);
    geometry.kinds.push_back(kDimensionSegmentLine);
  } else if ((flags & kSuppressSecondLine) == 0) {
    geometry.segments.emplace_back(middle, d2);
    geometry.kinds.push_back(kDimensionSegmentLine);
  }
  appendArrow(geometry, record, d1, u, arrow, true);
  appendArrow(geometry, record, d2, u * -1.0, arrow, true);
  geometry.textAnchor = anchorOr(record, middle + n * textMiddleOffset(style, arrow));
  geometry.measured = measured;
  geometry.arrowSize = arrow;
  geometry.textAngle = insideTextAngle(record, std::atan2(u.y, u.x));
  return geometry;
}

std::optional<DimensionGeometry> buildRadial(const DimensionRecord& record, bool diameter) {
  const Vec2 d = record.p2 - record.p1;
  const double length = kv::length(d);
  if (!std::isfinite(length) || length <= kMinMeasuredLength) return std::nullopt;
  const Vec2 u{d.x / length, d.y / length};
  const double arrow = arrowSizeFor(record, length);
  DimensionGeometry geometry;
  geometry.valid = 1;
  geometry.segments.emplace_back(record.p1, record.p2);
  if (diameter) {
    geometry.kinds.push_back(kDimensionSegmentLine);
    appendArrow(geometry, record, record.p1, u, arrow, true);
  }
  appendArrow(geometry, record, record.p2, u * -1.0, arrow, diameter);
  geometry.textAnchor = anchorOr(record, record.p3);
  geometry.measured = length;
  geometry.arrowSize = arrow;
  geometry.textAngle = insideTextAngle(record, std::atan2(u.y, u.x));
  return geometry;
}

std::optional<DimensionGeometry> buildAngular(const DimensionRecord& record) {
  const Vec2 q1 = record.sourcePoints[0];
  const Vec2 q2 = record.sourcePoints[1];
  const Vec2 q3 = record.sourcePoints[2];
  const Vec2 d1 = record.p2 - record.p1;
  const Vec2 d2 = q2 - q1;
  const double cross = d1.x * d2.y - d1.y * d2.x;
  if (!(std::fabs(cross) > 1e-18)) return std::nullopt;
  const double t = ((q1.x - record.p1.x) * d2.y - (q1.y - record.p1.y) * d2.x) / cross;
  const Vec2 vertex = record.p1 + d1 * t;
  const double radius = distance(q3, vertex);
  if (!(radius > kMinMeasuredLength) || !std::isfinite(radius) || !isFinite(vertex))
    return std::nullopt;
  const double a1 = std::atan2(d1.y, d1.x);
  const double a2 = std::atan2(d2.y, d2.x);
  const double aq = std::atan2(q3.y - vertex.y, q3.x - vertex.x);
  double bestSweep = kTwoPi;
  double bestStart = 0.0;
  bool found = false;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (int k = 0; k < 2; ++k) {
        const double s1 = a1 + i * kPi;
        const double s2 = a2 + j * kPi;
        const double start = k ? s2 : s1;
        const double end = k ? s1 : s2;
        const double w = reduceAngle(end - start);
        if (w > 1e-12 && w < bestSweep && reduceAngle(aq - start) <= w + 1e-9) {
          bestSweep = w;
          bestStart = start;
          found = true;
        }
      }
    }
  }
  if (!found) return std::nullopt;
  const double arrow = arrowSizeFor(record, radius);
  const int chords =
      std::clamp(static_cast<int>(std::ceil(bestSweep / kArcChordAngle)), 2, kMaxArcChords);
  const auto onArc = [&](double a) {
    return Vec2{vertex.x + radius * std::cos(a), vertex.y + radius * std::sin(a)};
  };
  DimensionGeometry geometry;
  geometry.valid = 1;
  geometry.segments.reserve(static_cast<std::size_t>(chords) + 4);
  for (int i = 0; i < chords; ++i) {
    geometry.segments.emplace_back(onArc(bestStart + i * bestSweep / chords),
                                   onArc(bestStart + (i + 1) * bestSweep / chords));
  }
  const double end = bestStart + bestSweep;
  appendArrow(geometry, record, onArc(bestStart), Vec2{-std::sin(bestStart), std::cos(bestStart)},
              arrow, false);
  appendArrow(geometry, record, onArc(end), Vec2{std::sin(end), -std::cos(end)}, arrow, false);
  geometry.textAnchor = anchorOr(record, q3);
  geometry.measured = bestSweep;
  geometry.arrowSize = arrow;
  geometry.textAngle = dimensionTextAngle(record, 0.0);
  return geometry;
}

}  // namespace

double dimensionTextAngle(const DimensionRecord& record, double directionAngle) {
  const double folded = std::remainder(directionAngle, kPi);
  const DimensionMetadata& style = record.metadata;
  if (!style.hasTextRotation || !std::isfinite(style.textRotation)) return folded;
  const double own = std::remainder(style.textRotation, kPi);
  if (std::fabs(std::remainder(own - folded, kPi)) <= kPi / 6.0) return own;
  const bool horizontalWanted = style.sourceOptions[kTextInsideHorizontal] == 1 ||
                                style.sourceOptions[kTextOutsideHorizontal] == 1;
  if (horizontalWanted && std::fabs(own) <= kPi / 12.0) return own;
  return folded;
}

std::optional<DimensionGeometry> buildDimensionGeometry(const DimensionRecord& record) {
  if (record.dimensionType > kMaxDimensionType || !std::isfinite(record.angle)) return std::nullopt;
  if (record.metadata.hasTextRotation && !std::isfinite(record.metadata.textRotation))
    return std::nullopt;
  switch (record.dimensionType) {
    case 2:
      return buildAngular(record);
    case 3:
      return buildRadial(record, true);
    case 4:
      return buildRadial(record, false);
    default:
      return buildLinear(record);
  }
}

}  // namespace kv
