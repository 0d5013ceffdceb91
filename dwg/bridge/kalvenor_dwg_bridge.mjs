// The DWG bridge: decodes a DWG drawing with LibreDWG (WebAssembly) into a "KVDWG01" staging
// file for Kalvenor. The main thread decodes and keeps the trace and the error log; a small
// thread rewrites the heartbeat, so the beats go on while the decoder is busy. Decoding here
// rather than in a worker saves the worker's start and, at the end, the teardown of its heap.
//
// Exit codes: 0 done; 1 failed (the error log says why); 150 the runtime or its packages are
// incomplete; 151 out of memory; 152 an internal error.
import fs from 'node:fs';
import v8 from 'node:v8';
import { parseArguments } from './lib/arguments.mjs';
import { BridgeFailure, EXIT_FAILED, EXIT_RUNTIME_MISSING, EXIT_UNCAUGHT, classifyFailure } from './lib/failures.mjs';
import { HeartbeatThread } from './lib/heartbeat.mjs';

// The decoder's WebAssembly runs on the baseline compiler only: optimising LibreDWG's very large
// functions in the background costs more than it saves, even at 100,000 entities, and the
// process could not exit before those compilations ended. Set before the decoder compiles.
v8.setFlagsFromString('--liftoff-only');
const started = Date.now();
let errorLogPath = null;
let tracePath = null;
let heartbeat = null;

function trace(event, fields = {}) {
  if (!tracePath) return;
  try {
    fs.appendFileSync(tracePath, `${JSON.stringify({ event, ms: Date.now() - started, ...fields })}\n`);
  } catch {
    // The trace is diagnostics only.
  }
}

async function finish({ exitCode, message, detail }) {
  await heartbeat?.flush();
  const text = `${message}\n${detail ? `${detail}\n` : ''}`;
  let written = false;
  if (errorLogPath) {
    try {
      fs.writeFileSync(errorLogPath, text, { mode: 0o600 });
      written = true;
    } catch {
      // fall back to standard error
    }
  }
  if (!written) process.stderr.write(text);
  trace('failed', { exitCode, message });
  process.exit(exitCode);
}

process.on('uncaughtException', (error) => finish({ ...classifyFailure(error), exitCode: EXIT_UNCAUGHT }));

function phase(name) {
  if (name !== heartbeat.phase) trace('phase', { phase: name });
  // The heap figure alone: process.memoryUsage() also reads the resident size from the system.
  heartbeat.set(name, v8.getHeapStatistics().used_heap_size);
}

async function decode(args) {
  let compiledDecoder;
  let pipeline;
  try {
    const { compileDecoderModule } = await import('./lib/dwg_access.mjs');
    // The decoder compiles on V8's own threads while the rest of the pipeline loads. It is only
    // awaited once the pipeline is loaded; a rejection before then is not unhandled.
    compiledDecoder = compileDecoderModule();
    compiledDecoder.catch(() => {});
    pipeline = await import('./lib/decode_pipeline.mjs');
  } catch (error) {
    throw new BridgeFailure(`DWG bridge packages are missing: ${error.message}`, EXIT_RUNTIME_MISSING);
  }
  return pipeline.decodeToStaging({ ...args, compiledDecoder }, phase);
}

async function main() {
  const argv = process.argv.slice(2);
  let args;
  try {
    args = parseArguments(argv);
  } catch (error) {
    // A faulty command line still names its error log when it can.
    const at = argv.indexOf('--error-log');
    if (at >= 0 && at + 1 < argv.length) errorLogPath = argv[at + 1];
    return finish(classifyFailure(error));
  }
  errorLogPath = args.errorLog ?? null;
  tracePath = args.diagnostics ?? null;
  if (args.convertDxf) {
    return finish({ exitCode: EXIT_FAILED, message: 'DWG export is not available: no DWG writer is installed' });
  }
  trace('start', { input: args.input, request: args.request, workers: args.workers, boundedMemory: args.boundedMemory, batchEntities: args.batchEntities });
  heartbeat = new HeartbeatThread(args.heartbeat, (error) => finish(classifyFailure(error)));
  let done;
  try {
    done = await decode(args);
  } catch (error) {
    return finish(classifyFailure(error));
  }
  // The staging file and its coverage are complete; the decoder is not wound down, as that would
  // only add to the open's time.
  await heartbeat.flush();
  trace('complete', { ...done, peakRssBytes: process.resourceUsage().maxRSS * 1024 });
  process.exit(0);
}

main();
