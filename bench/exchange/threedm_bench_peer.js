// The 3DM benchmark's helper on rhino3dm, the library the bridge runs on:
//   make <out.3dm> <curves> <triangles>  writes the generated model (seeded, so every run is equal)
//   read <model.3dm> <result.txt>        rhino3dm's own read of it, the floor of our import:
//                                        it parses the file and touches every object's geometry
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const rhino3dmFactory = require(path.join(__dirname, '..', '..', 'exchange', 'threedm', 'bridge',
  'node_modules', 'rhino3dm'));

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

function make(r, out, curves, triangles) {
  const next = random(20261217);
  const model = new r.File3dm();
  for (let i = 0; i < curves; i++) {
    const x = next() * 1000; const y = next() * 1000;
    const points = [[x, y, 0], [x + 3, y + next() * 5, 1], [x + 6, y - next() * 5, 2], [x + 9, y, 0]];
    model.objects().addCurve(r.NurbsCurve.create(false, 3, points), null);
  }
  const mesh = new r.Mesh();
  const side = Math.ceil(Math.sqrt(triangles / 2)) + 1;
  for (let i = 0; i < side; i++) {
    for (let j = 0; j < side; j++) mesh.vertices().add(i, j, next());
  }
  let made = 0;
  for (let i = 0; i + 1 < side && made < triangles; i++) {
    for (let j = 0; j + 1 < side && made < triangles; j++) {
      const a = i * side + j;
      mesh.faces().addTriFace(a, a + side, a + side + 1); made++;
      if (made < triangles) { mesh.faces().addTriFace(a, a + side + 1, a + 1); made++; }
    }
  }
  model.objects().addMesh(mesh, null);
  fs.writeFileSync(out, Buffer.from(model.toByteArray()));
}

function read(r, file, result) {
  const started = process.hrtime.bigint();
  const model = r.File3dm.fromByteArray(new Uint8Array(fs.readFileSync(file)));
  const objects = model.objects();
  let items = 0;
  for (let i = 0; i < objects.count; i++) {
    if (objects.get(i).geometry()) items++;
  }
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  fs.writeFileSync(result, `items ${items}\nseconds ${seconds}\n`);
}

rhino3dmFactory().then((r) => {
  const [mode, ...args] = process.argv.slice(2);
  if (mode === 'make') make(r, args[0], Number(args[1]), Number(args[2]));
  else read(r, args[0], args[1]);
}).catch(() => { process.exitCode = 1; });
