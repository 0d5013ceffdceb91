// Writes one drawing of the DWG import benchmark as DXF, which the bridge program converts:
//   node write_import_drawing.mjs <mixed|text-free|single> <entities> <file> <bridge program>
// A mixed drawing of about that many entities holds LINEs, LWPOLYLINEs, TEXTs and nested
// arrays: model-space rows of INSERTs of a block that is itself a MINSERT grid of a small
// block. Its text-free twin has the same geometry with every TEXT left out; single is one LINE.
import fs from 'node:fs';
import { convertDxf, degrees, dxfText, point } from '../../tests/dwg/bridge/test_drawings.mjs';

const line = (start, end) => [[0, 'LINE'], [8, '0'], ...point(10, start), ...point(11, end)];

function lwpolyline(points, bulges, closed) {
  const vertices = points.flatMap(([x, y], i) => [[10, x], [20, y], ...(bulges[i] ? [[42, bulges[i]]] : [])]);
  return [[0, 'LWPOLYLINE'], [8, '0'], [90, points.length], [70, closed ? 1 : 0], ...vertices];
}

// The nested blocks: CELL places ATOM on a 4 x 4 grid; ATOM is two LINEs and an LWPOLYLINE.
const BLOCKS = [
  [0, 'BLOCK'], [2, 'ATOM'], [70, 0], ...point(10, [0, 0]),
  ...line([0, 0], [1, 0]),
  ...line([0, 0], [0, 1]),
  ...lwpolyline([[0.2, 0.2], [0.8, 0.2], [0.8, 0.8]], [], true),
  [0, 'ENDBLK'],
  [0, 'BLOCK'], [2, 'CELL'], [70, 0], ...point(10, [0, 0]),
  [0, 'INSERT'], [8, '0'], [2, 'ATOM'], ...point(10, [0, 0]), [70, 4], [71, 4], [44, 1.5], [45, 1.5],
  [0, 'ENDBLK'],
];

// Of every 20 model-space entities: 8 LINEs, 5 LWPOLYLINEs, 4 TEXTs and 3 INSERTs of CELL,
// laid out on a square grid so that the drawing has a realistic extent.
function entity(i, withText) {
  const columns = 1000;
  const x = (i % columns) * 10;
  const y = Math.floor(i / columns) * 10;
  switch (i % 20) {
    case 0: case 2: case 4: case 6: case 8: case 10: case 12: case 14:
      return line([x, y], [x + 6, y + 4]);
    case 1: case 5: case 9: case 13: case 17:
      return lwpolyline([[x, y], [x + 4, y], [x + 4, y + 3], [x, y + 3]], [0, 0.4, 0, 0], i % 2 === 1);
    case 3: case 7: case 11: case 15:
      return withText ? [[0, 'TEXT'], [8, '0'], ...point(10, [x, y + 5]), [40, 2], [1, `T${i}`]] : [];
    default:
      return [[0, 'INSERT'], [8, '0'], [2, 'CELL'], ...point(10, [x, y]), [50, degrees((i % 8) * 0.25)]];
  }
}

export function importDrawing(kind, count) {
  if (kind === 'single') return dxfText({ entities: line([0, 0], [1, 1]) });
  const withText = kind === 'mixed';
  if (!withText && kind !== 'text-free') throw new Error(`unknown drawing kind ${kind}`);
  const entities = [];
  for (let i = 0; i < count; i++) entities.push(...entity(i, withText));
  return dxfText({ blocks: BLOCKS, entities });
}

const [kind, count, target, program] = process.argv.slice(2);
fs.writeFileSync(target, convertDxf(importDrawing(kind, Number(count)), { program, timeoutMs: 20 * 60 * 1000 }));
