// Reads a 3DM model into Kalvenor's little-endian record stream, or builds and writes a 3DM model
// from one, over rhino3dm. Runs in a private request folder; names its files relative to it.
//   kalvenor-3dm-bridge read <model.3dm> <out.stream> <max input bytes>
//   kalvenor-3dm-bridge write <request.stream> <out.3dm>
// Exit codes: 0 done, 2 the library cannot read or write the model, 3 bad request, 4 output limit.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker, isMainThread, parentPort } = require('node:worker_threads');
const { loadWithMemory, libraryWasmFile, locateMeshFaces, locateNurbsCurveFields } = require('./lib/library_memory.js');
const { splitObjectTable } = require('./lib/object_table_split.js');

const kLibraryFolder = path.join(__dirname, 'node_modules', 'rhino3dm');
const rhino3dmFactory = require(kLibraryFolder);

const kModelMagic = 'KV3DMMOD';
const kRequestMagic = 'KV3DMREQ';
// The model stream carries BRep face meshes and surface brep forms since version 2; requests
// keep their own version.
const kModelVersion = 2;
const kRequestVersion = 1;

const Geometry = {
  kNone: 0, kOther: 10, kCurve: 1, kHatch: 2, kPoint: 3, kBrep: 4, kMesh: 5, kSurface: 6, kPointCloud: 7,
  kBrepForm: 8, kInstanceRef: 9,
};

// A model large enough is split at its object table (see lib/object_table_split.js): helper
// threads, each with its own instance of the library (an instance cannot be shared between
// threads), parse and convert the later parts while the main thread does the first. Below this
// size a helper's start costs more than it saves; above the upper one the helpers' copies cost
// more memory than the time they save. The parts of a model take about six times the file's
// size between them; helpers start only when the system has more than that to spare.
const kHelperMinBytes = 4 << 20;
const kHelperMaxBytes = 128 << 20;
const kHelperSpareMemoryPerFileByte = 8;
// Past this many parts, the part holding the largest object bounds the time, and each helper
// costs its start and its own copy of the tables.
const kMaxParts = 4;
// The main thread's part weighs this much more than a helper's: a helper is handed its part
// only once the main thread has read and split the file.
const kMainPartWeight = 1.04;

class StreamWriter {
  // The stream of a model is about the size of its file, so a hint of that size spares regrowing.
  constructor(capacity = 1 << 16) {
    this.buffer = new ArrayBuffer(Math.max(capacity, 1 << 16)); this.view = new DataView(this.buffer); this.size = 0;
  }
  reserve(n) {
    if (this.size + n <= this.buffer.byteLength) return;
    let capacity = this.buffer.byteLength * 2;
    while (capacity < this.size + n) capacity *= 2;
    const grown = new ArrayBuffer(capacity);
    new Uint8Array(grown).set(new Uint8Array(this.buffer, 0, this.size));
    this.buffer = grown; this.view = new DataView(grown);
  }
  u8(v) { this.reserve(1); this.view.setUint8(this.size, v); this.size += 1; }
  u32(v) { this.reserve(4); this.view.setUint32(this.size, v, true); this.size += 4; }
  i32(v) { this.reserve(4); this.view.setInt32(this.size, v, true); this.size += 4; }
  f64(v) { this.reserve(8); this.view.setFloat64(this.size, v, true); this.size += 8; }
  point(p) { this.f64(p[0]); this.f64(p[1]); this.f64(p[2]); }
  // A whole list in one reservation: count points (three doubles) or quads (four u32) from get(i).
  points(count, get) {
    this.reserve(24 * count);
    const view = this.view; let at = this.size;
    for (let i = 0; i < count; i++) {
      const p = get(i);
      view.setFloat64(at, p[0], true); view.setFloat64(at + 8, p[1], true); view.setFloat64(at + 16, p[2], true);
      at += 24;
    }
    this.size = at;
  }
  quads(count, get) {
    this.reserve(16 * count);
    const view = this.view; let at = this.size;
    for (let i = 0; i < count; i++) {
      const f = get(i);
      view.setUint32(at, f[0], true); view.setUint32(at + 4, f[1], true);
      view.setUint32(at + 8, f[2], true); view.setUint32(at + 12, f[3], true);
      at += 16;
    }
    this.size = at;
  }
  // count triangles from a flat index list (three per face) as quads repeating their third.
  triangles(count, index) {
    this.reserve(16 * count);
    const view = this.view; let at = this.size;
    for (let i = 0; i < 3 * count; i += 3) {
      const c = index[i + 2];
      view.setUint32(at, index[i], true); view.setUint32(at + 4, index[i + 1], true);
      view.setUint32(at + 8, c, true); view.setUint32(at + 12, c, true);
      at += 16;
    }
    this.size = at;
  }
  // The words as they lie, little-endian like the stream.
  copy(words) {
    this.reserve(words.byteLength);
    new Uint8Array(this.buffer, this.size, words.byteLength).set(new Uint8Array(words.buffer, words.byteOffset, words.byteLength));
    this.size += words.byteLength;
  }
  text(s) {
    const bytes = Buffer.from(s || '', 'utf8');
    this.u32(bytes.length); this.reserve(bytes.length);
    new Uint8Array(this.buffer, this.size, bytes.length).set(bytes); this.size += bytes.length;
  }
  raw(s) { const bytes = Buffer.from(s, 'latin1'); this.reserve(bytes.length); new Uint8Array(this.buffer, this.size, bytes.length).set(bytes); this.size += bytes.length; }
  bytes() { return Buffer.from(this.buffer, 0, this.size); }
}

