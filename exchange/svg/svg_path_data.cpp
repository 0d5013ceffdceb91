// The path data parser and its curve and arc flattening.
#include "exchange/svg/svg_path_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "commands/editing/rectangular_array.h"
#include "core/geometry/angles.h"
#include "core/simd/bezier_segment.h"
#include "core/simd/simd_levels.h"
#include "exchange/svg/svg_values.h"
#include "render/geometry/within_distance.h"

namespace kv {
namespace {

// Turns the text of a path into point lists, one per subpath, reading it once from left to right
// with a shared cursor. run picks up a command letter and runCommand passes it to a method that
// reads the parameters, appends points and moves the current point. Béziers are sampled at fixed
// parameters and arcs by angle, and their points go through appendDistinctPoint, which drops
// immediate repeats. The last control point is remembered only so that a smooth command can mirror
// it. Malformed data throws, so a caller never receives half a path.
constexpr double kPi = 3.141592653589793;
constexpr double kTenDegrees = 0.17453292519943295;
constexpr double kSamePointTolerance = 1e-12;
constexpr int kQuadraticSamples = 12;

// k/16 for k = 1..16: the cubic's samples, the last one t = 1 exactly.
constexpr std::array<double, 16> kCubicParameters = {
    1.0 / 16, 2.0 / 16,  3.0 / 16,  4.0 / 16,  5.0 / 16,  6.0 / 16,  7.0 / 16,  8.0 / 16,
    9.0 / 16, 10.0 / 16, 11.0 / 16, 12.0 / 16, 13.0 / 16, 14.0 / 16, 15.0 / 16, 16.0 / 16};

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ',';
}

char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

[[noreturn]] void failPathData(const std::string& message) {
  throw std::runtime_error(message);
}

class PathParser {
 public:
  explicit PathParser(std::string_view data) : data_(data) {}

  // Can run only once per parser, since the result is moved out at the end.
  std::vector<SvgSubpath> run() {
    for (;;) {
      while (pos_ < data_.size() && isSeparator(data_[pos_]))
        ++pos_;
      if (pos_ == data_.size()) return std::move(subpaths_);
      if (isAsciiLetter(data_[pos_])) {
        command_ = data_[pos_++];
      } else if (command_ == 0) {
        // Reached when a number comes before any letter or directly after Z. Elsewhere the command
        // methods read all the numbers that follow them.
        failPathData("SVG path missing command");
      }
      runCommand();
    }
  }

 private:
  void runCommand() {
    const char upper = upperAscii(command_);
    // A lower-case letter differs from its upper-case form and so marks relative coordinates: 'l'
    // is relative, 'L' absolute.
    const bool relative = command_ != upper;
    if (upper == 'Z') {
      closeSubpath();
      return;
    }
    if (upper == 'M') {
      moveTo(relative);
      return;
    }
    // The drawing commands use subpath(), which dereferences current_ and therefore needs an
    // earlier M.
    if (!started()) failPathData("SVG path must begin with M/m");
    switch (upper) {
      case 'L':
        repeatGroups("Missing L parameters", [&](double x) { lineTo(x, relative); });
        break;
      case 'H':
        repeatGroups("Missing H parameter", [&](double x) { horizontalTo(x, relative); });
        break;
      case 'V':
        repeatGroups("Missing V parameter", [&](double y) { verticalTo(y, relative); });
        break;
      case 'C':
        repeatGroups("Missing C parameters", [&](double x) { cubicTo(x, relative, false); });
        break;
      case 'S':
        repeatGroups("Missing S parameters", [&](double x) { cubicTo(x, relative, true); });
        break;
      case 'Q':
        repeatGroups("Missing Q parameters", [&](double x) { quadraticTo(x, relative, false); });
        break;
      case 'T':
        repeatGroups("Missing T parameters", [&](double x) { quadraticTo(x, relative, true); });
        break;
      case 'A':
        repeatGroups("Missing A parameters", [&](double rx) { arcTo(rx, relative); });
        break;
      default:
        failPathData(std::string("Unsupported SVG path command: ") + upper);
    }
  }

