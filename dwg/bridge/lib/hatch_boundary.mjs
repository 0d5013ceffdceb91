// HATCH boundary paths as closed point loops: polyline paths with their bulges and edge paths
// of lines, circular and elliptic arcs and splines, in the hatch's own plane coordinates. Arcs
// are sampled the way the program samples circles and arcs (pi/32 a segment, 8 to 512
// segments), splines the way its DXF reader samples spline edges.
import { clampedUniformKnots, interpolateFitPoints, sampleControlNet } from './bspline.mjs';
import { OmitError } from './staging_records.mjs';

const SEGMENT_ANGLE = Math.PI / 32;

function segmentsFor(sweep) {
  return Math.min(Math.max(Math.ceil(Math.abs(sweep) / SEGMENT_ANGLE), 8), 512);
}

// Two points closer than rounding apart are one: an arc's computed end meets the next edge's
// exact start.
function samePoint(a, b) {
  const tolerance = 1e-12 * (1 + Math.max(Math.abs(a[0]), Math.abs(a[1])));
  return Math.abs(a[0] - b[0]) <= tolerance && Math.abs(a[1] - b[1]) <= tolerance;
}

function append(loop, point) {
  const last = loop[loop.length - 1];
  if (!last || !samePoint(last, point)) loop.push(point);
}

// The points of the arc centre + a*cos(t) + b*sin(t), t from start by sweep; without its two
// ends when the ends are exact points of their own (polyline vertices).
function appendArc(loop, center, a, b, start, sweep, interiorOnly = false) {
  const n = segmentsFor(sweep);
  const skip = interiorOnly ? 1 : 0;
  for (let i = skip; i <= n - skip; i++) {
    const t = start + (sweep * i) / n;
    append(loop, [center[0] + a[0] * Math.cos(t) + b[0] * Math.sin(t), center[1] + a[1] * Math.cos(t) + b[1] * Math.sin(t)]);
  }
}

// The counter-clockwise sweep from start to end, or the clockwise one for a clockwise edge. A
// sweep on the wrong side is brought within one turn by a remainder, not by adding turns one at a
// time: a file's angle may be so large that adding a turn no longer changes it.
function sweepOf(start, end, ccw) {
  const turn = 2 * Math.PI;
  const sweep = end - start;
  if (ccw) return sweep <= 0 ? (sweep % turn) + turn : sweep;
  return sweep >= 0 ? (sweep % turn) - turn : sweep;
}

function bulgeLoop(vertices, closed) {
  const loop = [];
  const count = vertices.length;
  const last = closed ? count : count - 1;
  for (let i = 0; i < count; i++) {
    const from = [vertices[i].point.x, vertices[i].point.y];
    append(loop, from);
    if (i >= last) break;
    const to = vertices[(i + 1) % count].point;
    const bulge = vertices[i].bulge ?? 0;
    if (bulge === 0) continue;
    // The arc through from and to whose sweep is 4 * atan(bulge).
    const sweep = 4 * Math.atan(bulge);
    const dx = to.x - from[0];
    const dy = to.y - from[1];
    const chord = Math.hypot(dx, dy);
    if (chord === 0) continue;
    const radius = chord / (2 * Math.sin(Math.abs(sweep) / 2));
    const middle = [(from[0] + to.x) / 2, (from[1] + to.y) / 2];
    const apothem = radius * Math.cos(Math.abs(sweep) / 2) * Math.sign(bulge);
    const center = [middle[0] - (dy / chord) * apothem, middle[1] + (dx / chord) * apothem];
    const start = Math.atan2(from[1] - center[1], from[0] - center[0]);
    appendArc(loop, center, [radius, 0], [0, radius], start, sweep, true);
  }
  return loop;
}

// The samples of a spline edge: its control net, or the curve through its fit points.
function splineEdgePoints(edge) {
  const degree = edge.degree < 2 ? 1 : edge.degree;
  const controlPoints = edge.control_points ?? [];
  let samples = null;
  if (controlPoints.length > 0) {
    const control = controlPoints.map((c) => [c.x, c.y]);
    const weights = controlPoints.map((c) => (edge.is_rational ? c.w : 1));
    // A net without a knot vector of its length gets evenly spread knots, as in DXF.
    let knots = edge.knots ?? [];
    if (knots.length !== control.length + degree + 1) knots = clampedUniformKnots(control.length, degree);
    samples = sampleControlNet(control, weights, knots, degree);
  } else {
    const tangent = (t) => (t ? [t.x, t.y] : null);
    const curve = interpolateFitPoints((edge.fitpts ?? []).map((p) => [p.x, p.y]), tangent(edge.start_tangent), tangent(edge.end_tangent));
    if (curve) samples = sampleControlNet(curve.control, curve.weights, curve.knots, curve.degree);
  }
  if (!samples) throw new OmitError('hatch boundary with an unusable spline edge');
  return samples;
}

function edgeLoop(edges) {
  const loop = [];
  for (const edge of edges) {
    switch (edge.curve_type) {
      case 1:
        append(loop, [edge.first_endpoint.x, edge.first_endpoint.y]);
        append(loop, [edge.second_endpoint.x, edge.second_endpoint.y]);
        break;
      case 2: {
        const ccw = !!edge.is_ccw;
        // A clockwise edge stores its angles mirrored.
        const start = ccw ? edge.start_angle : -edge.start_angle;
        const end = ccw ? edge.end_angle : -edge.end_angle;
        appendArc(loop, [edge.center.x, edge.center.y], [edge.radius, 0], [0, edge.radius], start, sweepOf(start, end, ccw));
        break;
      }
      case 3: {
        const ccw = !!edge.is_ccw;
        const major = [edge.endpoint.x, edge.endpoint.y];
        const ratio = edge.minor_major_ratio;
        const minor = [-major[1] * ratio, major[0] * ratio];
        const start = ccw ? edge.start_angle : -edge.start_angle;
        const end = ccw ? edge.end_angle : -edge.end_angle;
        appendArc(loop, [edge.center.x, edge.center.y], major, minor, start, sweepOf(start, end, ccw));
        break;
      }
      case 4:
        for (const point of splineEdgePoints(edge)) append(loop, point);
        break;
      default:
        throw new OmitError('hatch boundary with an unknown edge type');
    }
  }
  return loop;
}

// The closed loops of a hatch's boundary paths; a closing point equal to the first is dropped.
export function hatchLoops(paths) {
  const loops = [];
  for (const path of paths) {
    if (!(path.num_segs_or_paths > 0)) continue;
    const loop = path.flag & 2 ? bulgeLoop(path.polyline_paths ?? [], true) : edgeLoop(path.segs ?? []);
    if (loop.length > 1 && samePoint(loop[0], loop[loop.length - 1])) loop.pop();
    if (loop.length < 3) throw new OmitError('hatch boundary loop with too few points');
    loops.push(loop);
  }
  if (loops.length === 0) throw new OmitError('hatch without boundary');
  return loops;
}