class StreamReader {
  constructor(bytes) { this.bytes = bytes; this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength); this.at = 0; }
  need(n) { if (n > this.bytes.length - this.at) throw new Error('request runs past its end'); }
  u8() { this.need(1); return this.view.getUint8(this.at++); }
  u32() { this.need(4); const v = this.view.getUint32(this.at, true); this.at += 4; return v; }
  i32() { this.need(4); const v = this.view.getInt32(this.at, true); this.at += 4; return v; }
  f64() { this.need(8); const v = this.view.getFloat64(this.at, true); this.at += 8; return v; }
  u64() { const low = this.u32(); const high = this.u32(); return high * 4294967296 + low; }
  point() { return [this.f64(), this.f64(), this.f64()]; }
  count(itemBytes) { const n = this.u32(); this.need(n * itemBytes); return n; }
  text() { const n = this.count(1); const s = this.bytes.toString('utf8', this.at, this.at + n); this.at += n; return s; }
  raw(n) { this.need(n); const s = this.bytes.toString('latin1', this.at, this.at + n); this.at += n; return s; }
}

function enumValue(v) { return v && typeof v === 'object' && 'value' in v ? v.value : Number(v) || 0; }

// rhino3dm hands rational control points over in homogeneous form (w * x, w * y, w * z, w); the
// stream carries the Euclidean point and its weight.
function writeControlPoint(out, p, rational) {
  writeHomogeneousPoint(out, p[0], p[1], p[2], rational ? p[3] : 1.0, rational);
}

function writeHomogeneousPoint(out, x, y, z, w, rational) {
  const scale = rational && w !== 0 ? 1.0 / w : 1.0;
  out.f64(x * scale); out.f64(y * scale); out.f64(z * scale); out.f64(w);
}

// Frees the library objects a conversion made once it is done with them; they live in the
// module's heap, which the garbage collector does not see.
function release(...objects) {
  for (const o of objects) if (o && typeof o.delete === 'function') o.delete();
}

// The library, with where its NURBS curves and mesh faces lie in its memory when that is found;
// without it they are read through the library's lists. One per thread.
let curveMemory = null;
let faceMemory = null;

async function loadLibrary() {
  const { r, memory } = await loadWithMemory(rhino3dmFactory, libraryWasmFile(kLibraryFolder));
  curveMemory = locateNurbsCurveFields(r, memory);
  faceMemory = locateMeshFaces(r, memory);
  return r;
}

function writeCurve(out, r, curve) {
  out.u8(curve.isClosed ? 1 : 0);
  const polyline = curve.tryGetPolyline ? curve.tryGetPolyline() : null;
  const count = polyline && polyline.count >= 2 ? polyline.count : 0;
  out.u32(count); out.points(count, (i) => polyline.get(i));
  release(polyline);
  const domain = curve.domain;
  out.f64(domain[0]); out.f64(domain[1]);
  // A NURBS curve is its own NURBS form; the library's copy of it would cost a wrapper and a copy.
  const own = curve instanceof r.NurbsCurve;
  const nurbs = own ? curve : curve.toNurbsCurve ? curve.toNurbsCurve() : null;
  if (!nurbs) { out.u32(0); return; }
  const fields = curveMemory ? curveMemory.read(nurbs) : null;
  if (fields) writeNurbsFromMemory(out, fields);
  else writeNurbsFromLists(out, nurbs);
  const nurbsDomain = own ? domain : nurbs.domain; out.f64(nurbsDomain[0]); out.f64(nurbsDomain[1]);
  if (!own) release(nurbs);
}

