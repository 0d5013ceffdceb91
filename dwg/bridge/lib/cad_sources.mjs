// The CAD source payloads staged after an entity: named fields (kind 6), rays (kind 1),
// 3D faces (kind 2) and dimensions (kind 5), in the byte layouts the program reads.

const SOURCE_RAY = 1;
const SOURCE_FACE = 2;
const SOURCE_DIMENSION = 5;
const SOURCE_FIELDS = 6;

// Named fields: [name, arity, values]; every value must be finite.
export function fieldsSource(fields) {
  let size = 8;
  for (const [name, , values] of fields) size += 9 + Buffer.byteLength(name) + 8 * values.length;
  const out = Buffer.alloc(size);
  let at = out.writeUInt32LE(1, 0);
  at = out.writeUInt32LE(fields.length, at);
  for (const [name, arity, values] of fields) {
    at = out.writeUInt32LE(Buffer.byteLength(name), at);
    at += out.write(name, at, 'latin1');
    at = out.writeUInt8(arity, at);
    at = out.writeUInt32LE(values.length, at);
    for (const v of values) {
      if (!Number.isFinite(v)) return null;
      at = out.writeDoubleLE(v, at);
    }
  }
  return { kind: SOURCE_FIELDS, payload: out };
}

function writePoint(out, at, p) {
  out.writeDoubleLE(p[0], at);
  out.writeDoubleLE(p[1], at + 8);
  out.writeDoubleLE(p[2] ?? 0, at + 16);
}

// What a ray stands for, in its 4-byte header: a RAY, or the half of an XLINE along its
// direction or against it, which a DXF save writes back as the one XLINE.
export const RAY_ALONE = 0;
export const XLINE_ALONG = 1;
export const XLINE_AGAINST = 2;

// A ray: the 4-byte header, the base point at 4 and the direction at 28.
export function raySource(base, direction, role = RAY_ALONE) {
  const out = Buffer.alloc(52);
  out.writeUInt32LE(role, 0);
  writePoint(out, 4, base);
  writePoint(out, 28, direction);
  return { kind: SOURCE_RAY, payload: out };
}

// A 3D face: four corners at 4, 28, 52 and 76, the invisible-edge flags at 100.
export function faceSource(corners, invisibleEdges) {
  const out = Buffer.alloc(104);
  corners.forEach((p, i) => writePoint(out, 4 + 24 * i, p));
  out.writeUInt32LE(invisibleEdges & 15, 100);
  return { kind: SOURCE_FACE, payload: out };
}

// A dimension: version 1, the type, then the points of groups 10, 13, 14, 15, 16 and 11; the
// last 44 bytes are carried and stay zero.
export function dimensionSource(kind, points) {
  const out = Buffer.alloc(193);
  out[0] = 1;
  out[4] = kind;
  ['g10', 'g13', 'g14', 'g15', 'g16', 'g11'].forEach((key, i) => writePoint(out, 5 + 24 * i, points[key] ?? [0, 0, 0]));
  return { kind: SOURCE_DIMENSION, payload: out };
}
