// The staging limits of the program's reader, tried with small limits: entities beyond the
// count are omitted and listed, tables and files beyond theirs fail the run; the coverage of a
// drawing whose every entity is staged; and a decoder compiled before the run.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test, { after } from 'node:test';
import { STAGING_LIMITS, decodeToStaging } from '../../../dwg/bridge/lib/decode_pipeline.mjs';
import { compileDecoderModule } from '../../../dwg/bridge/lib/dwg_access.mjs';
import { drawingBytes } from './test_drawings.mjs';

const folders = [];
after(() => {
  for (const dir of folders) fs.rmSync(dir, { recursive: true, force: true });
});

function stage(limits, kind = 'end-to-end', compiledDecoder = undefined) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvenor-dwg-pipeline-'));
  folders.push(dir);
  const input = path.join(dir, 'input.dwg');
  fs.writeFileSync(input, drawingBytes(kind));
  const output = path.join(dir, 'document.kvdwg');
  const run = decodeToStaging({ input, output, requestId: 1n, compiledDecoder }, () => {}, { ...STAGING_LIMITS, ...limits });
  return { run, output, dir };
}

test('a decoder compiled beforehand stages the same bytes as one compiled by the run', async () => {
  const own = stage({});
  const given = stage({}, 'end-to-end', compileDecoderModule());
  assert.deepEqual(await given.run, await own.run);
  assert.deepEqual(fs.readFileSync(given.output), fs.readFileSync(own.output));
  assert.equal(fs.readFileSync(`${given.output}.coverage`, 'utf8'), fs.readFileSync(`${own.output}.coverage`, 'utf8'));
});

test('a decoder that could not be compiled or instantiated fails the run as a missing runtime', async () => {
  const notWasm = WebAssembly.compile(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  for (const compiled of [Promise.reject(new Error('compile refused')), notWasm]) {
    const { run, dir } = stage({}, 'end-to-end', compiled);
    await assert.rejects(run, (error) => error.exitCode === 150 && error.message.startsWith('DWG decoder could not start: '));
    assert.deepEqual(fs.readdirSync(dir), ['input.dwg']);
  }
});

test('entities beyond the count limit are omitted and listed', async () => {
  const { run, output } = stage({ entities: 2 });
  assert.deepEqual(await run, { total: 9, normalized: 2, records: 2, decodeError: 0 });
  assert.equal(fs.readFileSync(output).readBigUInt64LE(32), 2n);
  const lines = fs.readFileSync(`${output}.coverage`, 'utf8').trim().split('\n');
  assert.equal(lines[0], '9 2');
  assert.equal(lines.length, 8);
  assert.ok(lines.slice(1).every((l) => l.endsWith('reason=staging entity limit reached')));
});

test('tables and files beyond their limits fail the run and leave nothing', async () => {
  for (const [limits, message] of [
    [{ layers: 1 }, 'DWG has 2 layers; at most 1 can be staged'],
    [{ definitions: 1 }, 'DWG has 2 block definitions; at most 1 can be staged'],
    [{ fileBytes: 400 }, 'DWG staging would exceed its size limit'],
  ]) {
    const { run, dir } = stage(limits);
    await assert.rejects(run, { message, exitCode: 1 });
    assert.deepEqual(fs.readdirSync(dir), ['input.dwg']);
  }
});

test('a JavaScript heap near its limit fails the run as out of memory and leaves nothing', async () => {
  const { run, dir } = stage({ heapShare: 0 });
  await assert.rejects(run, (error) => error.exitCode === 151 && /^DWG bridge ran out of memory: JavaScript heap [0-9]+ of [1-9][0-9]* MiB$/.test(error.message));
  assert.deepEqual(fs.readdirSync(dir), ['input.dwg']);
});

// The fit-point spline is staged as its fit points, exactly: nothing is noted as approximate.
test('a fit-point spline, a wipeout, an image and an angular dimension are all staged', async () => {
  const { run, output } = stage({}, 'framed-kinds');
  assert.deepEqual(await run, { total: 4, normalized: 4, records: 4, decodeError: 0 });
  assert.equal(fs.readFileSync(`${output}.coverage`, 'utf8'), '4 4\n');
});
