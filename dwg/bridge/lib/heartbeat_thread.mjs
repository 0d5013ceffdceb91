// The heartbeat thread: rewrites the heartbeat file at a fixed interval and at once on every
// phase the decoding thread sends, and answers a flush once everything sent before it is written.
import { parentPort, workerData } from 'node:worker_threads';
import { HEARTBEAT_INTERVAL_MS, Heartbeat } from './heartbeat.mjs';

const heartbeat = new Heartbeat(workerData.path);
setInterval(() => heartbeat.write(), HEARTBEAT_INTERVAL_MS);
parentPort.on('message', (message) => {
  if (message.phase !== undefined) heartbeat.set(message.phase, message.gcHeap);
  if (message.flush !== undefined) parentPort.postMessage({ flushed: message.flush });
});
