// The fields read straight from the decoder's memory against LibreDWG's field API, on drawings
// with every kind the reader knows: each listed field, the arrays of points and doubles, and an
// entity's colour and common references must come out exactly as the field API answers them.
import assert from 'node:assert/strict';
import test from 'node:test';
import { DwgAccess, loadLibreDwg } from '../../../dwg/bridge/lib/dwg_access.mjs';
import { DIRECT_FIELDS, FieldReader } from '../../../dwg/bridge/lib/field_reader.mjs';
import { convertDxf, degrees, drawingBytes, dxfText, point } from './test_drawings.mjs';

const extrusionDown = [[210, 0], [220, 0], [230, -1]];

// Every kind of the reader's table, some mirrored, in several colours and on two layers.
const ALL_DIRECT_KINDS = dxfText({
  tables: [
    [0, 'TABLE'], [2, 'LAYER'],
    [0, 'LAYER'], [2, 'Walls'], [70, 0], [62, 1], [6, 'Continuous'],
    [0, 'LAYER'], [2, 'Notes'], [70, 0], [62, 5], [6, 'Continuous'],
    [0, 'ENDTAB'],
  ],
  blocks: [
    [0, 'BLOCK'], [2, 'TAG'], [70, 2], ...point(10, [0.5, 0.25, 0]),
    [0, 'ATTDEF'], [8, '0'], ...point(10, [1, 1]), [40, 0.75], [1, 'none'], [3, 'Number?'], [2, 'NUMBER'], [70, 0], [50, degrees(0.125)],
    [0, 'LINE'], [8, 'Walls'], ...point(10, [0, 0, 0]), ...point(11, [2, 0, 0]),
    [0, 'ENDBLK'],
  ],
  entities: [
    [0, 'LINE'], [8, 'Walls'], [62, 3], ...point(10, [0, 0, 1.5]), ...point(11, [10, 5, -2]),
    [0, 'LINE'], [8, 'Notes'], [420, 0x123456], ...point(10, [1, 2, 0]), ...point(11, [3, 4, 0]), ...extrusionDown,
    [0, 'POINT'], [8, '0'], ...point(10, [7.25, -3.5, 0]),
    [0, 'CIRCLE'], [8, 'Walls'], ...point(10, [10, 10]), [40, 3],
    [0, 'CIRCLE'], [8, '0'], ...point(10, [-4, 6]), [40, 1.25], ...extrusionDown,
    [0, 'ARC'], [8, 'Notes'], [62, 30], ...point(10, [5, 5]), [40, 2], [50, 15], [51, 200],
    [0, 'ARC'], [8, '0'], ...point(10, [-5, 5]), [40, 2.5], [50, 300], [51, 45], ...extrusionDown,
    [0, 'ELLIPSE'], [8, '0'], ...point(10, [3, 4]), ...point(11, [2, 1]), [40, 0.5], [41, 0.3], [42, 5.0],
    [0, 'LWPOLYLINE'], [8, 'Walls'], [90, 3], [70, 1], [43, 0.25],
    [10, 0], [20, 0], [42, 0.5], [10, 10], [20, 0], [10, 10], [20, 10], [42, -0.25],
    [0, 'LWPOLYLINE'], [8, '0'], [90, 3], [70, 0],
    [10, 0], [20, 0], [40, 1], [41, 2], [42, 0.5], [10, 10], [20, 0], [10, 10], [20, 10], [40, 0.5], [41, 0.5],
    [0, 'POLYLINE'], [8, '0'], [66, 1], [70, 1], ...point(10, [0, 0]),
    ...[[0, 0, 0.5], [5, 0, 0], [5, 5, -1]].flatMap(([x, y, bulge]) => [[0, 'VERTEX'], [8, '0'], ...point(10, [x, y]), [40, 0.5], [41, 1.5], [42, bulge]]),
    [0, 'SEQEND'], [8, '0'],
    [0, 'POLYLINE'], [8, '0'], [66, 1], [70, 8], ...point(10, [0, 0]),
    ...[[0, 0, 1], [5, 0, 2], [5, 5, 3]].flatMap((p) => [[0, 'VERTEX'], [8, '0'], ...point(10, p), [70, 32]]),
    [0, 'SEQEND'], [8, '0'],
    [0, 'TEXT'], [8, 'Notes'], ...point(10, [1, 2, 0.5]), [40, 2.5], [50, degrees(0.5)], [1, 'Hello'],
    [0, 'TEXT'], [8, '0'], ...point(10, [4, 2]), [40, 1.5], [39, 0.5], [1, 'Deep'], ...extrusionDown,
    [0, 'TEXT'], [8, '0'], ...point(10, [4, 8]), [40, 1.5], [1, '25\\U+00B0 Größe'],
    [0, 'TEXT'], [8, '0'], ...point(10, [4, 9]), [40, 1.5], [1, ''],
    [0, 'MTEXT'], [8, 'Notes'], ...point(10, [2, 12, 0.5]), [40, 1.25], [41, 20], [44, 1.5], ...point(11, [0.6, 0.8, 0]), [1, 'Two\\Plines'],
    [0, 'INSERT'], [8, '0'], [66, 1], [2, 'TAG'], ...point(10, [20, 5]), [41, 2], [42, 3], [43, 1], [50, degrees(0.25)],
    [0, 'ATTRIB'], [8, '0'], ...point(10, [21, 6]), [40, 0.75], [1, '42'], [2, 'NUMBER'], [70, 0], [50, degrees(0.375)],
    [0, 'SEQEND'], [8, '0'],
    [0, 'INSERT'], [8, '0'], [2, 'TAG'], ...point(10, [30, 5]), [70, 3], [71, 2], [44, 4.5], [45, 6.5], ...extrusionDown,
    [0, 'SOLID'], [8, '0'], ...point(10, [0, 0]), ...point(11, [4, 0]), ...point(12, [0, 3]), ...point(13, [4, 3]),
    [0, 'RAY'], [8, '0'], ...point(10, [1, 1, 0]), ...point(11, [0.6, 0.8, 0]),
    [0, 'XLINE'], [8, '0'], ...point(10, [-1, 2, 0]), ...point(11, [0, 1, 0]),
  ],
});

