// B-spline curves for the mapping: evaluation of a (rational) control net, and the cubic
// B-spline that interpolates a list of fit points, with the end tangents when the drawing gives
// them. SPLINE entities and HATCH spline edges defined by fit points share the construction.

const MAX_DEGREE = 256;

// The knot span index i with knots[i] <= u < knots[i + 1], clamped to the domain.
function findSpan(knots, degree, count, u) {
  if (u >= knots[count]) return count - 1;
  if (u <= knots[degree]) return degree;
  let low = degree;
  let high = count;
  let middle = (low + high) >> 1;
  while (u < knots[middle] || u >= knots[middle + 1]) {
    if (u < knots[middle]) high = middle;
    else low = middle;
    middle = (low + high) >> 1;
  }
  return middle;
}

// The degree + 1 basis functions that do not vanish at u (Cox-de Boor).
function basisFunctions(knots, degree, span, u) {
  const values = new Array(degree + 1).fill(0);
  const left = new Array(degree + 1).fill(0);
  const right = new Array(degree + 1).fill(0);
  values[0] = 1;
  for (let j = 1; j <= degree; j++) {
    left[j] = u - knots[span + 1 - j];
    right[j] = knots[span + j] - u;
    let saved = 0;
    for (let r = 0; r < j; r++) {
      const denominator = right[r + 1] + left[j - r];
      const term = denominator === 0 ? 0 : values[r] / denominator;
      values[r] = saved + right[r + 1] * term;
      saved = left[j - r] * term;
    }
    values[j] = saved;
  }
  return values;
}

// Knots spread evenly over 0..1 with degree + 1 at each end.
export function clampedUniformKnots(count, degree) {
  const knots = [];
  for (let i = 0; i < count + degree + 1; i++) knots.push(i <= degree ? 0 : i < count ? (i - degree) / (count - degree) : 1);
  return knots;
}

// The point at u of the curve with control points [x, y], weights and knots.
export function evaluateBSpline(control, weights, knots, degree, u) {
  const span = findSpan(knots, degree, control.length, u);
  const basis = basisFunctions(knots, degree, span, u);
  let x = 0;
  let y = 0;
  let w = 0;
  for (let j = 0; j <= degree; j++) {
    const i = span - degree + j;
    const b = basis[j] * weights[i];
    x += b * control[i][0];
    y += b * control[i][1];
    w += b;
  }
  return [x / w, y / w];
}

