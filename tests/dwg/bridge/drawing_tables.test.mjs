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
    ],
    blocks: [{ name: 'BOLT', base: [1, 2, 3], entities: [] }],
  }));
  try {
    const tables = readTables(dwg);
    const states = tables.layers.map((l) => [l.name, l.on, l.frozen, l.locked, l.rgb, l.aci, l.linetype]);
    assert.deepEqual(states, [
      ['0', true, false, false, 0xffffff, 7, 'Continuous'],
      ['Frozen', true, true, false, 0xffff00, 2, 'Continuous'],
      ['Off', false, false, false, 0x00ff00, -3, 'Continuous'],
      ['OffByFlag', false, false, false, 0x0000ff, 5, 'Continuous'],
      ['Locked', true, false, true, 0x00ffff, 4, 'Continuous'],
    ]);
    assert.deepEqual(tables.blocks.map((b) => [b.name, b.base, b.baseElevation]), [['*Paper_Space', [0, 0], 0], ['BOLT', [1, 2], 3]]);
    assert.equal(tables.paperSpace, 0);
    assert.equal(tables.linetypeScale, 4);
    assert.equal(tables.entityLinetypeScale, 1);
  } finally {
    dwg.close();
  }
});