  bool started() const { return current_.has_value(); }
  SvgSubpath& subpath() { return subpaths_[*current_]; }

  // Runs `group` with the first number of each parameter group, for as long as numbers follow.
  template <typename Group>
  void repeatGroups(const char* firstMissing, Group group) {
    double first = 0.0;
    if (!readSvgPathNumber(data_, pos_, first)) failPathData(firstMissing);
    // The number that proves another group follows is already consumed, so it is passed on and the
    // group reads the rest. "L 1 2 3 4" draws two lines; "L 1 2 3" fails in the second group for
    // want of its y.
    do {
      group(first);
    } while (readSvgPathNumber(data_, pos_, first));
  }

  double requireNumber() {
    double value = 0.0;
    if (!readSvgPathNumber(data_, pos_, value)) failPathData("Missing SVG path parameter");
    return value;
  }

  Vec2 requirePoint(Vec2 origin) {
    const double x = requireNumber();
    const double y = requireNumber();
    return {origin.x + x, origin.y + y};
  }

  void closeSubpath() {
    if (!started()) failPathData("SVG close without subpath");
    subpath().closed = true;
    // The current point returns to the subpath's start, so "M5 5 l1 0 z m1 1" begins its next
    // subpath at (6, 6).
    point_ = start_;
    forgetControls();
    // Z takes no parameters, so repeating it for a number that follows would never advance the
    // cursor. Clearing the command makes run report an error instead.
    command_ = 0;
  }

  void moveTo(bool relative) {
    const Vec2 origin = relative && started() ? point_ : Vec2{};
    const double x = requireNumber();
    const double y = requireNumber();
    point_ = {origin.x + x, origin.y + y};
    start_ = point_;
    // An index and not a pointer, because a later push_back may move the subpaths in memory.
    current_ = subpaths_.size();
    subpaths_.push_back(SvgSubpath{{point_}, false});
    double next = 0.0;
    // Further pairs after the first are lines, each relative to the point before it when the
    // command is relative: "m1 1 2 0" gives (1, 1) and (3, 1).
    while (readSvgPathNumber(data_, pos_, next)) {
      const double nextY = requireNumber();
      point_ = relative ? Vec2{point_.x + next, point_.y + nextY} : Vec2{next, nextY};
      appendDistinctPoint(subpath(), point_);
    }
    forgetControls();
  }

  void lineTo(double x, bool relative) {
    const Vec2 origin = relative ? point_ : Vec2{};
    point_ = {origin.x + x, origin.y + requireNumber()};
    appendDistinctPoint(subpath(), point_);
    forgetControls();
  }

  void horizontalTo(double x, bool relative) {
    point_.x = relative ? point_.x + x : x;
    appendDistinctPoint(subpath(), point_);
    forgetControls();
  }

  void verticalTo(double y, bool relative) {
    point_.y = relative ? point_.y + y : y;
    appendDistinctPoint(subpath(), point_);
    forgetControls();
  }

  void cubicTo(double firstNumber, bool relative, bool smooth) {
    // Fixed for the whole curve: in a relative command both control points and the end are
    // measured from the curve's start, not from one another.
    const Vec2 origin = relative ? point_ : Vec2{};
    const Vec2 p0 = point_;
    Vec2 p1 = p0;
    Vec2 p2;
    if (smooth) {
      // Mirrors the previous curve's second control point about the joint so that the tangent
      // carries on: a joint at (10, 0) after a control at (8, 3) gives (12, -3). After any other
      // command the control point stays on the joint.
      if (previousCubic_) p1 = p0 * 2.0 - lastCubicControl_;
      p2 = {origin.x + firstNumber, origin.y + requireNumber()};
    } else {
      p1 = {origin.x + firstNumber, origin.y + requireNumber()};
      p2 = requirePoint(origin);
    }
    const Vec2 p3 = requirePoint(origin);

    // The coefficients of 1, t, t² and t³ expanded from the Bernstein form, followed by the end
    // point. The four sum to p3, the curve's value at t = 1.
    const BezierSegment segment{p0, (p1 - p0) * 3.0, (p0 - p1 * 2.0 + p2) * 3.0,
                                p1 * 3.0 - p0 - p2 * 3.0 + p3, p3};
    std::array<Vec2, kCubicParameters.size()> samples;
    if (mathSimdLevel() == 1)
      BezierSegment::sampleBatchAvx2(segment, kCubicParameters, samples);
    else
      BezierSegment::sampleBatch(segment, kCubicParameters, samples);
    for (const Vec2 sample : samples)
      appendDistinctPoint(subpath(), sample);

    // Taken from the parameters and not from the last sample, so sampling error does not build up
    // along relative commands.
    point_ = p3;
    lastCubicControl_ = p2;
    previousCubic_ = true;
    previousQuadratic_ = false;
  }