function writeNurbsFromMemory(out, { order, count, rational, stride, points, knots }) {
  const values = curveMemory.doubles;
  out.u32(order); out.u32(count);
  for (let i = 0, at = points; i < count; i++, at += stride) {
    writeHomogeneousPoint(out, values[at], values[at + 1], values[at + 2], rational ? values[at + 3] : 1.0, rational);
  }
  const knotCount = order + count - 2;
  out.u32(knotCount);
  for (let i = 0; i < knotCount; i++) out.f64(values[knots + i]);
}

function writeNurbsFromLists(out, nurbs) {
  const points = nurbs.points(); const knots = nurbs.knots();
  const pointCount = points.count; const rational = nurbs.isRational;
  out.u32(nurbs.order); out.u32(pointCount);
  for (let i = 0; i < pointCount; i++) writeControlPoint(out, points.get(i), rational);
  // Knot by knot: cheaper than the library's list, which builds an array object first.
  const knotCount = knots.count;
  out.u32(knotCount);
  for (let i = 0; i < knotCount; i++) out.f64(knots.get(i));
  release(points, knots);
}

function writeMesh(out, mesh) {
  const vertices = mesh.vertices(); const faces = mesh.faces();
  const vertexCount = vertices.count; const faceCount = faces.count;
  out.u32(vertexCount); out.points(vertexCount, (i) => vertices.get(i));
  out.u32(faceCount);
  const inMemory = faceMemory ? faceMemory.read(mesh, faceCount) : -1;
  if (inMemory >= 0) { out.copy(faceMemory.words.subarray(inMemory, inMemory + 4 * faceCount)); return; }
  const index = triangleIndex(mesh, faces, faceCount);
  if (index) out.triangles(faceCount, index); else out.quads(faceCount, (i) => faces.get(i));
}

// One array per face costs far more than the face. When every face is a valid triangle the
// library's three.js index holds them, three indices a face in face order, in one typed array;
// otherwise (quads become two triangles there, so the faces would not line up) null.
function triangleIndex(mesh, faces, count) {
  if (count === 0 || faces.quadCount !== 0 || faces.triangleCount !== count) return null;
  const index = mesh.toThreejsBuffers(false).index;
  if (!index || index.length !== 3 * count) return null;
  for (const i of [0, count - 1]) {
    const f = faces.get(i);
    if (f[0] !== index[3 * i] || f[1] !== index[3 * i + 1] || f[2] !== index[3 * i + 2] || f[3] !== f[2]) return null;
  }
  return index;
}

// The NURBS form, then whether a brep form exists and its edges (extrusions have one).
function writeSurface(out, r, surface) {
  writeNurbsSurface(out, surface);
  const brep = surface.hasBrepForm && r.Brep.tryConvertBrep ? r.Brep.tryConvertBrep(surface) : null;
  out.u8(brep ? 1 : 0);
  if (brep) writeEdges(out, r, brep);
}

function writeNurbsSurface(out, surface) {
  const nurbs = surface.toNurbsSurface();
  if (!nurbs) { out.u32(0); return; }
  const points = nurbs.points(); const knotsU = nurbs.knotsU(); const knotsV = nurbs.knotsV();
  out.u32(nurbs.orderU); out.u32(nurbs.orderV); out.u32(points.countU); out.u32(points.countV);
  for (let u = 0; u < points.countU; u++) {
    for (let v = 0; v < points.countV; v++) {
      writeControlPoint(out, points.get(u, v), nurbs.isRational);
    }
  }
  out.u32(knotsU.count); for (let i = 0; i < knotsU.count; i++) out.f64(knotsU.get(i));
  out.u32(knotsV.count); for (let i = 0; i < knotsV.count; i++) out.f64(knotsV.get(i));
  const du = nurbs.domain(0); const dv = nurbs.domain(1);
  out.f64(du[0]); out.f64(du[1]); out.f64(dv[0]); out.f64(dv[1]);
}

