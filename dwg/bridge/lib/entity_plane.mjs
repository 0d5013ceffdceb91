// How an entity's own coordinates lie in the drawing plane: the extrusion's orientation and the
// mirror of an object coordinate system seen from below, which every entity mapping shares.
import { OmitError } from './staging_records.mjs';

export function omit(reason) {
  throw new OmitError(reason);
}

export function xy(p) {
  return [p?.x ?? 0, p?.y ?? 0];
}

// The plane orientation of an extrusion: 1 upward, -1 downward (mirrored), 0 another system.
export function orientation(extrusion) {
  // A missing or zero extrusion is the default (0, 0, 1).
  if (!extrusion || (extrusion.x === 0 && extrusion.y === 0 && extrusion.z === 0)) return 1;
  if (Math.abs(extrusion.x) > 1e-12 || Math.abs(extrusion.y) > 1e-12) return 0;
  return extrusion.z > 0 ? 1 : extrusion.z < 0 ? -1 : 0;
}

// Maps object coordinates of one entity into the plane: identity or the mirror x -> -x.
export function planeOf(dwg, tio) {
  const sign = orientation(dwg.field(tio, 'extrusion'));
  if (sign === 0) omit('object coordinate system not in the drawing plane');
  return {
    mirrored: sign < 0,
    point: (p) => (sign < 0 ? [-p[0], p[1]] : p),
    angle: (a) => (sign < 0 ? Math.PI - a : a),
  };
}