let library = null;

async function decoded(bytes) {
  library ??= await loadLibreDwg();
  return new DwgAccess(library, bytes);
}

// Every entity and table object of the drawing: its fixed type, its parts and its type-specific part.
function* objects(dwg) {
  for (let i = 0; i < dwg.objectCount; i++) {
    const obj = dwg.object(i);
    const ent = dwg.entity(obj);
    yield { obj, ent, type: dwg.fixedType(obj), tio: ent ? dwg.entityTio(obj) : dwg.objectTio(obj) };
  }
}

function compareWithFieldApi(dwg) {
  const lib = dwg.lib;
  const kinds = new Set();
  assert.equal(dwg.fields.commonLayout, true);
  assert.notEqual(dwg.fields.narrowTexts, false);
  for (const { obj, ent, type, tio } of objects(dwg)) {
    const listed = DIRECT_FIELDS.get(type);
    for (const name of Object.keys(listed ?? {})) {
      assert.notEqual(dwg.fields.layout(type, name, tio), null, `type ${type} field ${name} is read from memory`);
      assert.deepStrictEqual(dwg.field(tio, name), lib.dwg_dynapi_entity_data(tio, name), `type ${type} field ${name}`);
    }
    if (listed) kinds.add(type);
    if (type === 77) {
      const [points, bulges, widths] = ['num_points', 'num_bulges', 'num_widths'].map((name) => lib.dwg_dynapi_entity_data(tio, name));
      assert.ok(points > 0 && bulges > 0);
      assert.deepStrictEqual(dwg.points2d(dwg.field(tio, 'points'), points), lib.dwg_ptr_to_point2d_array(dwg.field(tio, 'points'), points));
      assert.deepStrictEqual(dwg.doubles(dwg.field(tio, 'bulges'), bulges), lib.dwg_ptr_to_double_array(dwg.field(tio, 'bulges'), bulges));
      if (widths > 0) assert.deepStrictEqual(dwg.doubles(dwg.field(tio, 'widths'), 2 * widths), lib.dwg_ptr_to_double_array(dwg.field(tio, 'widths'), 2 * widths));
    }
    if (type === 36) {
      const count = lib.dwg_dynapi_entity_data(tio, 'num_fit_pts');
      const fit = lib.dwg_dynapi_entity_data(tio, 'fit_pts');
      assert.ok(count > 0);
      assert.deepStrictEqual(dwg.points3d(fit, count), lib.dwg_ptr_to_point3d_array(fit, count));
    }
    if (!ent) continue;
    assert.deepStrictEqual(dwg.color(ent), lib.dwg_object_entity_get_color_object(ent), `colour of object ${dwg.handle(obj)}`);
    assert.equal(dwg.layerHandle(ent), BigInt(lib.dwg_object_entity_get_layer_object_ref(ent).absolute_ref ?? 0));
    assert.equal(dwg.ownerHandle(ent), BigInt(lib.dwg_object_entity_get_ownerhandle_object(ent).absolute_ref ?? 0));
    assert.equal(dwg.linetypeHandle(ent), BigInt(lib.dwg_object_entity_get_ltype_object_ref(ent).absolute_ref ?? 0));
  }
  return kinds;
}

