// An ELLIPSE as an exact rational quadratic NURBS curve, computed the way the program's own
// ellipse conversion computes it, so a staged ellipse equals the program's curve.
const TWO_PI = 2 * Math.PI;
const QUARTER_TURN = Math.PI / 2;
const FULL_TURN_MINIMUM = 6.283185297179586;

// IEEE remainder: x - n * y with n the nearest integer to x / y, ties to even.
function ieeeRemainder(x, y) {
  const q = x / y;
  let n = Math.round(q);
  if (Math.abs(q - Math.trunc(q)) === 0.5 && n % 2 !== 0) n -= 1;
  return x - n * y;
}

function pointAt(center, a, b, angle, scale) {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  return [center[0] + (c * a[0] + s * b[0]) / scale, center[1] + (c * a[1] + s * b[1]) / scale];
}

// { ok, reason, closed, spline: { degree, flags, control, weights, knots } }
export function ellipseToExactNurbs({ center, major, ratio, start, end, extrusionZ }) {
  const fields = [center[0], center[1], major[0], major[1], ratio, start, end, extrusionZ];
  if (!fields.every(Number.isFinite)) return { ok: false, reason: 'nonfinite_ellipse_field' };
  const length = Math.hypot(major[0], major[1]);
  if (!(length > 1e-12) || length > 1e12 || !(ratio > 0) || ratio > 1 || Math.abs(extrusionZ) < 1e-12) {
    return { ok: false, reason: 'invalid_ellipse_axis_or_ratio' };
  }
  const sign = extrusionZ > 0 ? 1 : -1;
  const minor = [-major[1] * ratio * sign, major[0] * ratio * sign];
  const sweep = end - start;
  if (!Number.isFinite(sweep) || Math.abs(sweep) > 1e8) return { ok: false, reason: 'ellipse_sweep_out_of_bounds' };
  let turn = sweep % TWO_PI;
  if (turn < 0) turn += TWO_PI;
  let closed = false;
  const wholeTurns = Math.abs(turn) < 1e-12 || TWO_PI - turn < 1e-12;
  if (wholeTurns && Math.abs(sweep) >= FULL_TURN_MINIMUM) {
    turn = TWO_PI;
    closed = true;
  } else if (!(turn > 1e-12)) {
    return { ok: false, reason: 'degenerate_ellipse_sweep' };
  }
  const startAngle = ieeeRemainder(start, TWO_PI);
  const segments = Math.min(Math.max(Math.ceil(turn / QUARTER_TURN - 1e-12), 1), 4);
  const step = turn / segments;
  const weight = Math.cos(step / 2);
  if (!(weight > 0)) return { ok: false, reason: 'nonpositive_rational_weight' };
  const knots = [0, 0, 0];
  for (let i = 1; i < segments; i++) knots.push(i / segments, i / segments);
  knots.push(1, 1, 1);
  const control = [pointAt(center, major, minor, startAngle, 1)];
  const weights = [1];
  for (let i = 0; i < segments; i++) {
    const from = i * step + startAngle;
    const to = from + step;
    control.push(pointAt(center, major, minor, (from + to) / 2, weight));
    weights.push(weight);
    control.push(pointAt(center, major, minor, to, 1));
    weights.push(1);
  }
  if (closed) control[control.length - 1] = control[0];
  if (!control.every((p) => Math.abs(p[0]) <= 1e12 && Math.abs(p[1]) <= 1e12)) {
    return { ok: false, reason: 'invalid_rational_spline_control_net' };
  }
  return { ok: true, reason: '', closed, spline: { degree: 2, flags: 4 | 8 | (closed ? 1 : 0), control, weights, knots } };
}
