// The drawable form of a stored dimension: lines, arrowheads, text anchor, angle and value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

struct DimensionRecord;

// Segment kinds of DimensionGeometry::kinds.
inline constexpr std::uint8_t kDimensionSegmentLine = 0;
inline constexpr std::uint8_t kDimensionSegmentExtension = 1;
inline constexpr std::uint8_t kDimensionSegmentArrow = 2;

struct DimensionGeometry {
  // In drawing order.
  std::vector<std::pair<Vec2, Vec2>> segments;
  // One kind per segment for linear and diameter dimensions; empty for radius and angular.
  std::vector<std::uint8_t> kinds;
  // Figures filled in the dimension line's colour: filled arrowheads, dots and boxes, each a
  // closed loop listed without repeating its first point.
  std::vector<std::vector<Vec2>> fills;
  Vec2 textAnchor;
  // A length in drawing units, or for an angular dimension the angle in radians.
  double measured = 0.0;
  double arrowSize = 0.0;
  // Within [-pi/2, pi/2].
  double textAngle = 0.0;
  std::uint8_t valid = 0;
};

// The geometry of the record, or nothing for a type above 4, a non-finite angle or own text
// rotation, and degenerate or non-finite input. A linear dimension whose extension line
// origins coincide (within 1e-12) is valid, measures 0 and has no segments.
std::optional<DimensionGeometry> buildDimensionGeometry(const DimensionRecord& record);

// The text angle for a dimension whose direction is the given angle: the direction folded into
// [-pi/2, pi/2], or the dimension's own text rotation where that stays readable.
double dimensionTextAngle(const DimensionRecord& record, double directionAngle);

// The string shown at the text anchor; empty for an invalid geometry or a blank override. An
// override's MTEXT codes are resolved, its paragraphs becoming line feeds.
// Callers without a precision setting of their own pass 2.
std::string dimensionText(const DimensionRecord& record, std::int32_t defaultPrecision);

// Where the first baseline of the shown string starts: the string's middle stands at the text
// anchor (the file's text middle point), by the estimated width of the string as drawn at the
// height it is drawn along the text angle, and by the height of its lines across it.
Vec2 dimensionTextStart(const DimensionGeometry& geometry, std::string_view text, double height);

}  // namespace kv
