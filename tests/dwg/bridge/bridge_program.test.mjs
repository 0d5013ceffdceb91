// The bridge program as the supervisor runs it: its side files, batching, omissions, and the
// exit classes of its failures.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test, { after } from 'node:test';
import { fileURLToPath } from 'node:url';
import { convertDxf, drawingBytes, dxfText, point } from './test_drawings.mjs';

const bridgeFolder = fileURLToPath(new URL('../../../dwg/bridge/', import.meta.url));
const bridge = path.join(bridgeFolder, 'kalvenor_dwg_bridge.mjs');

// The decoder's error code the bridge traced; every test drawing must read with 0.
function tracedDecodeError(r) {
  const last = r.read('.bridge-trace.jsonl').toString().trim().split('\n').at(-1);
  return JSON.parse(last).decodeError;
}

// Every request folder a test makes goes when the file's tests are done.
const folders = [];
after(() => {
  for (const dir of folders) fs.rmSync(dir, { recursive: true, force: true });
});

function folder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvenor-dwg-bridge-'));
  folders.push(dir);
  return dir;
}

// Runs the bridge on a drawing in a fresh request folder.
function run(bytes, extra = [], program = bridge) {
  const dir = folder();
  const input = path.join(dir, 'input.dwg');
  fs.writeFileSync(input, bytes);
  const staging = path.join(dir, 'document.kvdwg');
  const result = spawnSync(process.execPath, [program, '--input', input, '--output', staging, '--request', '77',
    '--heartbeat', `${staging}.heartbeat`, '--error-log', `${staging}.bridge-error.txt`,
    '--diagnostics', `${staging}.bridge-trace.jsonl`, ...extra], { cwd: dir, encoding: 'utf8' });
  const read = (suffix) => (fs.existsSync(staging + suffix) ? fs.readFileSync(staging + suffix) : null);
  return { status: result.status, dir, staging: read(''), read, files: fs.readdirSync(dir).sort() };
}

test('a run leaves the staging file, its coverage, an owner-only heartbeat in the fixed form and a trace', () => {
  const r = run(drawingBytes('end-to-end'));
  assert.equal(r.status, 0);
  assert.equal(r.staging.subarray(0, 8).toString('latin1'), 'KVDWG01\0');
  assert.equal(r.staging.readUInt32LE(8), 31);
  assert.equal(r.staging.readBigUInt64LE(16), 77n);
  assert.equal(fs.statSync(path.join(r.dir, 'document.kvdwg')).mode & 0o777, 0o600);
  assert.match(r.read('.heartbeat').toString(), /^\{"phase":"complete","workingSet":[1-9][0-9]*,"privateBytes":[0-9]+,"gcHeap":[0-9]+\}$/);
  assert.equal(r.read('.coverage').toString(), '9 9\n');
  assert.equal(tracedDecodeError(r), 0);
  const phases = r.read('.bridge-trace.jsonl').toString().trim().split('\n').map((l) => JSON.parse(l).phase).filter(Boolean);
  assert.deepEqual(phases.slice(0, 3), ['open', 'decode', 'decode_complete']);
  assert.deepEqual(r.files, ['document.kvdwg', 'document.kvdwg.bridge-trace.jsonl', 'document.kvdwg.coverage', 'document.kvdwg.heartbeat', 'input.dwg']);
});

test('bounded memory in batches of two entities gives the same staging bytes', () => {
  const whole = run(drawingBytes('end-to-end'));
  const batched = run(drawingBytes('end-to-end'), ['--workers', '1', '--bounded-memory', '--batch-entities', '2']);
  assert.equal(batched.status, 0);
  assert.deepEqual(batched.staging, whole.staging);
});

test('objects in another coordinate system are omitted and listed; mirrored ones are staged', () => {
  const circle = (normal) => [[0, 'CIRCLE'], [8, '0'], ...point(10, [2, 1]), [40, 1], ...point(210, normal)];
  const drawing = dxfText({
    entities: [...circle([0, 0, -1]), ...circle([1, 0, 0]), [0, 'LINE'], [8, '0'], ...point(10, [0, 0]), ...point(11, [1, 0])],
  });
  const r = run(convertDxf(drawing));
  assert.equal(r.status, 0);
  const lines = r.read('.coverage').toString().split('\n');
  assert.equal(tracedDecodeError(r), 0);
  assert.equal(lines[0], '3 2');
  assert.match(lines[1], /^handle=[0-9A-F]+ type=CIRCLE reason=object coordinate system not in the drawing plane$/);
  assert.equal(r.staging.readBigUInt64LE(32), 2n);
});

test('a drawing LibreDWG cannot read fails with exit 1, its error-log line and no staging file', () => {
  const r = run(drawingBytes('garbage'));
  assert.equal(r.status, 1);
  assert.match(r.read('.bridge-error.txt').toString(), /^DWG decode failed: LibreDWG error [0-9]+\n/);
  assert.equal(r.staging, null);
  assert.ok(!r.files.some((f) => f.includes('partial')), r.files.join());
});

test('a drawing that decodes to no objects at all fails as damaged, not as an empty drawing', () => {
  // The locator of the object map (section record 2, its address at byte 44) moved 3 KB early:
  // LibreDWG reads no object and reports no critical error.
  const damaged = Buffer.from(drawingBytes('end-to-end'));
  damaged.writeUInt32LE(damaged.readUInt32LE(44) & 0xff, 44);
  const r = run(damaged);
  assert.equal(r.status, 1);
  assert.match(r.read('.bridge-error.txt').toString(),
    /^DWG decode found no objects \(LibreDWG error [0-9]+\); the file may be truncated or damaged\n/);
  assert.equal(r.staging, null);
});

