// The decoding thread: the supervisor side keeps writing heartbeats while this thread is busy
// inside the decoder.
import { parentPort, workerData } from 'node:worker_threads';
import { classifyFailure, BridgeFailure, EXIT_RUNTIME_MISSING } from './failures.mjs';

// The supervisor thread compiles the decoder while this thread starts and sends it, or why it
// could not be compiled.
const compiledDecoder = new Promise((resolve, reject) => {
  parentPort.once('message', (message) => {
    if (message.decoder) resolve(message.decoder);
    else reject(new Error(message.decoderError));
  });
});
// Only awaited once the pipeline is loaded; a rejection before then is not unhandled.
compiledDecoder.catch(() => {});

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
  return pipeline.decodeToStaging({ ...workerData, compiledDecoder }, phase);
}

run().then(
  (summary) => parentPort.postMessage({ done: summary }),
  (error) => parentPort.postMessage({ failure: classifyFailure(error) }),
);
