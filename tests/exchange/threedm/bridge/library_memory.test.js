// The NURBS curve fields and mesh faces the 3DM bridge reads from the library's memory, against
// the library's own lists.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');

const bridge = path.join(__dirname, '..', '..', '..', '..', 'exchange', 'threedm', 'bridge');
const library = path.join(bridge, 'node_modules', 'rhino3dm');
const { loadWithMemory, libraryWasmFile, locateMeshFaces, locateNurbsCurveFields } = require(path.join(bridge, 'lib', 'library_memory.js'));

const loaded = loadWithMemory(require(library), libraryWasmFile(library));

// The fields as the library's lists give them: points homogeneous, as the memory keeps them.
function listed(curve) {
  const points = curve.points(); const knots = curve.knots();
  const result = { order: curve.order, count: points.count, rational: curve.isRational, points: [], knots: [] };
  for (let i = 0; i < points.count; i++) result.points.push(points.get(i).slice(0, result.rational ? 4 : 3));
  for (let i = 0; i < knots.count; i++) result.knots.push(knots.get(i));
  points.delete(); knots.delete();
  return result;
}

function fromMemory(reader, curve) {
  const fields = reader.read(curve);
  if (!fields) return null;
  const values = reader.doubles;
  const width = fields.rational ? 4 : 3;
  const points = [];
  for (let i = 0; i < fields.count; i++) {
    const at = fields.points + i * fields.stride;
    points.push(Array.from(values.subarray(at, at + width)));
  }
  const knots = Array.from(values.subarray(fields.knots, fields.knots + fields.order + fields.count - 2));
  return { order: fields.order, count: fields.count, rational: fields.rational, points, knots };
}

function curves(r) {
  const wavy = (n) => Array.from({ length: n }, (_, i) => [i * 1.5, Math.sin(i) * 7, i % 3 - 1]);
  const reweighted = r.NurbsCurve.create(false, 3, wavy(6));
  reweighted.points().makeRational();
  reweighted.points().set(2, [3 * 0.3, 7 * 0.3, 1 * 0.3, 0.3]);
  const kinds = {
    line: r.NurbsCurve.createFromLine(new r.Line([1, 2, 3], [4, -5, 6])),
    polyline: new r.PolylineCurve([[0, 0, 0], [4, 0, 0], [4, 3, 1], [0, 3, 2]]).toNurbsCurve(),
    arc: r.NurbsCurve.createFromArc(new r.Arc([5, 5, 0], 3, 2.5)),
    circle: new r.Circle([-1, 2, 9], 1e-3).toNurbsCurve(),
    periodic: r.NurbsCurve.create(true, 3, wavy(7)),
    reweighted,
  };
  for (const degree of [2, 4, 7, 11]) kinds[`degree ${degree}`] = r.NurbsCurve.create(false, degree, wavy(degree + 3));
  return kinds;
}

test('every kind of curve reads from memory as the library lists it', async () => {
  const { r, memory } = await loaded;
  const reader = locateNurbsCurveFields(r, memory);
  assert.ok(reader, 'the fields were found');
  for (const [name, curve] of Object.entries(curves(r))) {
    assert.deepEqual(fromMemory(reader, curve), listed(curve), name);
    curve.delete();
  }
});

test('curves handed out by a model read back from a file read the same', async () => {
  const { r, memory } = await loaded;
  const reader = locateNurbsCurveFields(r, memory);
  const model = new r.File3dm();
  const made = Object.values(curves(r));
  for (const curve of made) model.objects().addCurve(curve, null);
  const read = r.File3dm.fromByteArray(model.toByteArray());
  const objects = read.objects();
  assert.equal(objects.count, made.length);
  for (let i = 0; i < objects.count; i++) {
    const curve = objects.get(i).geometry();
    assert.ok(curve instanceof r.NurbsCurve);
    assert.deepEqual(fromMemory(reader, curve), listed(curve), `object ${i}`);
  }
});