test('a failed run leaves the phase it failed in as the last heartbeat', () => {
  const r = run(drawingBytes('garbage'));
  assert.equal(r.status, 1);
  assert.equal(JSON.parse(r.read('.heartbeat').toString()).phase, 'decode');
});

test('a staging file that cannot be created fails with exit 1 and its line', () => {
  const dir = folder();
  const input = path.join(dir, 'input.dwg');
  fs.writeFileSync(input, drawingBytes('end-to-end'));
  const log = path.join(dir, 'error.txt');
  const result = spawnSync(process.execPath, [bridge, '--input', input, '--output', path.join(dir, 'missing', 'document.kvdwg'),
    '--request', '1', '--error-log', log]);
  assert.equal(result.status, 1);
  assert.match(fs.readFileSync(log, 'utf8'), /^cannot create the staging file: ENOENT/);
});

test('a bridge without its packages exits 150', () => {
  const copy = folder();
  fs.cpSync(bridge, path.join(copy, 'kalvenor_dwg_bridge.mjs'));
  fs.cpSync(path.join(bridgeFolder, 'lib'), path.join(copy, 'lib'), { recursive: true });
  const r = run(drawingBytes('end-to-end'), [], path.join(copy, 'kalvenor_dwg_bridge.mjs'));
  assert.equal(r.status, 150);
  assert.match(r.read('.bridge-error.txt').toString(), /^DWG bridge packages are missing: /);
});

test('command line faults exit 1 with their line', () => {
  const cases = [
    [['--bogus'], 'unknown argument: --bogus'],
    [['--workers', 'four'], 'invalid --workers value: four'],
    [['--request'], 'missing value after --request'],
  ];
  for (const [extra, line] of cases) {
    const r = run(Buffer.alloc(0), extra);
    assert.equal(r.status, 1);
    assert.equal(r.read('.bridge-error.txt').toString().split('\n')[0], line);
  }
});

// A copy of the bridge whose decoder, once started, waits until the test opens the returned
// release pipe, so the decoder stays busy for as long as the test needs whatever the machine's
// speed.
function bridgeWithHeldDecoder() {
  const copy = folder();
  fs.cpSync(bridge, path.join(copy, 'kalvenor_dwg_bridge.mjs'));
  fs.cpSync(path.join(bridgeFolder, 'lib'), path.join(copy, 'lib'), { recursive: true });
  const release = path.join(copy, 'release');
  assert.equal(spawnSync('mkfifo', ['-m', '600', release]).status, 0);
  const decoder = new URL('lib/dwg_access.mjs', new URL(`file://${bridgeFolder}`)).href;
  fs.writeFileSync(path.join(copy, 'lib', 'dwg_access.mjs'), `import fs from 'node:fs';
import { DwgAccess as Decoder } from ${JSON.stringify(decoder)};
export * from ${JSON.stringify(decoder)};
export class DwgAccess extends Decoder {
  constructor(lib, bytes) {
    fs.readFileSync(${JSON.stringify(release)});
    super(lib, bytes);
  }
}
`);
  return { program: path.join(copy, 'kalvenor_dwg_bridge.mjs'), release };
}

// Without beats the decoder is never released; the time limit turns that hang into a failure.
test('the heartbeat goes on being replaced while the decoder is busy', { timeout: 120000 }, async (t) => {
  const dir = folder();
  const input = path.join(dir, 'input.dwg');
  fs.writeFileSync(input, drawingBytes('end-to-end'));
  const heartbeat = path.join(dir, 'document.kvdwg.heartbeat');
  const { program, release } = bridgeWithHeldDecoder();
  const child = spawn(process.execPath, [program, '--input', input, '--output', path.join(dir, 'document.kvdwg'),
    '--request', '1', '--heartbeat', heartbeat], { cwd: dir, stdio: 'ignore' });
  t.after(() => child.kill('SIGKILL'));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const beats = [];
  let last = 0;
  let released = false;
  const poll = setInterval(() => {
    try {
      const stamp = fs.statSync(heartbeat).mtimeMs;
      if (stamp !== last) beats.push({ at: performance.now(), phase: JSON.parse(fs.readFileSync(heartbeat, 'utf8')).phase });
      last = stamp;
    } catch {
      // not written yet, or replaced between the two reads
    }
    // Two beats while the decoder is held show that they go on without it; then it may finish.
    if (!released && beats.filter((b) => b.phase === 'decode').length >= 2) {
      released = true;
      fs.promises.writeFile(release, '');
    }
  }, 20);
  const status = await exited;
  clearInterval(poll);
  assert.equal(status, 0);
  assert.ok(released, `decode beats: ${beats.filter((b) => b.phase === 'decode').length}`);
  assert.equal(JSON.parse(fs.readFileSync(heartbeat, 'utf8')).phase, 'complete');
  // The bridge rewrites it every 500 ms; the bound leaves room for a loaded machine, on which
  // this poll itself may run late.
  for (let i = 1; i < beats.length; i++) assert.ok(beats[i].at - beats[i - 1].at < 2500, `gap before ${beats[i].phase}`);
});