// Samples of a control net over its domain, 24 per control point within 96..2048, as the DXF
// reader samples HATCH spline edges. Null when the net is unusable: a degree outside 1..256,
// too few points, a knot vector of the wrong length or values that are not finite.
export function sampleControlNet(control, weights, knots, degree) {
  const count = control.length;
  if (!(degree >= 1 && degree <= MAX_DEGREE) || count < degree + 1) return null;
  if (weights.length !== count || knots.length !== count + degree + 1) return null;
  const finite = (v) => Number.isFinite(v);
  if (!control.every((p) => finite(p[0]) && finite(p[1])) || !weights.every((w) => finite(w) && w > 0)) return null;
  for (let i = 0; i < knots.length; i++) if (!finite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return null;
  const from = knots[degree];
  const to = knots[count];
  if (!(to > from)) return null;
  const samples = Math.min(Math.max(24 * count, 96), 2048);
  const points = [];
  for (let k = 0; k <= samples; k++) {
    const p = evaluateBSpline(control, weights, knots, degree, from + ((to - from) * k) / samples);
    if (!finite(p[0]) || !finite(p[1])) return null;
    points.push(p);
  }
  return points;
}

// Solves the banded system rows * x = right, where row r has its non-zero values at columns
// first[r] .. first[r] + values.length - 1, by elimination with partial pivoting among the rows
// at most reach below the diagonal (the band). Every right side is a point [x, y]. Null when the
// matrix is singular.
function solveBanded(rows, right, reach) {
  const n = rows.length;
  const a = rows.map((row) => {
    const dense = new Map();
    row.values.forEach((v, k) => dense.set(row.first + k, v));
    return dense;
  });
  const b = right.map((p) => [p[0], p[1]]);
  for (let col = 0; col < n; col++) {
    let pivot = col;
    let best = Math.abs(a[col].get(col) ?? 0);
    for (let r = col + 1; r < n && r <= col + reach; r++) {
      const v = Math.abs(a[r].get(col) ?? 0);
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (!(best > 1e-300)) return null;
    if (pivot !== col) {
      [a[col], a[pivot]] = [a[pivot], a[col]];
      [b[col], b[pivot]] = [b[pivot], b[col]];
    }
    const head = a[col].get(col);
    for (let r = col + 1; r < n && r <= col + reach; r++) {
      const factor = (a[r].get(col) ?? 0) / head;
      if (factor === 0) continue;
      for (const [c, v] of a[col]) a[r].set(c, (a[r].get(c) ?? 0) - factor * v);
      a[r].delete(col);
      b[r][0] -= factor * b[col][0];
      b[r][1] -= factor * b[col][1];
    }
  }
  const x = new Array(n);
  for (let r = n - 1; r >= 0; r--) {
    let sx = b[r][0];
    let sy = b[r][1];
    for (const [c, v] of a[r]) {
      if (c <= r) continue;
      sx -= v * x[c][0];
      sy -= v * x[c][1];
    }
    const head = a[r].get(r);
    x[r] = [sx / head, sy / head];
  }
  return x;
}

function isTangent(t) {
  return !!t && Number.isFinite(t[0]) && Number.isFinite(t[1]) && Math.hypot(t[0], t[1]) > 1e-12;
}

// The B-spline of degree min(3, points - 1) through every fit point, parameterised by chord
// length; a given end tangent fixes the direction there, scaled by the total chord length.
// Consecutive repeated points count once. Returns { degree, control, weights, knots } or null
// when fewer than two distinct points remain or the values are not finite.
export function interpolateFitPoints(fitPoints, startTangent = null, endTangent = null) {
  const points = [];
  for (const p of fitPoints) {
    if (!Number.isFinite(p[0]) || !Number.isFinite(p[1])) return null;
    const last = points[points.length - 1];
    if (!last || last[0] !== p[0] || last[1] !== p[1]) points.push([p[0], p[1]]);
  }
  if (points.length < 2) return null;
  const chords = [0];
  for (let i = 1; i < points.length; i++) chords.push(chords[i - 1] + Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]));
  const total = chords[chords.length - 1];
  if (!(total > 0) || !Number.isFinite(total)) return null;
  const params = chords.map((c) => c / total);
  params[params.length - 1] = 1;
  const last = points.length - 1;
  const start = isTangent(startTangent) ? startTangent : null;
  const end = isTangent(endTangent) ? endTangent : null;
  const unit = (t) => {
    const length = Math.hypot(t[0], t[1]);
    return [(t[0] / length) * total, (t[1] / length) * total];
  };
  const count = points.length + (start ? 1 : 0) + (end ? 1 : 0);
  const degree = Math.min(3, count - 1);
  // Interior knots: the parameters themselves with end tangents (one extra condition each end),
  // else averages of degree consecutive parameters.
  const interior = [];
  const interiorCount = count - degree - 1;
  if (start || end) {
    // Spread the interior parameters over the knots that the extra conditions leave.
    for (let j = 1; j <= interiorCount; j++) {
      const at = (j * last) / (interiorCount + 1);
      const k = Math.floor(at);
      const f = at - k;
      interior.push(k >= last ? 1 : params[k] + f * (params[k + 1] - params[k]));
    }
  } else {
    for (let j = 1; j <= interiorCount; j++) {
      let sum = 0;
      for (let i = j; i < j + degree; i++) sum += params[i];
      interior.push(sum / degree);
    }
  }
  const knots = [...new Array(degree + 1).fill(0), ...interior, ...new Array(degree + 1).fill(1)];
  const rows = [];
  const right = [];
  const pointRow = (u, p) => {
    const span = findSpan(knots, degree, count, u);
    rows.push({ first: span - degree, values: basisFunctions(knots, degree, span, u) });
    right.push(p);
  };
  pointRow(0, points[0]);
  if (start) {
    // C'(0) = degree / knots[degree + 1] * (P1 - P0).
    const f = degree / knots[degree + 1];
    rows.push({ first: 0, values: [-f, f] });
    right.push(unit(start));
  }
  for (let i = 1; i < last; i++) pointRow(params[i], points[i]);
  if (end) {
    const f = degree / (1 - knots[count - 1]);
    rows.push({ first: count - 2, values: [-f, f] });
    right.push(unit(end));
  }
  pointRow(1, points[last]);
  const control = solveBanded(rows, right, degree + 2);
  if (!control || !control.every((p) => Number.isFinite(p[0]) && Number.isFinite(p[1]))) return null;
  return { degree, control, weights: control.map(() => 1), knots };
}
