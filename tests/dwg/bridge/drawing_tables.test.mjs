// The tables of a decoded drawing as the bridge stages them.
import assert from 'node:assert/strict';
import test from 'node:test';
import { definitionTag, readTables } from '../../../dwg/bridge/lib/drawing_tables.mjs';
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

test('layer colours of every version: indexed, true colour and switched off', () => {
  const cases = [
    // name, colour record, off flag, expected rgb, staged index, true colour, on
    ['r2000 index', { index: 80, rgb: 0, method: 0 }, false, 0x40ff00, 80, false, true],
    ['r2000 off', { index: -1, rgb: 0, method: 0 }, false, 0xff0000, -1, false, false],
    ['r2007 index', { index: 256, rgb: 0xc3000050, method: 0xc3 }, false, 0x40ff00, 80, false, true],
    ['r2007 index without method', { index: 256, rgb: 0xc300000a, method: 0 }, false, 0xff0000, 10, false, true],
    ['r2007 off', { index: 256, rgb: 0xc3000005, method: 0xc3 }, true, 0x0000ff, 5, false, false],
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

// Block DOOR defines EARLY (decoded before its block), the invisible NUMBER, Name and NAME; its
// constant MAKER is filled in by no INSERT, WINDOW's ATTDEF has no tag, and FREE stands in model
// space.
test('the tags the attribute definitions of each block let its INSERTs fill in, in any case', () => {
  const objects = [
    { type: 3, owner: 20n, fields: { tag: 'EARLY', flags: 0 } },
    { type: 49, handle: 20n, fields: { name: 'DOOR' } },
    { type: 49, handle: 21n, fields: { name: 'WINDOW' } },
    { type: 49, handle: 22n, fields: { name: '*Model_Space' } },
    { type: 3, owner: 20n, fields: { tag: 'NUMBER', flags: 1 } },
    { type: 3, owner: 20n, fields: { tag: 'Name', flags: 0 } },
    { type: 3, owner: 20n, fields: { tag: 'NAME', flags: 0 } },
    { type: 3, owner: 20n, fields: { tag: 'MAKER', flags: 2 } },
    { type: 3, owner: 21n, fields: { tag: '', flags: 0 } },
    { type: 3, owner: 22n, fields: { tag: 'FREE', flags: 0 } },
  ];
  const tables = readTables({
    objectCount: objects.length,
    object: (i) => objects[i],
    fixedType: (o) => o.type,
    objectTio: (o) => o,
    entity: (o) => o,
    entityTio: (o) => o,
    ownerHandle: (o) => o.owner,
    handle: (o) => o.handle ?? 0n,
    field: (o, key) => o.fields[key],
    refHandle: () => 0n,
    header: () => undefined,
  });
  assert.deepEqual(tables.blocks.map((b) => b.name), ['DOOR', 'WINDOW']);
  const cases = [
    // definition, ATTRIB tag, the definition's tag
    [0, 'EARLY', 'EARLY'],
    [0, 'number', 'NUMBER'],
    [0, 'NAME', 'NAME'],
    [0, 'Name', 'Name'],
    [0, 'name', 'Name'],
    [0, 'MAKER', undefined],
    [0, 'FREE', undefined],
    [1, '', undefined],
  ];
  for (const [definition, tag, expected] of cases) assert.equal(definitionTag(tables, definition, tag), expected, `${definition} ${tag}`);
});
