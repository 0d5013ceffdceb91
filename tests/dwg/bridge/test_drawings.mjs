// The drawings the bridge tests and benchmarks decode. Whatever DXF can say is written as DXF
// text and turned into a DWG by the bridge program's own writer ("--convert-dxf"); only the
// framed kinds, whose IMAGE that writer does not carry, come from the test DWG writer.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { writeDwg } from './dwg_test_writer.mjs';

// DXF text of the sections, each a name and its [code, value] groups, behind an R2000 header
// with the given variables.
export function dxfText({ header = [], tables = [], blocks = [], entities = [] }) {
  const section = (name, groups) => [[0, 'SECTION'], [2, name], ...groups, [0, 'ENDSEC']];
  const groups = [
    ...section('HEADER', [[9, '$ACADVER'], [1, 'AC1015'], ...header]),
    ...section('TABLES', tables),
    ...section('BLOCKS', blocks),
    ...section('ENTITIES', entities),
    [0, 'EOF'],
  ];
  return groups.map(([code, value]) => `${code}\n${value}\n`).join('');
}

// The groups of a point: x, y and z under the codes of its first axis.
export function point(code, [x, y, z = 0]) {
  return [[code, x], [code + 10, y], [code + 20, z]];
}

// A DXF angle in degrees that the writer, multiplying by pi / 180, turns back into exactly these
// radians: the quotient or one of its neighbouring doubles.
export function degrees(radians) {
  const perDegree = Math.PI / 180;
  const bits = new DataView(new ArrayBuffer(8));
  bits.setFloat64(0, radians / perDegree);
  const quotient = bits.getBigInt64(0);
  for (const step of [0n, 1n, -1n, 2n, -2n]) {
    bits.setBigInt64(0, quotient + step);
    if (bits.getFloat64(0) * perDegree === radians) return bits.getFloat64(0);
  }
  throw new Error(`no degree value gives ${radians} radians`);
}

// Every kind the end-to-end test checks: a TEXT with a percent code, a LWPOLYLINE with a bulge
// and widths, an old 3-vertex POLYLINE, an ELLIPSE, and two INSERTs of one block, one mirrored;
// a CIRCLE in paper space, layer Walls and both linetype scales.
export const END_TO_END = dxfText({
  header: [[9, '$LTSCALE'], [40, 2.5], [9, '$CELTSCALE'], [40, 0.5]],
  tables: [[0, 'TABLE'], [2, 'LAYER'], [0, 'LAYER'], [2, 'Walls'], [70, 0], [62, 1], [6, 'Continuous'], [0, 'ENDTAB']],
  blocks: [
    [0, 'BLOCK'], [2, 'DOOR'], [70, 0], ...point(10, [1, 2, 0]),
    [0, 'LINE'], [8, '0'], ...point(10, [0, 0, 0]), ...point(11, [4, 0, 0]),
    [0, 'ENDBLK'],
  ],
  entities: [
    [0, 'LINE'], [8, 'Walls'], [62, 3], ...point(10, [0, 0, 0]), ...point(11, [10, 5, 0]),
    [0, 'TEXT'], [8, '0'], ...point(10, [1, 2]), [40, 2.5], [50, degrees(0.5)], [1, '%%c25'],
    [0, 'LWPOLYLINE'], [8, '0'], [90, 3], [70, 0],
    [10, 0], [20, 0], [40, 1], [41, 2], [42, 0.5], [10, 10], [20, 0], [10, 10], [20, 10], [40, 0.5], [41, 0.5],
    [0, 'POLYLINE'], [8, '0'], [66, 1], [70, 0], ...point(10, [0, 0]),
    ...[[0, 0], [5, 0], [5, 5]].flatMap((p) => [[0, 'VERTEX'], [8, '0'], ...point(10, p)]),
    [0, 'SEQEND'], [8, '0'],
    [0, 'ELLIPSE'], [8, '0'], ...point(10, [3, 4]), ...point(11, [2, 1]), [40, 0.5], [41, 0.3], [42, 5.0],
    [0, 'INSERT'], [8, '0'], [2, 'DOOR'], ...point(10, [20, 5]),
    [0, 'INSERT'], [8, '0'], [2, 'DOOR'], ...point(10, [30, 5]), [41, -1], [42, 1], [43, 1], [50, degrees(0.25)],
    [0, 'CIRCLE'], [8, '0'], [67, 1], ...point(10, [10, 10]), [40, 3],
  ],
});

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

