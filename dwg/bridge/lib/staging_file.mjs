// Writing one staging file: a private temporary file beside the target (created exclusively,
// owner-only), the payload streamed with its CRC, the header completed last, then a rename, so
// the target either does not exist or is complete. The file is not flushed to the disk: the
// program reads it at once from the same session folder, and a session cut short by a crash
// starts again from the drawing, so a flush would only add the disk's wait to every open.
import crypto from 'node:crypto';
import fs from 'node:fs';
import zlib from 'node:zlib';
import { STAGING_VERSION } from './staging_records.mjs';

const HEADER_BYTES = 56;
// Names the way the hash was formed, so another formula can never give equal hashes by chance.
const SOURCE_HASH_TAG = 'kalvenor-dwg-bridge source v1\0';

// The first eight bytes of SHA-256 over the tag and the whole DWG, little-endian; never 0.
export function sourceHash(dwgBytes) {
  const digest = crypto.createHash('sha256').update(SOURCE_HASH_TAG).update(dwgBytes).digest();
  const value = digest.readBigUInt64LE(0);
  return value === 0n ? 1n : value;
}

// A name beside target for a file of this run. The process id would not do: the bridge runs as
// the first process of its own PID namespace, so a retry after a crash has the same id as the
// attempt that left its files behind.
export function siblingName(target, label) {
  return `${target}.${label}-${crypto.randomBytes(8).toString('hex')}`;
}

export class StagingFile {
  constructor(target) {
    this.target = target;
    this.temporary = siblingName(target, 'partial');
    const { O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW } = fs.constants;
    this.fd = fs.openSync(this.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0o600);
    this.position = HEADER_BYTES;
    this.crc = 0;
  }

  append(bytes) {
    let offset = 0;
    while (offset < bytes.length) {
      offset += fs.writeSync(this.fd, bytes, offset, bytes.length - offset, this.position + offset);
    }
    this.position += bytes.length;
    this.crc = zlib.crc32(bytes, this.crc);
  }

  // Writes the header with the counts and renames the file onto the target.
  complete({ requestId, hash, entityCount, layerCount, definitionCount }) {
    const header = Buffer.alloc(HEADER_BYTES);
    header.write('KVDWG01\0', 0, 'latin1');
    header.writeUInt32LE(STAGING_VERSION, 8);
    header.writeUInt32LE(HEADER_BYTES, 12);
    header.writeBigUInt64LE(requestId, 16);
    header.writeBigUInt64LE(hash, 24);
    header.writeBigUInt64LE(BigInt(entityCount), 32);
    header.writeUInt32LE(layerCount, 40);
    header.writeUInt32LE(definitionCount, 44);
    header.writeUInt32LE(this.crc >>> 0, 48);
    fs.writeSync(this.fd, header, 0, HEADER_BYTES, 0);
    fs.closeSync(this.fd);
    this.fd = -1;
    fs.renameSync(this.temporary, this.target);
  }

  // Removes the unfinished file.
  abandon() {
    if (this.fd >= 0) fs.closeSync(this.fd);
    this.fd = -1;
    fs.rmSync(this.temporary, { force: true });
  }
}