test('a grown memory is read afresh', async () => {
  const { r, memory } = await loaded;
  const reader = locateNurbsCurveFields(r, memory);
  const curve = r.NurbsCurve.create(false, 3, [[0, 0, 0], [1, 2, 3], [4, 5, 6], [7, 8, 9]]);
  assert.ok(fromMemory(reader, curve));
  const before = memory.buffer;
  const mesh = new r.Mesh();
  for (let i = 0; memory.buffer === before && i < 4e6; i++) mesh.vertices().add(i, i, i);
  assert.notEqual(memory.buffer, before, 'the memory grew');
  const late = r.NurbsCurve.create(false, 2, [[9, 9, 9], [8, 7, 6], [5, 4, 3]]);
  assert.deepEqual(fromMemory(reader, curve), listed(curve));
  assert.deepEqual(fromMemory(reader, late), listed(late));
  mesh.delete(); curve.delete(); late.delete();
});

function listedFaces(mesh) {
  const faces = mesh.faces();
  const result = [];
  for (let i = 0; i < faces.count; i++) result.push(...faces.get(i));
  faces.delete();
  return result;
}

function facesFromMemory(reader, mesh) {
  const count = mesh.faces().count;
  const at = reader.read(mesh, count);
  return at < 0 ? null : Array.from(reader.words.subarray(at, at + 4 * count));
}

function meshes(r) {
  const grid = (side, quads) => {
    const mesh = new r.Mesh();
    for (let i = 0; i < side * side; i++) mesh.vertices().add(i % side, Math.floor(i / side), (i * 7) % 3);
    for (let i = 0; i + side + 1 < side * side; i++) {
      if (i % side === side - 1) continue;
      if (quads) mesh.faces().addQuadFace(i, i + 1, i + side + 1, i + side);
      else { mesh.faces().addTriFace(i, i + 1, i + side + 1); mesh.faces().addTriFace(i, i + side + 1, i + side); }
    }
    return mesh;
  };
  const mixed = grid(5, true);
  mixed.faces().addTriFace(0, 6, 12);
  return { 'one triangle': grid(2, false), triangles: grid(40, false), quads: grid(30, true), mixed };
}

test('mesh faces read from memory as the library lists them, made here or read from a file', async () => {
  const { r, memory } = await loaded;
  const reader = locateMeshFaces(r, memory);
  assert.ok(reader, 'the faces were found');
  const model = new r.File3dm();
  for (const [name, mesh] of Object.entries(meshes(r))) {
    assert.deepEqual(facesFromMemory(reader, mesh), listedFaces(mesh), name);
    model.objects().addMesh(mesh, null);
    mesh.delete();
  }
  const objects = r.File3dm.fromByteArray(model.toByteArray()).objects();
  for (let i = 0; i < objects.count; i++) {
    const mesh = objects.get(i).geometry();
    assert.deepEqual(facesFromMemory(reader, mesh), listedFaces(mesh), `object ${i}`);
  }
});

test('what the memory cannot answer is left to the lists', async () => {
  const { r, memory } = await loaded;
  assert.equal(locateNurbsCurveFields(r, null), null);
  assert.equal(locateMeshFaces(r, null), null);
  const faces = locateMeshFaces(r, memory);
  const mesh = meshes(r).triangles;
  const count = mesh.faces().count;
  assert.ok(faces.read(mesh, count) >= 0);
  assert.equal(faces.read(mesh, count + 1), -1, 'a count the list does not hold');
  assert.equal(faces.read({}, 0), -1, 'no wrapper');
  mesh.delete();
  const reader = locateNurbsCurveFields(r, memory);
  const planar = new r.NurbsCurve(2, false, 3, 4);
  assert.equal(reader.read(planar), null, 'a two-dimensional curve');
  assert.equal(reader.read({}), null, 'no wrapper');
  assert.equal(reader.read({ $$: { ptr: memory.buffer.byteLength } }), null, 'a wrapper past the memory');
  planar.delete();
});
