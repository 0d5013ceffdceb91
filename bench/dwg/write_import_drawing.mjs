// Writes one drawing of the DWG import benchmark with the tests' DWG writer:
//   node write_import_drawing.mjs <mixed|text-free|single> <entities> <file>
// A mixed drawing of about that many entities holds LINEs, LWPOLYLINEs, TEXTs and nested
// arrays: model-space rows of INSERTs of a block that is itself a MINSERT grid of a small
// block. Its text-free twin has the same geometry with every TEXT left out; single is one LINE.
import fs from 'node:fs';
import { writeDwg } from '../../tests/dwg/bridge/dwg_test_writer.mjs';

// The nested blocks: CELL places ATOM on a 4 x 4 grid; ATOM is two LINEs and an LWPOLYLINE.
const ATOM = {
  name: 'ATOM',
  entities: [
    { type: 'LINE', start: [0, 0, 0], end: [1, 0, 0] },
    { type: 'LINE', start: [0, 0, 0], end: [0, 1, 0] },
    { type: 'LWPOLYLINE', points: [[0.2, 0.2], [0.8, 0.2], [0.8, 0.8]], closed: true },
  ],
};
const CELL = {
  name: 'CELL',
  entities: [{ type: 'MINSERT', block: 'ATOM', insert: [0, 0], columns: 4, rows: 4, columnSpacing: 1.5, rowSpacing: 1.5 }],
};

// Of every 20 model-space entities: 8 LINEs, 5 LWPOLYLINEs, 4 TEXTs and 3 INSERTs of CELL,
// laid out on a square grid so that the drawing has a realistic extent.
function entity(i, withText) {
  const columns = 1000;
  const x = (i % columns) * 10;
  const y = Math.floor(i / columns) * 10;
  switch (i % 20) {
    case 0: case 2: case 4: case 6: case 8: case 10: case 12: case 14:
      return { type: 'LINE', start: [x, y, 0], end: [x + 6, y + 4, 0] };
    case 1: case 5: case 9: case 13: case 17:
      return {
        type: 'LWPOLYLINE',
        points: [[x, y], [x + 4, y], [x + 4, y + 3], [x, y + 3]],
        bulges: [0, 0.4, 0, 0],
        closed: i % 2 === 1,
      };
    case 3: case 7: case 11: case 15:
      return withText ? { type: 'TEXT', insert: [x, y + 5], height: 2, text: `T${i}` } : null;
    default:
      return { type: 'INSERT', block: 'CELL', insert: [x, y], rotation: (i % 8) * 0.25 };
  }
}

export function importDrawing(kind, count) {
  if (kind === 'single') return { model: [{ type: 'LINE', start: [0, 0, 0], end: [1, 1, 0] }] };
  const withText = kind === 'mixed';
  if (!withText && kind !== 'text-free') throw new Error(`unknown drawing kind ${kind}`);
  const model = [];
  for (let i = 0; i < count; i++) {
    const next = entity(i, withText);
    if (next) model.push(next);
  }
  return { blocks: [ATOM, CELL], model };
}

const [kind, count, target] = process.argv.slice(2);
fs.writeFileSync(target, writeDwg(importDrawing(kind, Number(count))));
