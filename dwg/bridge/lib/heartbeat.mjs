// The heartbeat file the supervisor polls: one JSON object without spaces, replaced whole by a
// rename so that a reader never sees half of it.
import fs from 'node:fs';
import { siblingName } from './staging_file.mjs';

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
