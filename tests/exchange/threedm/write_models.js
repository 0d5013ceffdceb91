// Writes the small 3DM models the bridge tests read back, with the same rhino3dm the bridge uses.
//   node write_models.js <model> <out.3dm>
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const rhino3dmFactory = require(path.join(__dirname, '..', '..', '..', 'exchange', 'threedm', 'bridge',
  'node_modules', 'rhino3dm'));

function cubeMesh(r) {
  const mesh = new r.Mesh();
  const sides = [
    [[0, 0, 0], [0, 1, 0], [1, 1, 0], [1, 0, 0]], [[0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]],
    [[0, 0, 0], [1, 0, 0], [1, 0, 1], [0, 0, 1]], [[1, 0, 0], [1, 1, 0], [1, 1, 1], [1, 0, 1]],
    [[1, 1, 0], [0, 1, 0], [0, 1, 1], [1, 1, 1]], [[0, 1, 0], [0, 0, 0], [0, 0, 1], [0, 1, 1]],
  ];
  for (const side of sides) {
    const base = mesh.vertices().count;
    for (const p of side) mesh.vertices().add(p[0], p[1], p[2]);
    mesh.faces().addTriFace(base, base + 1, base + 2);
    mesh.faces().addTriFace(base, base + 2, base + 3);
  }
  return mesh;
}

// The unit cube as one closed mesh: 8 shared corners, 12 outward triangles.
function closedCubeMesh(r) {
  const mesh = new r.Mesh();
  for (const p of [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]]) {
    mesh.vertices().add(p[0], p[1], p[2]);
  }
  for (const [a, b, c, d] of [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]]) {
    mesh.faces().addTriFace(a, b, c);
    mesh.faces().addTriFace(a, c, d);
  }
  return mesh;
}

// The unit cube as a brep; with meshes, each face carries a render mesh of its corners.
function cubeBrep(r, withMeshes) {
  const brep = r.Brep.createFromBoundingBox(new r.BoundingBox([0, 0, 0], [1, 1, 1]));
  if (!withMeshes) return brep;
  const faces = brep.faces();
  for (let i = 0; i < faces.count; i++) {
    const face = faces.get(i);
    const mesh = new r.Mesh();
    const u = face.domain(0); const v = face.domain(1);
    for (const [s, t] of [[u[0], v[0]], [u[1], v[0]], [u[1], v[1]], [u[0], v[1]]]) {
      const p = face.pointAt(s, t); mesh.vertices().add(p[0], p[1], p[2]);
    }
    mesh.faces().addTriFace(0, 1, 2);
    mesh.faces().addTriFace(0, 2, 3);
    face.setMesh(mesh, r.MeshType.Render);
  }
  return brep;
}

const models = {
  circle: (r, m) => m.objects().addCurve(new r.Circle([0, 0, 0], 5).toNurbsCurve(), null),
  closed_polyline: (r, m) => m.objects().addCurve(new r.PolylineCurve([[0, 0, 0], [4, 0, 0], [4, 3, 0], [0, 0, 0]]), null),
  two_point_polyline: (r, m) => m.objects().addCurve(new r.PolylineCurve([[1, 2, 0], [5, 6, 0]]), null),
  cube_mesh: (r, m) => m.objects().addMesh(cubeMesh(r), null),
  annotations_only: (r, m) => m.objects().addTextDot('note', [1, 2, 3], null),
  // 8 plain curves, 2 arcs, 2 definitions placed 3 times, and a mesh.
  import_mix: (r, m) => {
    for (let k = 0; k < 8; k++) m.objects().addCurve(new r.LineCurve([k, 0, 0], [k, 5, 0]), null);
    for (let k = 0; k < 2; k++) m.objects().addCurve(new r.Arc([20 + 10 * k, 0, 0], 3, Math.PI).toNurbsCurve(), null);
    const first = m.instanceDefinitions().add('FIRST', '', '', '', [0, 0, 0], [new r.LineCurve([0, 0, 0], [2, 0, 0])], [new r.ObjectAttributes()]);
    const second = m.instanceDefinitions().add('SECOND', '', '', '', [0, 0, 0], [new r.LineCurve([0, 0, 0], [0, 2, 0])], [new r.ObjectAttributes()]);
    const place = (index, x) => m.objects().addInstanceObject(
      new r.InstanceReference(m.instanceDefinitions().get(index).id, r.Transform.translationXYZ(x, 30, 0)), new r.ObjectAttributes());
    place(first, 0); place(first, 10); place(second, 20);
    m.objects().addMesh(cubeMesh(r), null);
  },
  // A red circle of radius 400 about the origin.
  red_circle: (r, m) => {
    const attributes = new r.ObjectAttributes();
    attributes.objectColor = { r: 255, g: 0, b: 0, a: 255 };
    attributes.colorSource = r.ObjectColorSource.ColorFromObject;
    m.objects().addCurve(new r.Circle([0, 0, 0], 400).toNurbsCurve(), attributes);
  },
  closed_cube_mesh: (r, m) => m.objects().addMesh(closedCubeMesh(r), null),
  // Two quads about a triangle, so the faces cannot come as one triangle each.
  quads_and_triangle_mesh: (r, m) => {
    const mesh = new r.Mesh();
    for (const [x, y] of [[0, 0], [1, 0], [2, 0], [0, 1], [1, 1], [2, 1], [0, 2], [1, 2]]) mesh.vertices().add(x, y, 0);
    mesh.faces().addQuadFace(0, 1, 4, 3);
    mesh.faces().addTriFace(1, 2, 5);
    mesh.faces().addQuadFace(3, 4, 7, 6);
    m.objects().addMesh(mesh, null);
  },
  cube_brep: (r, m) => m.objects().addBrep(cubeBrep(r, true), null),
  cube_brep_without_meshes: (r, m) => m.objects().addBrep(cubeBrep(r, false), null),
  cube_brep_and_three_others: (r, m) => {
    m.objects().addBrep(cubeBrep(r, false), null);
    m.objects().addTextDot('note', [1, 2, 3], null);
    m.objects().addPoint([4, 5, 6], null);
    m.objects().addTextDot('other', [0, 0, 0], null);
  },
};

rhino3dmFactory().then((r) => {
  const [name, out] = process.argv.slice(2);
  const model = new r.File3dm();
  models[name](r, model);
  fs.writeFileSync(out, Buffer.from(model.toByteArray()));
}).catch(() => { process.exitCode = 1; });
