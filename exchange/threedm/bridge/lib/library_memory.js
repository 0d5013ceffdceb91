// A NURBS curve's order, control points and knots and a mesh's faces read straight from the
// library's WebAssembly memory. The library's lists hand every value over through a wrapper call,
// which costs more than the rest of a curve's conversion, and its one bulk copy of a mesh's faces
// computes normals besides. openNURBS keeps these as public fields; where they lie in this build is
// found once, on probe objects the library makes, and every answer of the probes is checked against
// the library's own before the memory is trusted.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// How far into a wrapper and into the object behind it the search for the fields goes.
const kSearchBytes = 64;
// The fields in the curve's order: dimension, rational flag, order, control point count, knot
// capacity, knots, control point stride, control point capacity, control points (4 bytes each).
const kField = { dim: 0, rational: 1, order: 2, count: 3, knots: 5, stride: 6, points: 8 };
const kFieldWords = kField.points + 1;

// Loads the library (a rhino3dm module factory) and keeps hold of its memory, which the module
// does not export: { r, memory }, memory null when the instance has none to give.
async function loadWithMemory(factory, wasmFile) {
  const bytes = await fs.promises.readFile(wasmFile);
  let memory = null;
  let fail;
  // The factory would wait for ever on an instance that failed to come.
  const failed = new Promise((resolve, reject) => { fail = reject; });
  const loaded = factory({
    instantiateWasm(imports, receiveInstance) {
      WebAssembly.instantiate(bytes, imports).then(({ instance, module }) => {
        memory = Object.values(instance.exports).find((v) => v instanceof WebAssembly.Memory) ?? null;
        receiveInstance(instance, module);
      }).catch(fail);
      return {};
    },
  });
  const r = await Promise.race([loaded, failed]);
  return { r, memory };
}

function libraryWasmFile(libraryFolder) {
  return path.join(libraryFolder, 'rhino3dm.wasm');
}

// Views of the memory, and the address of the library's own object behind one of its wrappers.
class LibraryMemory {
  constructor(memory, wrapperOffset, fieldOffset) {
    this.memory = memory;
    this.wrapperOffset = wrapperOffset;
    this.fieldOffset = fieldOffset;
    this.refresh();
  }

  // A grown memory detaches the views taken of it before.
  refresh() {
    this.buffer = this.memory.buffer;
    this.words = new Int32Array(this.buffer);
    this.doubles = new Float64Array(this.buffer);
  }

  // The word index of the fields behind wrapper, with at least words of them in memory, or -1.
  fieldsOf(wrapper, words) {
    if (this.memory.buffer !== this.buffer) this.refresh();
    const address = wrapper.$$?.ptr;
    if (!Number.isInteger(address) || address % 4 !== 0) return -1;
    const link = (address + this.wrapperOffset) >> 2;
    if (link >= this.words.length) return -1;
    const at = this.words[link] + this.fieldOffset;
    if (at <= 0 || at % 4 !== 0 || (at >> 2) + words > this.words.length) return -1;
    return at >> 2;
  }

  // The index in view of an array of n of its elements at byte address, or -1 when it does not
  // lie whole and aligned in memory.
  arrayIndex(view, address, n) {
    const size = view.BYTES_PER_ELEMENT;
    if (address <= 0 || address % size !== 0) return -1;
    const index = address / size;
    return index + n <= view.length ? index : -1;
  }
}

class NurbsCurveMemory extends LibraryMemory {
  // The curve's fields as { order, count, rational, stride, points, knots } (points and knots
  // index this.doubles), or null when the wrapper does not lead to a three-dimensional curve
  // whose arrays lie whole in memory; the library's lists answer those.
  read(curve) {
    const base = this.fieldsOf(curve, kFieldWords);
    if (base < 0) return null;
    const words = this.words;
    const dim = words[base + kField.dim];
    const rational = words[base + kField.rational];
    const order = words[base + kField.order];
    const count = words[base + kField.count];
    const stride = words[base + kField.stride];
    if (dim !== 3 || (rational !== 0 && rational !== 1) || order < 2 || count < order ||
        stride < dim + rational) {
      return null;
    }
    const knots = this.arrayIndex(this.doubles, words[base + kField.knots], order + count - 2);
    const points = this.arrayIndex(this.doubles, words[base + kField.points], (count - 1) * stride + dim + rational);
    if (knots < 0 || points < 0) return null;
    return { order, count, rational: rational === 1, stride, points, knots };
  }
}

