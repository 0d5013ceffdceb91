// The test drawings: every one the bridge tests decode must read back through LibreDWG with error
// 0 and every value it was written with, or the bridge tests built on it prove nothing.
import assert from 'node:assert/strict';
import test from 'node:test';
import { DwgAccess, loadLibreDwg } from '../../../dwg/bridge/lib/dwg_access.mjs';
import { readTables } from '../../../dwg/bridge/lib/drawing_tables.mjs';
import { mapEntity } from '../../../dwg/bridge/lib/entity_mapping.mjs';
import { BitWriter, crc16, modularChar } from './dwg_bits.mjs';
import { convertDxf, degrees, drawingBytes, dxfText, point } from './test_drawings.mjs';

const lib = await loadLibreDwg();

function decode(bytes) {
  return new DwgAccess(lib, bytes);
}

// The decoded objects by type name, each with its entity data.
function objectsByName(dwg) {
  const found = new Map();
  for (let i = 0; i < dwg.objectCount; i++) {
    const obj = dwg.object(i);
    const name = dwg.typeName(obj);
    if (!found.has(name)) found.set(name, []);
    found.get(name).push({ obj, tio: dwg.entity(obj) ? dwg.entityTio(obj) : dwg.objectTio(obj) });
  }
  return found;
}

test('bit encodings', () => {
  const bits = new BitWriter();
  bits.bs(0);
  bits.bs(256);
  bits.bs(5);
  bits.bd(1.0);
  bits.handle(5, 0x2f);
  // 10 11 01 00000101 01 0101 0001 00101111
  assert.deepEqual([...bits.toBuffer()], [0b10110100, 0b00010101, 0b01010001, 0b00101111]);
  assert.deepEqual(modularChar(0x3f), [0x3f]);
  assert.deepEqual(modularChar(0x40), [0xc0, 0x00]);
  assert.deepEqual(modularChar(-5), [0x45]);
  assert.equal(crc16(0xc0c1, []), 0xc0c1);
});

test('the end-to-end drawing reads back with error 0 and its values', () => {
  const dwg = decode(drawingBytes('end-to-end'));
  try {
    assert.equal(dwg.errorCode, 0);
    assert.equal(dwg.header('LTSCALE'), 2.5);
    assert.equal(dwg.header('CELTSCALE'), 0.5);
    const objects = objectsByName(dwg);
    assert.deepEqual(objects.get('LAYER').map(({ tio }) => dwg.field(tio, 'name')), ['0', 'Walls']);
    assert.deepEqual(objects.get('LTYPE').map(({ tio }) => dwg.field(tio, 'name')), ['ByLayer', 'ByBlock', 'Continuous']);
    assert.deepEqual(objects.get('STYLE').map(({ tio }) => dwg.field(tio, 'name')), ['Standard']);
    assert.deepEqual(objects.get('BLOCK_HEADER').map(({ tio }) => dwg.field(tio, 'name')), ['*Model_Space', '*Paper_Space', 'DOOR']);
    for (const control of ['BLOCK_CONTROL', 'LAYER_CONTROL', 'STYLE_CONTROL', 'LTYPE_CONTROL']) assert.equal(objects.get(control).length, 1);

    const [line] = objects.get('LINE').filter(({ obj }) => dwg.entmode(dwg.entity(obj)) === 2);
    assert.deepEqual(dwg.field(line.tio, 'end'), { x: 10, y: 5, z: 0 });
    assert.equal(dwg.color(dwg.entity(line.obj)).index, 3);
    const [text] = objects.get('TEXT');
    assert.equal(dwg.field(text.tio, 'text_value'), '%%c25');
    assert.equal(dwg.field(text.tio, 'height'), 2.5);
    assert.equal(dwg.field(text.tio, 'rotation'), 0.5);
    const [lw] = objects.get('LWPOLYLINE');
    assert.deepEqual(dwg.doubles(dwg.field(lw.tio, 'bulges'), 3), [0.5, 0, 0]);
    assert.deepEqual(dwg.doubles(dwg.field(lw.tio, 'widths'), 6), [1, 2, 0, 0, 0.5, 0.5]);
    const [polyline] = objects.get('POLYLINE_2D');
    const vertices = [...dwg.subEntities(polyline.obj)].filter((v) => dwg.fixedType(v) === 10);
    assert.deepEqual(vertices.map((v) => dwg.field(dwg.entityTio(v), 'point')), [
      { x: 0, y: 0, z: 0 }, { x: 5, y: 0, z: 0 }, { x: 5, y: 5, z: 0 },
    ]);
    const [ellipse] = objects.get('ELLIPSE');
    assert.deepEqual(dwg.field(ellipse.tio, 'sm_axis'), { x: 2, y: 1, z: 0 });
    assert.equal(dwg.field(ellipse.tio, 'axis_ratio'), 0.5);
    assert.equal(dwg.field(ellipse.tio, 'end_angle'), 5.0);
    const inserts = objects.get('INSERT');
    assert.deepEqual(inserts.map(({ tio }) => dwg.field(tio, 'scale').x), [1, -1]);
    assert.equal(dwg.field(inserts[1].tio, 'rotation'), 0.25);
    const [circle] = objects.get('CIRCLE');
    assert.equal(dwg.entmode(dwg.entity(circle.obj)), 1);
  } finally {
    dwg.close();
  }
});

test('a MINSERT reads back with its grid and the bridge stages it as an array', () => {
  const dwg = decode(convertDxf(dxfText({
    blocks: [[0, 'BLOCK'], [2, 'DESK'], [70, 0], ...point(10, [0, 0]), [0, 'LINE'], [8, '0'], ...point(10, [0, 0]), ...point(11, [1, 0]), [0, 'ENDBLK']],
    entities: [[0, 'INSERT'], [8, '0'], [2, 'DESK'], ...point(10, [10, 20]), [50, degrees(0.5)], [70, 3], [71, 2], [44, 5], [45, 7.5]],
  })));
  try {
    assert.equal(dwg.errorCode, 0);
    const [array] = objectsByName(dwg).get('MINSERT');
    assert.deepEqual(['num_cols', 'num_rows', 'col_spacing', 'row_spacing'].map((f) => dwg.field(array.tio, f)), [3, 2, 5, 7.5]);
    const [staged] = mapEntity(dwg, readTables(dwg), array.obj, dwg.fixedType(array.obj));
    assert.equal(staged.type, 8);
    assert.deepEqual(staged.insert, [10, 20]);
    assert.equal(staged.rotation, 0.5);
    assert.deepEqual([staged.columns, staged.rows, staged.columnSpacing, staged.rowSpacing], [3, 2, 5, 7.5]);
  } finally {
    dwg.close();
  }
});

test('a drawing of many entities spans several object map sections and reads back whole', () => {
  const dwg = decode(drawingBytes('entities-3000'));
  try {
    assert.equal(dwg.errorCode, 0);
    const objects = objectsByName(dwg);
    assert.equal(objects.get('LINE').length, 2250);
    assert.equal(objects.get('CIRCLE').length, 750);
    const last = objects.get('CIRCLE').at(-1);
    assert.deepEqual(dwg.field(last.tio, 'center'), { x: 9990, y: 20, z: 0 });
  } finally {
    dwg.close();
  }
});
