// The DWG bridge: decodes a DWG drawing with LibreDWG (WebAssembly) into a "KVDWG01" staging
// file for Kalvenor. The main thread keeps the heartbeat, the trace and the error log; a worker
// thread decodes, so the heartbeat goes on while the decoder is busy.
//
// Exit codes: 0 done; 1 failed (the error log says why); 150 the runtime or its packages are
// incomplete; 151 out of memory; 152 an internal error.
import fs from 'node:fs';
import v8 from 'node:v8';
import { Worker } from 'node:worker_threads';
import { parseArguments } from './lib/arguments.mjs';
import { BridgeFailure, EXIT_FAILED, EXIT_UNCAUGHT, classifyFailure } from './lib/failures.mjs';
import { Heartbeat } from './lib/heartbeat.mjs';

const HEARTBEAT_INTERVAL_MS = 500;

// The decoder's WebAssembly runs on the baseline compiler only: optimising LibreDWG's very large
// functions in the background costs more than it saves, even at 100,000 entities, and the
// process could not exit before those compilations ended. Set before the worker compiles.
v8.setFlagsFromString('--liftoff-only');
const started = Date.now();
let errorLogPath = null;
let tracePath = null;

function trace(event, fields = {}) {
  if (!tracePath) return;
  try {
    fs.appendFileSync(tracePath, `${JSON.stringify({ event, ms: Date.now() - started, ...fields })}\n`);
  } catch {
    // The trace is diagnostics only.
  }
}

function finish({ exitCode, message, detail }) {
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

function main() {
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
  const heartbeat = new Heartbeat(args.heartbeat);
  heartbeat.write();
  const timer = setInterval(() => heartbeat.write(), HEARTBEAT_INTERVAL_MS);
  let outcome = null;
  const worker = new Worker(new URL('./lib/decode_worker.mjs', import.meta.url), {
    workerData: {
      input: args.input,
      output: args.output,
      requestId: args.requestId,
      boundedMemory: args.boundedMemory,
      batchEntities: args.batchEntities,
    },
  });
  // The decoder compiles here while the worker starts; without its packages the worker says so.
  import('./lib/dwg_access.mjs')
    .then(({ compileDecoderModule }) => compileDecoderModule())
    .then(
      (decoder) => worker.postMessage({ decoder }),
      (error) => worker.postMessage({ decoderError: error.message }),
    );
  worker.on('message', (message) => {
    if (message.phase) {
      if (message.phase !== heartbeat.phase) trace('phase', { phase: message.phase });
      heartbeat.set(message.phase, message.gcHeap);
    }
    // The staging file and its coverage are complete when the worker reports done; waiting for
    // the worker to wind down its decoder would only add to the open's time.
    if (message.done) {
      clearInterval(timer);
      trace('complete', { ...message.done, peakRssBytes: process.resourceUsage().maxRSS * 1024 });
      process.exit(0);
    }
    if (message.failure) outcome = { failure: message.failure };
  });
  worker.on('error', (error) => {
    outcome = { failure: classifyFailure(error) };
  });
  worker.on('exit', () => {
    clearInterval(timer);
    finish(outcome?.failure ?? classifyFailure(new BridgeFailure('DWG decoder stopped without a result', EXIT_UNCAUGHT)));
  });
}

main();
