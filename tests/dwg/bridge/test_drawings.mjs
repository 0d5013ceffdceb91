// The drawings the bridge tests and benchmarks decode, written by the test DWG writer.
import { writeDwg } from './dwg_test_writer.mjs';

// Every kind the end-to-end test checks: a TEXT with a percent code, a LWPOLYLINE with a bulge
// and widths, an old 3-vertex POLYLINE, an ELLIPSE, and two INSERTs of one block, one mirrored.
export const END_TO_END = {
  ltscale: 2.5,
  celtscale: 0.5,
  layers: [{ name: 'Walls', color: 1 }],
  blocks: [{ name: 'DOOR', base: [1, 2, 0], entities: [{ type: 'LINE', start: [0, 0, 0], end: [4, 0, 0] }] }],
  paper: [{ type: 'CIRCLE', center: [10, 10], radius: 3 }],
  model: [
    { type: 'LINE', start: [0, 0, 0], end: [10, 5, 0], layer: 'Walls', color: 3 },
    { type: 'TEXT', insert: [1, 2], height: 2.5, rotation: 0.5, text: '%%c25' },
    { type: 'LWPOLYLINE', points: [[0, 0], [10, 0], [10, 10]], bulges: [0.5, 0, 0], widths: [[1, 2], [0, 0], [0.5, 0.5]] },
    { type: 'POLYLINE', vertices: [[0, 0], [5, 0], [5, 5]] },
    { type: 'ELLIPSE', center: [3, 4], major: [2, 1], ratio: 0.5, start: 0.3, end: 5.0 },
    { type: 'INSERT', block: 'DOOR', insert: [20, 5] },
    { type: 'INSERT', block: 'DOOR', insert: [30, 5], scale: [-1, 1, 1], rotation: 0.25 },
  ],
};

// A SPLINE by fit points with its end tangents, a clipped WIPEOUT, an unclipped IMAGE and a
// two-line angular DIMENSION.
export const FRAMED_KINDS = {
  model: [
    { type: 'SPLINE', fitPoints: [[0, 0], [10, 20], [30, 30], [40, 0], [60, -10]], startTangent: [1, 0, 0], endTangent: [0, -1, 0] },
    { type: 'WIPEOUT', origin: [100, 0, 0], u: [0.5, 0, 0], v: [0, 0.25, 0], size: [40, 20], clip: [[-0.5, -0.5], [19.5, 9.5]] },
    { type: 'IMAGE', origin: [200, 0, 0], u: [0, 2, 0], v: [-2, 0, 0], size: [8, 6] },
    { type: 'DIMANGULAR', textPoint: [6, 6], arcPoint: [4, 4], first: [[0, 0], [10, 0]], second: [[0, 0], [0, 10]], text: '<>' },
  ],
};

// count model-space entities, three LINEs to each CIRCLE.
export function manyEntities(count) {
  const model = [];
  for (let i = 0; i < count; i++) {
    const x = (i % 1000) * 10;
    const y = Math.floor(i / 1000) * 10;
    if (i % 4 === 3) model.push({ type: 'CIRCLE', center: [x, y], radius: 2 + (i % 3) });
    else model.push({ type: 'LINE', start: [x, y, 0], end: [x + 5, y + 3, 0] });
  }
  return { model };
}

export function drawingBytes(kind) {
  if (kind === 'end-to-end') return writeDwg(END_TO_END);
  if (kind === 'framed-kinds') return writeDwg(FRAMED_KINDS);
  const many = /^entities-([0-9]+)$/.exec(kind);
  if (many) return writeDwg(manyEntities(Number(many[1])));
  if (kind === 'garbage') return Buffer.concat([Buffer.from('AC1015'), Buffer.alloc(4096, 0x5a)]);
  throw new Error(`unknown test drawing ${kind}`);
}