function writeEdges(out, r, brep) {
  const edges = brep.edges();
  out.u32(edges.count);
  for (let i = 0; i < edges.count; i++) writeCurve(out, r, edges.get(i));
}

// Per face the first cached mesh present (render, analysis, preview), or none.
function writeFaceMeshes(out, r, brep) {
  const faces = brep.faces();
  out.u32(faces.count);
  for (let i = 0; i < faces.count; i++) {
    const face = faces.get(i);
    let mesh = null;
    for (const type of [r.MeshType.Render, r.MeshType.Analysis, r.MeshType.Preview]) {
      mesh = face.getMesh(type);
      if (mesh) break;
    }
    out.u8(mesh ? 1 : 0);
    if (mesh) writeMesh(out, mesh);
  }
}

function writeGeometry(out, r, g) {
  if (g instanceof r.Curve) { out.u8(Geometry.kCurve); writeCurve(out, r, g); return; }
  if (g instanceof r.Hatch) { out.u8(Geometry.kHatch); out.u32(0); return; }  // rhino3dm exposes no loops
  if (g instanceof r.Point) { out.u8(Geometry.kPoint); out.point(g.location); return; }
  if (g instanceof r.Brep) { out.u8(Geometry.kBrep); writeEdges(out, r, g); writeFaceMeshes(out, r, g); return; }
  if (g instanceof r.Mesh) { out.u8(Geometry.kMesh); writeMesh(out, g); return; }
  if (g instanceof r.Surface) { out.u8(Geometry.kSurface); writeSurface(out, r, g); return; }
  if (g instanceof r.PointCloud) {
    out.u8(Geometry.kPointCloud);
    const n = g.count; out.u32(n); for (let i = 0; i < n; i++) out.point(g.pointAt(i));
    return;
  }
  if (g instanceof r.InstanceReference) {
    out.u8(Geometry.kInstanceRef); out.text(g.parentIdefId);
    const x = g.xform;
    for (const k of ['m00', 'm01', 'm02', 'm03', 'm10', 'm11', 'm12', 'm13', 'm20', 'm21', 'm22', 'm23', 'm30', 'm31', 'm32', 'm33']) out.f64(x[k]);
    return;
  }
  if (g.hasBrepForm && r.Brep.tryConvertBrep) {
    const brep = r.Brep.tryConvertBrep(g);
    if (brep) { out.u8(Geometry.kBrepForm); writeEdges(out, r, brep); return; }
  }
  out.u8(Geometry.kOther);
}

function writeView(out, view) {
  const vp = view.getViewport();
  out.text(view.name);
  out.u8(vp.isPerspectiveProjection ? 1 : 0);
  out.u8(vp.isValidCamera ? 1 : 0);
  out.point(vp.cameraLocation); out.point(vp.cameraX); out.point(vp.cameraY); out.point(vp.cameraZ);
  out.u8(vp.isValidFrustum ? 1 : 0);
  out.f64(vp.getFrustum().near);
}

// Returns the object's id.
function writeObject(out, r, object) {
  const a = object.attributes(); const c = a.objectColor;
  out.text(a.id); out.i32(a.layerIndex); out.u8(enumValue(a.colorSource)); out.u8(c.r); out.u8(c.g); out.u8(c.b);
  out.u8(enumValue(a.mode)); out.u8(a.isInstanceDefinitionObject ? 1 : 0);
  const g = object.geometry();
  if (g) writeGeometry(out, r, g); else out.u8(Geometry.kNone);
  return a.id;
}

// Converts every object of the model to the end of out; returns their ids in order.
function writeObjects(out, r, model) {
  const objects = model.objects();
  const ids = new Array(objects.count);
  for (let i = 0; i < ids.length; i++) ids[i] = writeObject(out, r, objects.get(i));
  return ids;
}

// A helper thread: parses the part of the model it is handed, converts its objects and hands
// back their bytes and ids, or null when the library cannot read the part.
function runHelper(r) {
  parentPort.once('message', (part) => {
    const model = r.File3dm.fromByteArray(new Uint8Array(part));
    if (!model) {
      parentPort.postMessage(null);
      parentPort.close();
      return;
    }
    const out = new StreamWriter(part.byteLength);
    const ids = writeObjects(out, r, model);
    const bytes = out.buffer;
    parentPort.postMessage({ ids, bytes, size: out.size }, [bytes]);
    // Done: the thread ends, and frees its model, while the main thread writes the stream.
    parentPort.close();
  });
}

