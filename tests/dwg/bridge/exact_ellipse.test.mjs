// The bridge's exact ellipse against the worked cases of the program's own conversion.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ellipseToExactNurbs } from '../../../dwg/bridge/lib/exact_ellipse.mjs';

const W = Math.cos(Math.PI / 4);

function near(actual, expected) {
  assert.equal(actual.length, expected.length);
  actual.forEach((v, i) => {
    if (Array.isArray(v)) near(v, expected[i]);
    else assert.ok(Math.abs(v - expected[i]) < 1e-12, `${v} != ${expected[i]} at ${i}`);
  });
}

const base = { center: [0, 0], major: [2, 0], ratio: 0.5, start: 0, extrusionZ: 1 };

test('a full ellipse has four segments and closes exactly', () => {
  const r = ellipseToExactNurbs({ ...base, end: 2 * Math.PI });
  assert.ok(r.ok && r.closed);
  assert.equal(r.spline.flags, 13);
  near(r.spline.knots, [0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1]);
  near(r.spline.control, [[2, 0], [2, 1], [0, 1], [-2, 1], [-2, 0], [-2, -1], [0, -1], [2, -1], [2, 0]]);
  near(r.spline.weights, [1, W, 1, W, 1, W, 1, W, 1]);
  assert.deepEqual(r.spline.control.at(-1), r.spline.control[0]);
});

test('partial ellipses have one segment per started quarter turn', () => {
  const quarter = ellipseToExactNurbs({ ...base, end: Math.PI / 2 });
  assert.equal(quarter.spline.flags, 12);
  near(quarter.spline.control, [[2, 0], [2, 1], [0, 1]]);
  near(quarter.spline.knots, [0, 0, 0, 1, 1, 1]);
  for (const [end, segments] of [[3, 2], [4, 3], [4 * Math.PI, 4], [2 * Math.PI - 1e-7, 4]]) {
    assert.equal(ellipseToExactNurbs({ ...base, end }).spline.control.length, 2 * segments + 1);
  }
  assert.equal(ellipseToExactNurbs({ ...base, end: 2 * Math.PI - 1e-7 }).closed, false);
  const mirrored = ellipseToExactNurbs({ ...base, end: Math.PI / 2, extrusionZ: -1 });
  assert.ok(mirrored.spline.control[1][1] < 0);
});

test('refusals give their reason codes', () => {
  const cases = [
    [{ end: 0 }, 'degenerate_ellipse_sweep'],
    [{ ratio: 0, end: 1 }, 'invalid_ellipse_axis_or_ratio'],
    [{ ratio: 1.5, end: 1 }, 'invalid_ellipse_axis_or_ratio'],
    [{ major: [1e-13, 0], end: 1 }, 'invalid_ellipse_axis_or_ratio'],
    [{ extrusionZ: 0, end: 1 }, 'invalid_ellipse_axis_or_ratio'],
    [{ end: 2e8 }, 'ellipse_sweep_out_of_bounds'],
    [{ start: NaN, end: 1 }, 'nonfinite_ellipse_field'],
  ];
  for (const [change, reason] of cases) {
    const r = ellipseToExactNurbs({ ...base, ...change });
    assert.equal(r.ok, false);
    assert.equal(r.reason, reason);
  }
});