test('fields read from memory are the field API answers on every kind the reader knows', async () => {
  const dwg = await decoded(convertDxf(ALL_DIRECT_KINDS));
  try {
    assert.deepEqual([...compareWithFieldApi(dwg)].sort((a, b) => a - b), [...DIRECT_FIELDS.keys()].sort((a, b) => a - b));
    // Texts were read from memory too, as bytes of the drawing's code page.
    assert.equal(dwg.fields.narrowText?.encoding, 'windows-1252');
  } finally {
    dwg.close();
  }
});

test('fields read from memory are the field API answers on the end-to-end and framed drawings', async () => {
  for (const kind of ['end-to-end', 'framed-kinds']) {
    const dwg = await decoded(drawingBytes(kind));
    try {
      compareWithFieldApi(dwg);
    } finally {
      dwg.close();
    }
  }
});

// A reader over a memory of its own, whose common layout is taken as checked: entities at 0 and
// 256, their colours 48 bytes in and their layer references 164 bytes in.
function readerOverMemory() {
  const memory = new Uint8Array(4096);
  const UTF8ToString = (at) => new TextDecoder().decode(memory.subarray(at, memory.indexOf(0, at)));
  const reader = new FieldReader({ HEAPU8: memory, UTF8ToString });
  reader.commonLayout = true;
  return { reader, view: new DataView(memory.buffer) };
}

test('the field API is asked once for each distinct colour, every byte of it telling colours apart', () => {
  for (let word = 0; word < 9; word++) {
    const { reader, view } = readerOverMemory();
    view.setUint32(256 + 48 + 4 * word, 0xc2000001, true);
    const asked = [];
    const answer = (ent) => (asked.push(ent), { of: ent });
    assert.deepEqual([0, 0, 256, 256, 0].map((ent) => reader.color(ent, answer)), [{ of: 0 }, { of: 0 }, { of: 256 }, { of: 256 }, { of: 0 }], `word ${word}`);
    assert.deepEqual(asked, [0, 256]);
  }
});

test('a common reference is asked once for each object referred to, and always when unresolved', () => {
  const { reader, view } = readerOverMemory();
  // Entities at 0, 256 and 512 refer to one object through references at 1024 and 1040; the
  // entity at 768 through an unresolved reference at 1056, the one at 1280 through none.
  view.setUint32(164, 1024, true);
  view.setUint32(256 + 164, 1040, true);
  view.setUint32(512 + 164, 1024, true);
  view.setUint32(768 + 164, 1056, true);
  view.setUint32(1024, 2048, true);
  view.setUint32(1040, 2048, true);
  const asked = [];
  const answer = (ent) => (asked.push(ent), BigInt(ent + 1));
  assert.deepEqual([0, 256, 512, 768, 768, 1280].map((ent) => reader.reference(ent, 'layer', answer)), [1n, 1n, 1n, 769n, 769n, 1281n]);
  assert.deepEqual(asked, [0, 768, 768, 1280]);
});

test('texts are read from memory once a text of two characters showed them narrow, never when wide', () => {
  // A text field at 0 pointing to its characters at 64: narrow UTF-8, wide UTF-16, one character.
  const cases = [
    ['narrow', Buffer.from('Hello\0'), 'Hello', true, 1],
    ['wide', Buffer.from('Hello\0', 'utf16le'), 'Hello', false, 3],
    ['one character', Buffer.from('H\0', 'utf16le'), 'H', null, 3],
  ];
  for (const [name, bytes, answered, narrow, asks] of cases) {
    const { reader, view } = readerOverMemory();
    view.setUint32(0, 64, true);
    new Uint8Array(view.buffer).set(bytes, 64);
    let asked = 0;
    const answer = () => (++asked, answered);
    for (let i = 0; i < 3; i++) assert.equal(reader.text(0, answer), answered, name);
    assert.equal(reader.narrowTexts, narrow, name);
    assert.equal(asked, asks, name);
  }
});
