// The decoding thread: the supervisor side keeps writing heartbeats while this thread is busy
// inside the decoder.
import { parentPort, workerData } from 'node:worker_threads';
import { classifyFailure, BridgeFailure, EXIT_RUNTIME_MISSING } from './failures.mjs';

function phase(name) {
  parentPort.postMessage({ phase: name, gcHeap: process.memoryUsage().heapUsed });
}

async function run() {
  let pipeline;
  try {
    pipeline = await import('./decode_pipeline.mjs');
  } catch (error) {
    throw new BridgeFailure(`DWG bridge packages are missing: ${error.message}`, EXIT_RUNTIME_MISSING);
  }
  return pipeline.decodeToStaging(workerData, phase);
}

run().then(
  (summary) => parentPort.postMessage({ done: summary }),
  (error) => parentPort.postMessage({ failure: classifyFailure(error) }),
);