// One helper; result resolves to its objects, or null when it failed.
function startHelper() {
  const worker = new Worker(__filename);
  const result = new Promise((resolve) => {
    worker.once('message', resolve);
    worker.once('error', () => resolve(null));
    worker.once('exit', () => resolve(null));
  });
  return { worker, result };
}

// The helpers for a model file of this size, one for each processor beyond the first up to the
// most parts that pay, when they pay; none otherwise.
function startHelpers(size) {
  if (size < kHelperMinBytes || size > kHelperMaxBytes || os.freemem() < kHelperSpareMemoryPerFileByte * size) {
    return [];
  }
  const helpers = [];
  try {
    while (helpers.length + 1 < Math.min(kMaxParts, os.availableParallelism())) helpers.push(startHelper());
  } catch {
    // The helpers started so far take their parts.
  }
  return helpers;
}

function writeHead(head, model, count) {
  head.raw(kModelMagic); head.u32(kModelVersion);
  head.text(model.applicationName); head.i32(enumValue(model.settings().modelUnitSystem));
  const layers = model.layers();
  head.u32(layers.count);
  for (let i = 0; i < layers.count; i++) {
    const layer = layers.get(i); const c = layer.color;
    head.i32(layer.index); head.text(layer.name); head.u8(c.r); head.u8(c.g); head.u8(c.b); head.u8(layer.visible ? 1 : 0);
  }
  const definitions = model.instanceDefinitions();
  head.u32(definitions.count);
  for (let i = 0; i < definitions.count; i++) {
    const d = definitions.get(i); const members = d.getObjectIds();
    head.text(d.id); head.text(d.name); head.u32(members.length);
    for (const id of members) head.text(id);
  }
  head.u32(count);
}

function writeTail(tail, model) {
  for (const table of [model.views(), model.namedViews()]) {
    tail.u32(table.count);
    for (let i = 0; i < table.count; i++) writeView(tail, table.get(i));
  }
}

// The helpers' objects when every helper converted its part and no id is in two parts: the
// library gives an object whose id another already has a new one, which only a parse of the
// whole model can do.
async function helperObjects(helpers, ownIds) {
  const results = await Promise.all(helpers.map((helper) => helper.result));
  if (results.includes(null)) return null;
  const seen = new Set(ownIds);
  for (const { ids } of results) {
    for (const id of ids) {
      if (seen.has(id)) return null;
      seen.add(id);
    }
  }
  return results;
}

// The objects of the whole model, converted on this thread alone.
function convertWhole(r, bytes, size) {
  const model = r.File3dm.fromByteArray(new Uint8Array(bytes));
  if (!model) return null;
  const own = new StreamWriter(size);
  const ids = writeObjects(own, r, model);
  return { model, pieces: [own.bytes()], count: ids.length };
}

// The first part converted here, each later one by its helper; null when any failed.
async function convertSplit(r, parts, helpers) {
  parts.slice(1).forEach((part, k) => helpers[k].worker.postMessage(part.buffer, [part.buffer]));
  const first = parts[0];
  const model = r.File3dm.fromByteArray(new Uint8Array(first.buffer, first.byteOffset, first.length));
  if (!model) return null;
  const own = new StreamWriter(first.length);
  const ids = writeObjects(own, r, model);
  const theirs = await helperObjects(helpers.slice(0, parts.length - 1), ids);
  if (!theirs) return null;
  const pieces = [own.bytes(), ...theirs.map((t) => Buffer.from(t.bytes, 0, t.size))];
  return { model, pieces, count: theirs.reduce((count, t) => count + t.ids.length, ids.length) };
}

// The model's objects, converted on the helpers and this thread when the file splits, or on
// this thread alone; null when the library cannot read the model.
async function convertModel(r, input, size, helpers) {
  const bytes = fs.readFileSync(input);
  const weights = [kMainPartWeight, ...helpers.map(() => 1)];
  const parts = helpers.length > 0 ? splitObjectTable(bytes, weights) : null;
  // Helpers left without a part end now.
  for (const helper of helpers.slice(parts ? parts.length - 1 : 0)) helper.worker.terminate();
  if (!parts) return convertWhole(r, bytes, size);
  const converted = await convertSplit(r, parts, helpers);
  if (converted) return converted;
  for (const helper of helpers) helper.worker.terminate();
  // The split cut the file's bytes down in place, so the file is read again.
  return convertWhole(r, fs.readFileSync(input), size);
}

