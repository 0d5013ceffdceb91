// The tables of a decoded drawing as the bridge stages them.
import assert from 'node:assert/strict';
import test from 'node:test';
import { readTables } from '../../../dwg/bridge/lib/drawing_tables.mjs';
import { DwgAccess, loadLibreDwg } from '../../../dwg/bridge/lib/dwg_access.mjs';
import { writeDwg } from './dwg_test_writer.mjs';

const lib = await loadLibreDwg();

test('layer states, colours and the definitions of blocks and paper space', () => {
  const dwg = new DwgAccess(lib, writeDwg({
    ltscale: 4,
    layers: [
      { name: 'Frozen', color: 2, flags: 1 },
      { name: 'Off', color: -3 },
      { name: 'OffByFlag', color: 5, flags: 2 },
      { name: 'Locked', color: 4, flags: 8 },
      { name: 'NoPlot', color: 6, plot: false },
    ],
    blocks: [{ name: 'BOLT', base: [1, 2, 3], entities: [] }],
  }));
  try {
    const tables = readTables(dwg);
    const states = tables.layers.map((l) => [l.name, l.on, l.frozen, l.locked, l.plot, l.aci, l.linetype]);
    assert.deepEqual(states, [
      ['0', true, false, false, true, 7, 'Continuous'],
      ['Frozen', true, true, false, true, 2, 'Continuous'],
      ['Off', false, false, false, true, -3, 'Continuous'],
      ['OffByFlag', false, false, false, true, 5, 'Continuous'],
      ['Locked', true, false, true, true, 4, 'Continuous'],
      ['NoPlot', true, false, false, false, 6, 'Continuous'],
    ]);
    assert.deepEqual(tables.blocks.map((b) => [b.name, b.base, b.baseElevation]), [['*Paper_Space', [0, 0], 0], ['BOLT', [1, 2], 3]]);
    assert.equal(tables.paperSpace, 0);
    assert.equal(tables.linetypeScale, 4);
    assert.equal(tables.entityLinetypeScale, 1);
  } finally {
    dwg.close();
  }
});

// Layer records as LibreDWG decodes them from R2004 on: index 256, the colour index in the low
// byte of the rgb word under the indexed method 0xC3, a true colour under 0xC2.
function layerTables(layers) {
  const objects = layers.map(([name, color, off = false], i) => ({ handle: BigInt(16 + i), fields: { name, color, off } }));
  return readTables({
    objectCount: objects.length,
    object: (i) => objects[i],
    fixedType: () => 51,
    objectTio: (o) => o,
    handle: (o) => o.handle,
    field: (o, key) => o.fields[key],
    refHandle: () => 0n,
    header: () => undefined,
  });
}

test('layer colours of every version: the index as the file holds it, or the true colour', () => {
  const cases = [
    // name, colour record, off flag, staged RGB (a true colour's only), staged index, true colour, on
    ['r2000 index', { index: 80, rgb: 0, method: 0 }, false, 0, 80, false, true],
    ['r2000 off', { index: -1, rgb: 0, method: 0 }, false, 0, -1, false, false],
    ['r2007 index', { index: 256, rgb: 0xc3000050, method: 0xc3 }, false, 0, 80, false, true],
    ['r2007 index without method', { index: 256, rgb: 0xc300000a, method: 0 }, false, 0, 10, false, true],
    ['r2007 off', { index: 256, rgb: 0xc3000005, method: 0xc3 }, true, 0, 5, false, false],
    ['r2007 true colour', { index: 256, rgb: 0xc21192ee, method: 0xc2 }, false, 0x1192ee, -32768, true, true],
  ];
  const tables = layerTables(cases.map(([name, color, off]) => [name, color, off]));
  assert.deepEqual(
    tables.layers.map((l) => [l.name, l.rgb, l.aci, l.trueColor, l.on]),
    cases.map(([name, , , rgb, aci, trueColor, on]) => [name, rgb, aci, trueColor, on]),
  );
});

// A file before R2000 has no plot flag on its layers, which the decoder then answers as 0: every
// layer of such a file plots, and from R2000 on the flag says.
test('layers plot unless a file that has the flag says they do not', () => {
  const cases = [
    // format version byte, decoded plot flag, plots
    [0x15, 0, true],
    [0x15, 1, true],
    [0x17, 0, false],
    [0x17, 1, true],
    [0x21, 0, false],
  ];
  for (const [formatVersion, plotflag, plots] of cases) {
    const layer = { handle: 16n, fields: { name: 'Walls', color: { index: 1, rgb: 0, method: 0 }, plotflag } };
    const tables = readTables({
      formatVersion,
      objectCount: 1,
      object: () => layer,
      fixedType: () => 51,
      objectTio: (o) => o,
      handle: (o) => o.handle,
      field: (o, key) => o.fields[key],
      refHandle: () => 0n,
      header: () => undefined,
    });
    assert.equal(tables.layers[0].plot, plots, `version ${formatVersion} flag ${plotflag}`);
  }
});

// An INSERT's clipping boundary is the SPATIAL_FILTER three owners up from it (filter, "SPATIAL"
// dictionary, "ACAD_FILTER" extension dictionary). Its two vertices are a rectangle's corners,
// taken through the filter's boundary matrix and then its inverse block matrix (rows of 3 x 4).
test('the clipping boundary of a block reference comes through its filter\'s matrices', () => {
  const identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0];
  const objects = new Map([
    [50n, { type: 715, owner: 51n, fields: {
      num_clip_verts: 2, clip_verts: [{ x: 1, y: 1 }, { x: 3, y: 2 }], display_boundary_on: 1,
      transform: [1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0], inverse_transform: [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0],
    } }],
    [51n, { type: 42, owner: 52n, fields: {} }],
    [52n, { type: 42, owner: 77n, fields: {} }],
    [60n, { type: 715, owner: 61n, fields: { num_clip_verts: 3, clip_verts: [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 0, y: 1 }], transform: identity, inverse_transform: identity } }],
  ]);
  const list = [...objects.keys()].map((handle) => ({ handle, ...objects.get(handle) }));
  const tables = readTables({
    objectCount: list.length,
    object: (i) => list[i],
    fixedType: (o) => o.type,
    objectTio: (o) => o,
    handle: (o) => o.handle,
    field: (o, key) => o.fields[key],
    points2d: (values) => values ?? [],
    doubles: (values) => values ?? [],
    objectOwnerHandle: (o) => o.owner,
    resolveHandle: (handle) => (objects.has(handle) ? { handle, ...objects.get(handle) } : 0),
    refHandle: () => 0n,
    header: () => undefined,
  });
  // The second filter's dictionary is missing: its INSERT cannot be told, so it clips nothing.
  assert.deepEqual([...tables.clipsByInsert.keys()], [77n]);
  assert.deepEqual(tables.clipsByInsert.get(77n), { enabled: true, polygon: [[22, 2], [26, 2], [26, 4], [22, 4]] });
});