// A mesh keeps its faces as a list of four vertex indices each (a triangle repeats its third):
// the list's address, count and capacity.
class MeshFaceMemory extends LibraryMemory {
  // The word index of the mesh's faces in this.words, or -1 when the list there does not hold
  // count faces whole in memory; the library's list answers those.
  read(mesh, count) {
    const base = this.fieldsOf(mesh, 3);
    if (base < 0) return -1;
    const words = this.words;
    if (words[base + 1] !== count || words[base + 2] < count) return -1;
    return this.arrayIndex(words, words[base], 4 * count);
  }
}

// Tries the wrapper and field offsets until reader(wrapperOffset, fieldOffset) answers every probe
// as the library does; null when none does.
function locate(memory, makeReader, probes, agrees) {
  if (!memory) return null;
  try {
    for (let wrapperOffset = 0; wrapperOffset < kSearchBytes; wrapperOffset += 4) {
      for (let fieldOffset = 0; fieldOffset < kSearchBytes; fieldOffset += 4) {
        const reader = makeReader(memory, wrapperOffset, fieldOffset);
        if (probes.every((probe) => agrees(reader, probe))) return reader;
      }
    }
    return null;
  } finally {
    for (const probe of probes) probe.delete();
  }
}

// Probe curves with each kind of field the conversion reads: plain, rational (a circle's weights
// differ), and a higher degree.
function probeCurves(r) {
  const plain = r.NurbsCurve.create(false, 3, [[0, 0, 0], [1, 2, 0.5], [3, 1, 0], [4, 4, 1], [7, 5, 2]]);
  const rational = new r.Circle([1, 2, 3], 5).toNurbsCurve();
  const quintic = r.NurbsCurve.create(false, 5, [[0, 0, 0], [1, 1, 1], [2, 0, 2], [3, 1, 3], [4, 0, 4], [5, 1, 5], [6, 0, 6]]);
  return [plain, rational, quintic];
}

// Whether the memory's answers for curve are the library's, value for value.
function curveAgrees(reader, curve) {
  const fields = reader.read(curve);
  if (!fields) return false;
  const points = curve.points(); const knots = curve.knots();
  try {
    if (fields.order !== curve.order || fields.count !== points.count ||
        fields.rational !== curve.isRational || knots.count !== fields.order + fields.count - 2) {
      return false;
    }
    const values = reader.doubles;
    for (let i = 0; i < fields.count; i++) {
      const p = points.get(i); const at = fields.points + i * fields.stride;
      const w = fields.rational ? values[at + 3] : 1.0;
      if (p[0] !== values[at] || p[1] !== values[at + 1] || p[2] !== values[at + 2] || (fields.rational && p[3] !== w)) {
        return false;
      }
    }
    for (let i = 0; i < knots.count; i++) if (knots.get(i) !== values[fields.knots + i]) return false;
    return true;
  } finally {
    points.delete(); knots.delete();
  }
}

// The reader for this instance of the library, or null when no place in its memory answers the
// probes as the library does.
function locateNurbsCurveFields(r, memory) {
  return locate(memory, (...place) => new NurbsCurveMemory(...place), memory ? probeCurves(r) : [], curveAgrees);
}

// Probe meshes: triangles and quads mixed, and a larger one whose faces the library reallocated.
function probeMeshes(r) {
  const mixed = new r.Mesh();
  for (let i = 0; i < 6; i++) mixed.vertices().add(i, i * i, 1);
  mixed.faces().addTriFace(0, 1, 2); mixed.faces().addQuadFace(1, 2, 3, 4); mixed.faces().addTriFace(5, 3, 0);
  const grid = new r.Mesh();
  for (let i = 0; i < 100; i++) grid.vertices().add(i % 10, Math.floor(i / 10), 0);
  for (let i = 0; i < 81; i++) grid.faces().addTriFace(i, i + 1, i + 11);
  return [mixed, grid];
}

function meshAgrees(reader, mesh) {
  const faces = mesh.faces();
  try {
    const count = faces.count;
    const at = reader.read(mesh, count);
    if (at < 0) return false;
    for (let i = 0; i < count; i++) {
      const face = faces.get(i);
      for (let k = 0; k < 4; k++) if (face[k] !== reader.words[at + 4 * i + k]) return false;
    }
    return true;
  } finally {
    faces.delete();
  }
}

// The reader of mesh faces for this instance of the library, or null.
function locateMeshFaces(r, memory) {
  return locate(memory, (...place) => new MeshFaceMemory(...place), memory ? probeMeshes(r) : [], meshAgrees);
}

module.exports = { loadWithMemory, libraryWasmFile, locateNurbsCurveFields, locateMeshFaces };
