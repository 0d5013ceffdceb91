// A NURBS curve's order, control points and knots read straight from the library's WebAssembly
// memory. The library's point and knot lists hand every value over through a wrapper call, which
// costs more per curve than the rest of its conversion. openNURBS keeps these as public fields of
// the curve; where they lie in this build is found once, on probe curves the library makes, and
// every answer of the probes is checked against the library's own before the memory is trusted.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// How far into the wrapper and into the curve the search for the fields goes.
const kSearchBytes = 64;
// The fields in the curve's order: dimension, rational flag, order, control point count, knot
// capacity, knots, control point stride, control point capacity, control points (4 bytes each).
const kField = { dim: 0, rational: 1, order: 2, count: 3, knots: 5, stride: 6, points: 8 };
const kFieldWords = 9;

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

class NurbsCurveMemory {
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

  // The curve's fields as { order, count, rational, stride, points, knots } (points and knots
  // index this.doubles), or null when the wrapper does not lead to a three-dimensional curve
  // whose arrays lie whole in memory; the library's lists answer those.
  read(curve) {
    if (this.memory.buffer !== this.buffer) this.refresh();
    const wrapper = curve.$$?.ptr;
    if (!Number.isInteger(wrapper) || wrapper % 4 !== 0) return null;
    const words = this.words;
    const link = (wrapper + this.wrapperOffset) >> 2;
    if (link >= words.length) return null;
    const at = words[link] + this.fieldOffset;
    if (at <= 0 || at % 4 !== 0 || (at >> 2) + kFieldWords > words.length) return null;
    const base = at >> 2;
    const dim = words[base + kField.dim];
    const rational = words[base + kField.rational];
    const order = words[base + kField.order];
    const count = words[base + kField.count];
    const stride = words[base + kField.stride];
    if (dim !== 3 || (rational !== 0 && rational !== 1) || order < 2 || count < order ||
        stride < dim + rational) {
      return null;
    }
    const knots = this.doubleIndex(words[base + kField.knots], order + count - 2);
    const points = this.doubleIndex(words[base + kField.points], (count - 1) * stride + dim + rational);
    if (knots < 0 || points < 0) return null;
    return { order, count, rational: rational === 1, stride, points, knots };
  }

  // The index in this.doubles of an array of n doubles at byte address, or -1 when it does not
  // lie whole and aligned in memory.
  doubleIndex(address, n) {
    if (address <= 0 || address % 8 !== 0) return -1;
    const index = address / 8;
    return index + n <= this.doubles.length ? index : -1;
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
function agrees(reader, curve) {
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
  if (!memory) return null;
  const probes = probeCurves(r);
  try {
    for (let wrapperOffset = 0; wrapperOffset < kSearchBytes; wrapperOffset += 4) {
      for (let fieldOffset = 0; fieldOffset < kSearchBytes; fieldOffset += 4) {
        const reader = new NurbsCurveMemory(memory, wrapperOffset, fieldOffset);
        if (probes.every((curve) => agrees(reader, curve))) return reader;
      }
    }
    return null;
  } finally {
    for (const curve of probes) curve.delete();
  }
}

module.exports = { loadWithMemory, libraryWasmFile, locateNurbsCurveFields };
