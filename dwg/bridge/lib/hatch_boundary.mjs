// HATCH boundary paths as closed loops in the hatch's own plane coordinates, each a list of
// pieces: runs of points (polyline paths with their bulges, line edges, circular and elliptic
// arcs, sampled the way the program samples circles and arcs: pi/32 a segment, 8 to 512
// segments) and spline edges, staged as the file holds them (control net or fit points) for the
// program to sample the way its DXF import samples them.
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

// A spline edge as the file holds it: its control net, or the fit points with their tangents.
function splineEdge(edge) {
  const tangent = (t) => (t && Number.isFinite(t.x) && Number.isFinite(t.y) ? [t.x, t.y] : null);
  const controlPoints = edge.control_points ?? [];
  if (controlPoints.length === 0) {
    const fit = (edge.fitpts ?? []).map((p) => [p.x, p.y]);
    if (fit.length < 2) throw new OmitError('hatch boundary with an unusable spline edge');
    return { fit: { points: fit, start: tangent(edge.start_tangent), end: tangent(edge.end_tangent) } };
  }
  const rational = !!edge.is_rational;
  return {
    net: {
      degree: edge.degree ?? 3,
      control: controlPoints.map((c) => [c.x, c.y]),
      weights: rational ? controlPoints.map((c) => c.w) : null,
      knots: edge.knots ?? [],
    },
  };
}

// The pieces of an edge path: point runs between the spline edges.
function edgePieces(edges) {
  const pieces = [];
  let loop = [];
  const endRun = () => {
    if (loop.length > 0) pieces.push({ points: loop });
    loop = [];
  };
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
        endRun();
        pieces.push(splineEdge(edge));
        break;
      default:
        throw new OmitError('hatch boundary with an unknown edge type');
    }
  }
  endRun();
  return pieces;
}

// The closed loops of a hatch's boundary paths. A loop of points alone drops a closing point
// equal to the first and needs three; one with spline edges is joined, closed and checked by the
// program once it has sampled them.
export function hatchLoops(paths) {
  const loops = [];
  for (const path of paths) {
    if (!(path.num_segs_or_paths > 0)) continue;
    const pieces = path.flag & 2 ? [{ points: bulgeLoop(path.polyline_paths ?? [], true) }] : edgePieces(path.segs ?? []);
    if (pieces.length === 1 && pieces[0].points) {
      const loop = pieces[0].points;
      if (loop.length > 1 && samePoint(loop[0], loop[loop.length - 1])) loop.pop();
      if (loop.length < 3) throw new OmitError('hatch boundary loop with too few points');
    }
    loops.push(pieces);
  }
  if (loops.length === 0) throw new OmitError('hatch without boundary');
  return loops;
}
