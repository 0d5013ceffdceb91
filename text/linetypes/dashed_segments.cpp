// Dash splitting of straight segments.
#include "text/linetypes/dashed_segments.h"

#include <algorithm>
#include <cmath>

namespace kv::render {

void appendDashedSegment(std::vector<DashPiece>& out, Vec2 a, Vec2 b,
                         std::span<const double> pattern, double phase, double scale) {
  // The limit covers everything already in out, including pieces from earlier segments.
  if (out.size() >= kMaxDashPieces) return;
  const Vec2 d = b - a;
  const double length = kv::length(d);
  // Written as a negation so that a NaN length is refused too.
  if (!(length > 1e-12)) return;
  const double s = std::fabs(scale);
  if (!(s > 1e-12) || pattern.empty()) {
    out.push_back({a, b, false});
    return;
  }
  double period = 0.0;
  for (const double value : pattern)
    period += std::fabs(value) * s;
  if (!(period > 1e-12) || !std::isfinite(period)) {
    out.push_back({a, b, false});
    return;
  }
  const Vec2 u{d.x / length, d.y / length};
  const auto at = [&](double t) { return Vec2{a.x + u.x * t, a.y + u.y * t}; };
  // fmax turns a NaN phase into 0 as well.
  double h = std::fmod(std::fmax(phase, 0.0), period);
  if (h < 0.0) h += period;
  if (!std::isfinite(h)) h = 0.0;
  // The pattern starts h before a. With {12.7, -6.35}, scale 1, phase 5 and length 20, t0 is -5:
  // the first dash is cut to 0..7.7, and the next, starting at 14.05, is cut to 14.05..20.
  double t0 = -h;
  for (std::size_t repetition = 0;
       repetition < kMaxDashPieces && period + length > t0 && out.size() < kMaxDashPieces;
       ++repetition) {
    double t = t0;
    for (const double value : pattern) {
      if (out.size() >= kMaxDashPieces) return;
      const double w = s * value;
      // A dot takes up no length, so t stays put; one exactly on either end is kept.
      if (std::fabs(w) <= 1e-12) {
        if (t >= 0.0 && t <= length) {
          const Vec2 dot = at(t);
          out.push_back({dot, dot, true});
        }
        continue;
      }
      if (w > 0.0) {
        const double from = std::max(t, 0.0);
        const double to = std::min(t + w, length);
        // Dashes wholly outside the segment come out with to below from and are dropped here.
        if (to - from > 1e-12) out.push_back({at(from), at(to), false});
      }
      t += std::fabs(w);
    }
    t0 += period;
  }
}

}  // namespace kv::render