async function readModel(r, input, output, size, helpers) {
  const converted = await convertModel(r, input, size, helpers);
  if (!converted) return 2;
  const head = new StreamWriter();
  writeHead(head, converted.model, converted.count);
  const tail = new StreamWriter();
  writeTail(tail, converted.model);
  // Written piece by piece: one buffer of the whole stream would be another copy of it.
  const fd = fs.openSync(output, 'w');
  try {
    fs.writevSync(fd, [head.bytes(), ...converted.pieces, tail.bytes()]);
  } finally {
    fs.closeSync(fd);
  }
  return 0;
}

function writeModel(r, request, output) {
  const s = new StreamReader(fs.readFileSync(request));
  if (s.raw(8) !== kRequestMagic || s.u32() !== kRequestVersion) return 3;
  const maxOutputBytes = s.u64(); const archiveVersion = s.i32();
  const model = new r.File3dm();
  model.applicationName = s.text(); model.applicationDetails = s.text();
  model.settings().modelUnitSystem = r.UnitSystem.Millimeters;
  const layerCount = s.count(4);
  for (let i = 0; i < layerCount; i++) {
    const layer = new r.Layer(); layer.name = s.text(); layer.color = { r: 0, g: 0, b: 0, a: 0 };
    model.layers().add(layer);
  }
  const objectCount = s.count(1);
  // Wrappers cost far more than the geometry: one table, and one attribute set per distinct
  // layer, colour and visibility, serve every object; geometry is freed once the model copied it.
  const objects = model.objects();
  const attributeSets = new Map();
  for (let i = 0; i < objectCount; i++) {
    const kind = s.u8(); const layerIndex = s.i32();
    const colored = s.u8(); const rgb = [s.u8(), s.u8(), s.u8()]; const hidden = s.u8();
    const key = `${layerIndex}/${colored}/${rgb.join(',')}/${hidden}`;
    let a = attributeSets.get(key);
    if (!a) {
      a = new r.ObjectAttributes();
      a.layerIndex = layerIndex;
      if (colored) { a.objectColor = { r: rgb[0], g: rgb[1], b: rgb[2], a: 255 }; a.colorSource = r.ObjectColorSource.ColorFromObject; }
      if (hidden) a.mode = r.ObjectMode.Hidden;
      attributeSets.set(key, a);
    }
    let geometry;
    if (kind === 1) {
      geometry = new r.LineCurve(s.point(), s.point());
    } else if (kind === 2) {
      const n = s.count(24); const points = [];
      for (let k = 0; k < n; k++) points.push(s.point());
      geometry = new r.PolylineCurve(points);
    } else if (kind === 3) {
      geometry = new r.Point(s.point());
    } else {
      return 3;
    }
    objects.add(geometry, a);
    geometry.delete();
  }
  let bytes;
  if (archiveVersion > 0) {
    const writeOptions = new r.File3dmWriteOptions();
    writeOptions.version = archiveVersion;
    bytes = model.toByteArrayOptions(writeOptions);
  } else {
    bytes = model.toByteArray();
  }
  if (!bytes || bytes.length === 0) return 2;
  if (bytes.length >= maxOutputBytes) return 4;
  const check = r.File3dm.fromByteArray(bytes);
  if (!check || check.layers().count !== layerCount || check.objects().count !== objectCount) return 2;
  fs.writeFileSync(output, bytes);
  return 0;
}

async function main(argv) {
  if (argv[0] === 'read' && argv.length === 4) {
    const size = fs.statSync(argv[1]).size;
    if (size > Number(argv[3])) return 2;
    // Started first, so that their start-up overlaps the main thread's.
    const helpers = startHelpers(size);
    try {
      return await readModel(await loadLibrary(), argv[1], argv[2], size, helpers);
    } finally {
      for (const helper of helpers) helper.worker.terminate();
    }
  }
  const r = await rhino3dmFactory();
  if (argv[0] === 'write' && argv.length === 3) return writeModel(r, argv[1], argv[2]);
  return 3;
}

if (isMainThread) {
  main(process.argv.slice(2)).then((code) => { process.exitCode = code; }, () => { process.exitCode = 2; });
} else {
  loadLibrary().then(runHelper);
}