  void quadraticTo(double firstNumber, bool relative, bool smooth) {
    const Vec2 origin = relative ? point_ : Vec2{};
    const Vec2 p0 = point_;
    Vec2 control = p0;
    if (smooth) {
      // Without a preceding quadratic the control point is the start itself. It is still stored
      // below, so a further T in a chain mirrors it.
      if (previousQuadratic_) control = p0 * 2.0 - lastQuadraticControl_;
    } else {
      control = {origin.x + firstNumber, origin.y + requireNumber()};
    }
    const Vec2 end =
        smooth ? Vec2{origin.x + firstNumber, origin.y + requireNumber()} : requirePoint(origin);
    for (int i = 1; i <= kQuadraticSamples; ++i) {
      const double t = static_cast<double>(i) / kQuadraticSamples;
      const double u = 1.0 - t;
      // The weights u², 2ut and t² sum to 1. The last step has t = 1 and u = 0 and so lands on the
      // end point; the start is left out because the subpath already holds it.
      appendDistinctPoint(subpath(), p0 * (u * u) + control * (2.0 * u * t) + end * (t * t));
    }
    point_ = end;
    lastQuadraticControl_ = control;
    previousQuadratic_ = true;
    previousCubic_ = false;
  }

  void arcTo(double rx, bool relative) {
    const double ry = requireNumber();
    const double rotation = requireNumber();
    const bool largeArc = requireFlag();
    const bool sweep = requireFlag();
    const Vec2 end = requirePoint(relative ? point_ : Vec2{});
    appendSvgArc(subpath(), point_, rx, ry, rotation, largeArc, sweep, end);
    point_ = end;
    forgetControls();
  }

  bool requireFlag() {
    const double flag = requireNumber();
    if (flag != 0.0 && flag != 1.0) failPathData("SVG arc flags must be 0 or 1");
    return flag == 1.0;
  }

  void forgetControls() {
    previousCubic_ = false;
    previousQuadratic_ = false;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  char command_ = 0;
  Vec2 point_;
  Vec2 start_;
  std::optional<std::size_t> current_;
  std::vector<SvgSubpath> subpaths_;
  Vec2 lastCubicControl_;
  bool previousCubic_ = false;
  Vec2 lastQuadraticControl_;
  bool previousQuadratic_ = false;
};

}  // namespace

std::vector<SvgSubpath> parseSvgPathData(std::string_view data) {
  return PathParser(data).run();
}

bool readSvgPathNumber(std::string_view data, std::size_t& pos, double& out) {
  // Separators are skipped even when no number follows. At a letter or the end the result is false
  // with the letter unread, so run finds it next; anything else that is not a number throws.
  while (pos < data.size() && isSeparator(data[pos]))
    ++pos;
  if (pos == data.size() || isAsciiLetter(data[pos])) return false;
  if (!readSvgNumber(data, pos, out)) failPathData("Invalid SVG path number");
  return true;
}

void appendDistinctPoint(SvgSubpath& subpath, Vec2 point) {
  // Compares with the last point only, so a path that returns to an earlier point keeps it: "M0 0
  // L1 0 L0 0" has three points.
  if (!subpath.points.empty() &&
      !pointsFartherThan(subpath.points.back(), point, kSamePointTolerance))
    return;
  subpath.points.push_back(point);
}

double signedVectorAngle(Vec2 u, Vec2 v) {
  // Rounding can carry the quotient of two parallel vectors just past 1, where acos gives NaN,
  // hence the clamp. Neither vector may have zero length.
  const double c = std::clamp(dot(u, v) / (std::hypot(u.x, u.y) * std::hypot(v.x, v.y)), -1.0, 1.0);
  const double angle = std::acos(c);
  // The sign of the cross product gives the direction: from (1, 0) to (0, 1) is +π/2, the reverse
  // is -π/2. Opposite vectors give +π.
  return u.x * v.y - u.y * v.x < 0.0 ? -angle : angle;
}

void appendSvgArc(SvgSubpath& subpath, Vec2 start, double rx, double ry, double rotationDegrees,
                  bool largeArc, bool sweep, Vec2 end) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // An arc with no radius becomes a straight line, and one whose ends coincide adds nothing. This
  // also keeps the divisions by rx and ry below away from zero.
  if (rx < 1e-12 || ry < 1e-12 || render::withinDistance(start, end, kSamePointTolerance)) {
    appendDistinctPoint(subpath, end);
    return;
  }
  const double phi = rotationDegrees * kPi / 180.0;
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  const double hx = (start.x - end.x) / 2.0;
  const double hy = (start.y - end.y) / 2.0;
  const double x1p = cosPhi * hx + sinPhi * hy;
  const double y1p = -sinPhi * hx + cosPhi * hy;

