// The split of a 3DM file at its object table, which lets the bridge parse a model on several
// threads, and the bridge's stream with and without it.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const bridge = path.join(__dirname, '..', '..', '..', '..', 'exchange', 'threedm', 'bridge');
const { planObjectTableSplit, splitObjectTable } = require(path.join(bridge, 'lib', 'object_table_split.js'));

const loaded = require(path.join(bridge, 'node_modules', 'rhino3dm'))();

// A model of every kind of thing the stream carries: layers, an instance definition and its
// member, curves, a point and a mesh, with `curves` more curves after them.
function model(r, curves = 0) {
  const m = new r.File3dm();
  for (const name of ['Walls', 'Doors']) {
    const layer = new r.Layer(); layer.name = name; m.layers().add(layer);
  }
  const wavy = (x, n) => Array.from({ length: n }, (_, i) => [x + i, Math.sin(x + i), i % 2]);
  m.objects().addCurve(r.NurbsCurve.create(false, 3, wavy(0, 5)), null);
  m.objects().addCurve(new r.LineCurve([0, 0, 0], [5, 5, 0]), null);
  m.objects().addCurve(new r.PolylineCurve([[0, 0, 0], [2, 0, 0], [2, 2, 0]]), null);
  m.objects().addPoint([3, 4, 0]);
  const mesh = new r.Mesh();
  for (const [x, y] of [[0, 0], [1, 0], [1, 1], [0, 1]]) mesh.vertices().add(x, y, 0);
  mesh.faces().addTriFace(0, 1, 2); mesh.faces().addQuadFace(0, 1, 2, 3);
  m.objects().addMesh(mesh, null);
  const attributes = new r.ObjectAttributes();
  attributes.layerIndex = 1;
  for (let i = 0; i < curves; i++) m.objects().addCurve(r.NurbsCurve.create(false, 3, wavy(i, 4)), attributes);
  return m;
}

function bytesOf(r, m, version) {
  const options = new r.File3dmWriteOptions();
  options.version = version;
  return Buffer.from(m.toByteArrayOptions(options));
}

function ids(r, bytes) {
  const objects = r.File3dm.fromByteArray(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length)).objects();
  return Array.from({ length: objects.count }, (_, i) => objects.get(i).attributes().id);
}

test('the parts together hold the whole model\'s objects in order, at every archive version and weighting', async () => {
  const r = await loaded;
  for (const version of [2, 4, 5, 8]) {
    const whole = bytesOf(r, model(r, 3), version);
    const expected = ids(r, whole);
    const layers = r.File3dm.fromByteArray(new Uint8Array(whole)).layers().count;
    for (const weights of [[0, 1], [1, 0], [1, 1], [1, 2], [1, 1, 1, 1], Array(12).fill(1)]) {
      const label = `version ${version}, weights ${weights}`;
      const parts = splitObjectTable(Buffer.from(whole), weights);
      assert.equal(parts.length, Math.min(weights.length, expected.length), label);
      const partIds = parts.map((part) => ids(r, part));
      assert.ok(partIds.every((list) => list.length >= 1), `${label}: no part is empty`);
      assert.deepEqual(partIds.flat(), expected, label);
      for (const part of parts) {
        const m = r.File3dm.fromByteArray(new Uint8Array(part.buffer, part.byteOffset, part.length));
        assert.equal(m.layers().count, layers, `${label}: the tables are whole in each part`);
      }
    }
  }
});

test('the objects\' weight decides where the splits fall', async () => {
  const r = await loaded;
  const whole = bytesOf(r, model(r, 400), 8);
  const total = ids(r, whole).length;
  for (const weights of [[1, 3], [3, 1], [1, 1, 2]]) {
    const counts = splitObjectTable(Buffer.from(whole), weights).map((part) => ids(r, part).length);
    const sum = weights.reduce((a, b) => a + b, 0);
    counts.forEach((count, k) => {
      assert.ok(Math.abs(count - (weights[k] / sum) * total) < 0.05 * total, `weights ${weights}: ${counts}`);
    });
  }
});

// The file with the chunk at `at` given a new type code.
function retyped(bytes, at, type) {
  const copy = Buffer.from(bytes);
  copy.writeUInt32LE(type, at);
  return copy;
}

// Writes a chunk length or value the way the file's archive version keeps them.
function writeLength(bytes, plan, at, value) {
  if (plan.lengthBytes === 8) bytes.writeBigUInt64LE(BigInt(value), at);
  else bytes.writeUInt32LE(value, at);
}

