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

const models = {
  circle: (r, m) => m.objects().addCurve(new r.Circle([0, 0, 0], 5).toNurbsCurve(), null),
  closed_polyline: (r, m) => m.objects().addCurve(new r.PolylineCurve([[0, 0, 0], [4, 0, 0], [4, 3, 0], [0, 0, 0]]), null),
  two_point_polyline: (r, m) => m.objects().addCurve(new r.PolylineCurve([[1, 2, 0], [5, 6, 0]]), null),
  cube_mesh: (r, m) => m.objects().addMesh(cubeMesh(r), null),
  annotations_only: (r, m) => m.objects().addTextDot('note', [1, 2, 3], null),
};

rhino3dmFactory().then((r) => {
  const [name, out] = process.argv.slice(2);
  const model = new r.File3dm();
  models[name](r, model);
  fs.writeFileSync(out, Buffer.from(model.toByteArray()));
}).catch(() => { process.exitCode = 1; });