  // Above 1 the ellipse is too small to reach both ends, and both radii grow by the same factor.
  // Radii of 2 across a chord of 10 give 25 / 4 = 6.25, so they are scaled by 2.5 to 5.
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1.0) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double p = rx * rx * y1p * y1p;
  const double q = ry * ry * x1p * x1p;
  double k = 0.0;
  // The maximum absorbs a slightly negative numerator left by rounding after the radii were
  // scaled, where the centre lies on the chord's midpoint.
  if (p + q > 1e-30) k = std::sqrt(std::max(0.0, (rx * rx * ry * ry - p - q) / (p + q)));
  // Two ellipses pass through both ends, with centres on opposite sides of the chord; the sign of
  // k picks the one that fits the two flags.
  if (largeArc == sweep) k = -k;

  const double cxp = k * rx * y1p / ry;
  const double cyp = -k * ry * x1p / rx;
  const double cx = cosPhi * cxp - sinPhi * cyp + (start.x + end.x) / 2.0;
  const double cy = sinPhi * cxp + cosPhi * cyp + (start.y + end.y) / 2.0;

  const Vec2 u{(x1p - cxp) / rx, (y1p - cyp) / ry};
  const Vec2 v{(-x1p - cxp) / rx, (-y1p - cyp) / ry};
  const double theta1 = signedVectorAngle({1.0, 0.0}, u);
  // The signed angle is at most half a turn, so the sweep flag may require the other way round.
  // From (0, 0) to (10, 0) with radii of 5 it is +π: with sweep set the arc passes (5, -5),
  // without it delta becomes -π and the arc passes (5, 5).
  double delta = signedVectorAngle(u, v);
  if (sweep && delta < 0.0) delta += kTwoPi;
  if (!sweep && delta > 0.0) delta -= kTwoPi;

  // Written so that a sweep that overflowed to NaN still gets the four-step minimum.
  const double steps = std::ceil(std::fabs(delta) / kTenDegrees);
  // Steps span at most ten degrees: an arc of 95 degrees takes 10, while one of 25 needs 3 and is
  // raised to 4. The upper bound is tested before the cast, so an infinite value is never
  // converted to int.
  const int n = steps > 96.0 ? 96 : (steps > 4.0 ? static_cast<int>(steps) : 4);
  // Starts at 1 because the start point is already in the subpath.
  for (int i = 1; i <= n; ++i) {
    const double theta = theta1 + delta * i / n;
    const double cosTheta = std::cos(theta);
    const double sinTheta = std::sin(theta);
    appendDistinctPoint(subpath, {cx + rx * cosPhi * cosTheta - ry * sinPhi * sinTheta,
                                  cy + rx * sinPhi * cosTheta + ry * cosPhi * sinTheta});
  }
}

}  // namespace kv
