// The heartbeat file the supervisor polls: one JSON object without spaces, replaced whole by a
// rename so that a reader never sees half of it. A thread of its own rewrites it, so that the
// beats go on while the decoding thread is busy inside the decoder.
import fs from 'node:fs';
import { Worker } from 'node:worker_threads';
import { siblingName } from './staging_file.mjs';

export const HEARTBEAT_INTERVAL_MS = 500;
// How long the decoding thread waits for the last phase to be written before it exits anyway.
const FLUSH_LIMIT_MS = 2000;

// Bytes of the process that are its own (anonymous resident memory), 0 when unreadable.
function privateBytes() {
  try {
    const match = /RssAnon:\s+(\d+) kB/.exec(fs.readFileSync('/proc/self/status', 'latin1'));
    return match ? Number(match[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

function heartbeatText(phase, gcHeap) {
  const workingSet = process.memoryUsage.rss();
  return `{"phase":${JSON.stringify(phase)},"workingSet":${workingSet},"privateBytes":${privateBytes()},"gcHeap":${Math.max(0, Math.round(gcHeap))}}`;
}

export class Heartbeat {
  constructor(path) {
    this.path = path;
    this.temporary = siblingName(path, 'next');
    this.phase = 'startup';
    this.gcHeap = 0;
  }

  write() {
    if (!this.path) return;
    try {
      fs.writeFileSync(this.temporary, heartbeatText(this.phase, this.gcHeap), { mode: 0o600 });
      fs.renameSync(this.temporary, this.path);
    } catch {
      // A missed beat is retried on the next tick; the supervisor tolerates gaps.
    }
  }

  set(phase, gcHeap) {
    this.phase = phase;
    if (gcHeap !== undefined) this.gcHeap = gcHeap;
    this.write();
  }
}

// The decoding thread's side: writes the first beat at once, then hands the file to the heartbeat
// thread and tells it each phase. Without a path nothing is written and no thread starts.
export class HeartbeatThread {
  // onFailure(error) is called when the heartbeat thread fails.
  constructor(path, onFailure) {
    this.phase = 'startup';
    this.worker = null;
    this.flushes = 0;
    if (!path) return;
    new Heartbeat(path).write();
    this.worker = new Worker(new URL('./heartbeat_thread.mjs', import.meta.url), {
      workerData: { path },
    });
    this.worker.on('error', onFailure);
    // The thread never keeps the process alive; the run's end ends it.
    this.worker.unref();
  }

  set(phase, gcHeap) {
    this.phase = phase;
    this.worker?.postMessage({ phase, gcHeap });
  }

  // Resolves once the last phase is in the file, or when the heartbeat thread cannot say so in
  // time.
  flush() {
    const worker = this.worker;
    if (!worker) return Promise.resolve();
    const flush = ++this.flushes;
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        worker.off('message', written);
        worker.off('exit', done);
        resolve();
      };
      const written = (message) => {
        if (message.flushed === flush) done();
      };
      const timer = setTimeout(done, FLUSH_LIMIT_MS);
      worker.on('message', written);
      worker.once('exit', done);
      worker.postMessage({ flush });
    });
  }
}