// Drawings whose texts are bytes of their code page: "Русские буквы" in ANSI_1251 (29), and
// "Ø45,6" in a code page no table knows (255), which reads as ANSI_1252.
const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
export const CODE_PAGE_TEXTS = {
  'code-page-1251': {
    codePage: 29,
    model: [{ type: 'TEXT', at: [0, 0], height: 2.5, bytes: latin1([0xd0, 0xf3, 0xf1, 0xf1, 0xea, 0xe8, 0xe5, 0x20, 0xe1, 0xf3, 0xea, 0xe2, 0xfb]) }],
  },
  'code-page-undefined': {
    codePage: 255,
    model: [{ type: 'TEXT', at: [0, 0], height: 2.5, bytes: latin1([0xd8, 0x34, 0x35, 0x2c, 0x36]) }],
  },
};

// count model-space entities, three LINEs to each CIRCLE.
export function manyEntities(count) {
  const entities = [];
  for (let i = 0; i < count; i++) {
    const x = (i % 1000) * 10;
    const y = Math.floor(i / 1000) * 10;
    if (i % 4 === 3) entities.push([0, 'CIRCLE'], [8, '0'], ...point(10, [x, y]), [40, 2 + (i % 3)]);
    else entities.push([0, 'LINE'], [8, '0'], ...point(10, [x, y, 0]), ...point(11, [x + 5, y + 3, 0]));
  }
  return dxfText({ entities });
}

// The bridge program of the build: given to write_test_dwg.mjs, or by the test's registration.
function bridgeProgram(program) {
  const found = program ?? process.env.KALVENOR_DWG_BRIDGE;
  if (!found) throw new Error('the bridge program is not known (set KALVENOR_DWG_BRIDGE)');
  return found;
}

// The DWG the bridge program writes of the DXF text.
export function convertDxf(text, { program, timeoutMs = 120000 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvenor-test-dxf-'));
  try {
    const input = path.join(dir, 'drawing.dxf');
    const output = path.join(dir, 'drawing.dwg');
    fs.writeFileSync(input, text);
    // Under the restricted launcher's PID namespace a sanitized program's LeakSanitizer cannot
    // find its own threads in /proc and fails the run; the writer's leaks are checked in-process
    // by its own tests.
    const asan = [process.env.ASAN_OPTIONS, 'detect_leaks=0'].filter(Boolean).join(':');
    const run = spawnSync(bridgeProgram(program), ['--convert-dxf', '--input', input, '--output', output],
      { encoding: 'utf8', timeout: timeoutMs, env: { ...process.env, ASAN_OPTIONS: asan } });
    if (run.status !== 0) throw new Error(`DXF to DWG conversion failed (${run.status ?? run.signal}): ${run.stderr}`);
    return fs.readFileSync(output);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Each drawing is converted once per process; the tests only read the bytes.
const converted = new Map();

export function drawingBytes(kind, program) {
  if (kind === 'framed-kinds') return writeDwg(FRAMED_KINDS);
  if (CODE_PAGE_TEXTS[kind]) return writeDwg(CODE_PAGE_TEXTS[kind]);
  if (kind === 'garbage') return Buffer.concat([Buffer.from('AC1015'), Buffer.alloc(4096, 0x5a)]);
  const many = /^entities-([0-9]+)$/.exec(kind);
  if (kind !== 'end-to-end' && !many) throw new Error(`unknown test drawing ${kind}`);
  if (!converted.has(kind)) converted.set(kind, convertDxf(many ? manyEntities(Number(many[1])) : END_TO_END, { program }));
  return converted.get(kind);
}