test('a file laid out otherwise is left whole', async () => {
  const r = await loaded;
  for (const version of [4, 8]) {
    const whole = bytesOf(r, model(r), version);
    const plan = planObjectTableSplit(whole);
    assert.ok(plan, `version ${version}`);
    const withLength = (at, value) => {
      const copy = Buffer.from(whole);
      writeLength(copy, plan, at, value);
      return copy;
    };
    const endOfFile = plan.fileLengthAt - 4 - plan.lengthBytes;
    const cases = {
      'not a 3DM file': Buffer.from('3D Geometry File Format?       8' + 'x'.repeat(64), 'latin1'),
      'a version without tables': Buffer.concat([Buffer.from('3D Geometry File Format        1', 'latin1'), whole.subarray(32)]),
      'a version that is not a number': Buffer.concat([Buffer.from('3D Geometry File Format       8x', 'latin1'), whole.subarray(32)]),
      'cut short': whole.subarray(0, whole.length - 5),
      'a foreign chunk in the object table': retyped(whole, plan.records[1], 0x20008071),
      'no end of the object table': retyped(whole, plan.endOfTable, 0x20008070),
      'a wrong file length at its end': withLength(plan.fileLengthAt, whole.length + 1),
      'a chunk after the end of the file': Buffer.concat([whole, whole.subarray(endOfFile)]),
      'a record running past its table': withLength(plan.records[0] + 4, plan.tableEnd),
      'one object': bytesOf(r, (() => { const m = new r.File3dm(); m.objects().addPoint([1, 2, 3]); return m; })(), version),
    };
    for (const [name, bytes] of Object.entries(cases)) {
      assert.equal(planObjectTableSplit(bytes), null, `version ${version}: ${name}`);
      assert.equal(splitObjectTable(Buffer.from(bytes), [1, 1]), null, `version ${version}: ${name}`);
    }
  }
});

test('a damaged file never throws, and any plan stays inside the file', async () => {
  const r = await loaded;
  let state = 20261220;
  const next = (n) => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state % n;
  };
  for (const version of [4, 8]) {
    const whole = bytesOf(r, model(r, 2), version);
    for (let trial = 0; trial < 3000; trial++) {
      const label = `version ${version}, trial ${trial}`;
      const damaged = Buffer.from(whole.subarray(0, trial % 7 === 0 ? next(whole.length) : whole.length));
      for (let k = 0; k < 1 + next(4); k++) if (damaged.length > 0) damaged[next(damaged.length)] = next(256);
      const plan = planObjectTableSplit(damaged);
      if (!plan) continue;
      assert.ok(plan.records.every((at, i) => at < (plan.records[i + 1] ?? plan.endOfTable)), label);
      assert.ok(plan.tableEnd <= plan.fileLengthAt && plan.fileLengthAt + plan.lengthBytes === damaged.length, label);
      const parts = splitObjectTable(damaged, [1, 1, 1]);
      assert.ok(parts.length >= 2 && parts.every((part) => part.length <= damaged.length), label);
    }
  }
});

// The file with record `index` of the object table repeated at the table's end.
function withRepeatedRecord(bytes, index) {
  const plan = planObjectTableSplit(bytes);
  const record = bytes.subarray(plan.records[index], plan.records[index + 1]);
  const out = Buffer.concat([bytes.subarray(0, plan.endOfTable), record, bytes.subarray(plan.endOfTable)]);
  writeLength(out, plan, plan.tableAt + 4, plan.tableEnd - plan.records[0] + record.length);
  writeLength(out, plan, plan.fileLengthAt + record.length, out.length);
  return out;
}

function readThroughBridge(folder, file, oneProcessor) {
  const output = path.join(folder, `${path.basename(file)}.${oneProcessor ? 'one' : 'all'}.stream`);
  const command = [path.join(bridge, 'kalvenor_3dm_bridge.js'), 'read', file, output, String(512 << 20)];
  const run = oneProcessor ? spawnSync('taskset', ['-c', '0', process.execPath, ...command])
    : spawnSync(process.execPath, command);
  assert.equal(run.error, undefined, `${oneProcessor ? 'taskset' : 'node'} could not run`);
  assert.equal(run.status, 0, String(run.stderr));
  return fs.readFileSync(output);
}

function occurrences(bytes, text) {
  let count = 0;
  for (let at = bytes.indexOf(text); at >= 0; at = bytes.indexOf(text, at + 1)) count++;
  return count;
}

// The split needs a second processor; taskset gives the bridge only one for the whole read.
test('the bridge writes the same stream from a split model as from the whole one',
  { skip: os.availableParallelism() < 2 && 'one processor: the bridge never splits' }, async () => {
  const r = await loaded;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvenor-3dm-split-'));
  const write = (name, bytes) => {
    const file = path.join(folder, name);
    fs.writeFileSync(file, bytes);
    return file;
  };
  try {
    // Large enough for the bridge to start its helpers.
    const large = bytesOf(r, model(r, 14000), 8);
    assert.ok(large.length > 4 << 20);
    const file = write('large.3dm', large);
    assert.ok(readThroughBridge(folder, file, false).equals(readThroughBridge(folder, file, true)));

    // The library gives a repeated object a new id of its own choosing, which only a parse of
    // the whole model does: the split is given up, and the id is the one difference.
    const repeatedId = ids(r, large)[2];
    const repeated = write('repeated.3dm', withRepeatedRecord(large, 2));
    const split = readThroughBridge(folder, repeated, false);
    const whole = readThroughBridge(folder, repeated, true);
    assert.equal(occurrences(split, repeatedId), 1);
    assert.equal(split.length, whole.length);
    const differing = [];
    for (let i = 0; i < split.length; i++) if (split[i] !== whole[i]) differing.push(i);
    assert.ok(differing.length > 0 && differing.at(-1) - differing[0] < repeatedId.length, `${differing.length} bytes differ`);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
