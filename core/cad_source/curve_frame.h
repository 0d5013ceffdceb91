// The circle, arc or ellipse frame stored in a spatial-metadata source, read and written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/geometry/vec2.h"

namespace kv {

struct CadEntitySource;

// The field, 1 when set, of a curve its source drawing gave as an ellipse, which stays one
// whatever its axes.
inline constexpr std::string_view kEllipseSourceField = "Kalvenor.Ellipse";

// The curve is center + axisX * cos t + axisY * sin t for t from start to start + sweep.
struct CurveFrame {
  Vec2 center;
  Vec2 axisX;
  Vec2 axisY;
  double start = 0.0;
  double sweep = 0.0;
  std::uint8_t isFullCurve = 0;
  std::uint8_t isEllipse = 0;
};

// In drawing coordinates. A circle of radius r: axes (r, 0) and (0, r), start 0, sweep 2 pi.
struct CircularCurveParams {
  Vec2 center;
  Vec2 axisX;
  Vec2 axisY;
  double start = 0.0;
  double sweep = 0.0;
  std::uint8_t isFullCurve = 0;
};

// The frame in drawing coordinates, or nothing for a null source, a source of another kind than
// spatial metadata, or one without "Kalvenor.CurveKind". A malformed payload throws the
// decoder's std::runtime_error.
std::optional<CurveFrame> readCurveFrame(const CadEntitySource* source);

// A new spatial-metadata source (placement and preview of the given source kept) carrying the
// curve frame in source coordinates and the planar marker, replacing any earlier frame. Throws
// std::runtime_error "Circular source is not spatial metadata" or "Circular source transform
// is singular".
std::shared_ptr<CadEntitySource> attachCircularCurveMetadata(const CadEntitySource* source,
                                                             const CircularCurveParams& params);

}  // namespace kv
