// Splits a 3DM file into files that hold the same tables and each a run of the objects, so that
// threads, each with its own instance of the library, parse a share of a model each. The
// library's parse of a model takes longer than its size alone explains, and a thread cannot
// share another's model, so each part parses in well under its share of the whole's time.
//
// The file is a 32-byte header and a list of chunks: a 32-bit type code, then a length (32 bits
// before archive version 50, 64 bits from it) and that many bytes; a short chunk's "length" is
// its value and no bytes follow. The object table is one chunk holding one record chunk per
// object and an end-of-table chunk; the end-of-file chunk holds the file's length. A record is
// copied whole, so its checksum stays valid; only the table's length and the file's are new.
'use strict';

const kHeader = '3D Geometry File Format ';
const kHeaderBytes = 32;
const kShortChunk = 0x80000000;
const kObjectTable = 0x10000013;
const kObjectRecord = 0x20008070;
const kEndOfTable = 0xffffffff;
const kEndOfFile = 0x00007fff;
// An object costs the library about as much as this many bytes of it beside its bytes, in the
// parse and in the wrappers the conversion asks for.
const kRecordWeightBytes = 576;

// Where the object table and its records lie, or null when the file is not laid out as above:
// then it is read whole.
function planObjectTableSplit(bytes) {
  if (bytes.length < kHeaderBytes || bytes.toString('latin1', 0, kHeader.length) !== kHeader) return null;
  const version = bytes.toString('latin1', kHeader.length, kHeaderBytes).trim();
  if (!/^[0-9]{1,3}$/.test(version)) return null;
  // Versions 2 to 5 are written as one digit; tables first came with version 2.
  const archive = Number(version) < 10 ? Number(version) * 10 : Number(version);
  if (archive < 20) return null;
  const lengthBytes = archive >= 50 ? 8 : 4;
  const readLength = (at) => {
    if (lengthBytes === 4) return bytes.readUInt32LE(at);
    const value = bytes.readBigUInt64LE(at);
    return value <= BigInt(bytes.length) ? Number(value) : Infinity;
  };
  let table = null;
  let fileLengthAt = -1;
  for (let at = kHeaderBytes; at < bytes.length;) {
    if (fileLengthAt >= 0 || at + 4 + lengthBytes > bytes.length) return null;
    const type = bytes.readUInt32LE(at);
    const data = at + 4 + lengthBytes;
    if ((type & kShortChunk) !== 0) {
      at = data;
      continue;
    }
    const end = data + readLength(at + 4);
    if (end > bytes.length) return null;
    if (type === kObjectTable) {
      if (table) return null;
      table = planRecords(bytes, lengthBytes, readLength, at, data, end);
      if (!table) return null;
    } else if (type === kEndOfFile) {
      if (end !== bytes.length || end - data !== lengthBytes || readLength(data) !== bytes.length) return null;
      fileLengthAt = data;
    }
    at = end;
  }
  if (!table || fileLengthAt < 0) return null;
  return { lengthBytes, fileLengthAt, ...table };
}

function planRecords(bytes, lengthBytes, readLength, tableAt, data, end) {
  const records = [];
  for (let at = data; at < end;) {
    if (at + 4 + lengthBytes > end) return null;
    const type = bytes.readUInt32LE(at);
    if (type === kEndOfTable) {
      if (at + 4 + lengthBytes !== end) return null;
      return records.length >= 2 ? { tableAt, tableEnd: end, records, endOfTable: at } : null;
    }
    if (type !== kObjectRecord) return null;
    const next = at + 4 + lengthBytes + readLength(at + 4);
    if (next > end) return null;
    records.push(at);
    at = next;
  }
  return null;
}

// Where each record starts, and the end of the last one.
function recordStart(plan, index) {
  return index < plan.records.length ? plan.records[index] : plan.endOfTable;
}

// The first record of every part after the first, so that the parts' objects weigh about as
// the weights say; every part gets one record at least.
function partStarts(plan, weights) {
  const { records } = plan;
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  const recordsWeight = (plan.endOfTable - records[0]) + kRecordWeightBytes * records.length;
  const starts = [];
  let wanted = 0;
  let taken = 0;
  let next = 0;
  for (let part = 0; part + 1 < weights.length; part++) {
    wanted += (weights[part] / total) * recordsWeight;
    const partsLeft = weights.length - part - 1;
    const first = next;
    while (next < records.length - partsLeft && (next === first || taken < wanted)) {
      taken += recordStart(plan, next + 1) - records[next] + kRecordWeightBytes;
      next++;
    }
    starts.push(next);
  }
  return starts;
}

function writeLength(bytes, lengthBytes, at, value) {
  if (lengthBytes === 8) bytes.writeBigUInt64LE(BigInt(value), at);
  else bytes.writeUInt32LE(value, at);
}

// Writes a part's object table length, for recordBytes of records, and its file length, at
// fileLengthAt where its end-of-file chunk keeps it; returns the part's size.
function writePartLengths(part, plan, recordBytes, fileLengthAt) {
  const { lengthBytes, tableAt, tableEnd, endOfTable } = plan;
  const size = fileLengthAt + lengthBytes;
  writeLength(part, lengthBytes, fileLengthAt, size);
  writeLength(part, lengthBytes, tableAt + 4, recordBytes + (tableEnd - endOfTable));
  return size;
}

// The file with records [first, end) only, in a buffer of its own (so that it can be handed to
// another thread).
function copyRecords(bytes, plan, first, end) {
  const { lengthBytes, records, endOfTable, fileLengthAt } = plan;
  const tablesBefore = records[0];
  const recordBytes = recordStart(plan, end) - records[first];
  const part = Buffer.allocUnsafeSlow(tablesBefore + recordBytes + (fileLengthAt - endOfTable) + lengthBytes);
  let at = bytes.copy(part, 0, 0, tablesBefore);
  at += bytes.copy(part, at, records[first], recordStart(plan, end));
  at += bytes.copy(part, at, endOfTable, fileLengthAt);
  writePartLengths(part, plan, recordBytes, at);
  return part;
}

// Cuts bytes down, in place, to the file with the records before `end` only.
function keepEarlierRecords(bytes, plan, end) {
  const { records, endOfTable, fileLengthAt } = plan;
  const cut = records[end];
  const partFileLengthAt = cut + bytes.copy(bytes, cut, endOfTable, fileLengthAt);
  return bytes.subarray(0, writePartLengths(bytes, plan, cut - records[0], partFileLengthAt));
}

// Splits the file in bytes into parts whose objects weigh about as the weights say (fewer
// parts when it has fewer objects than weights), or gives null when it cannot be split. The
// first part is bytes itself, cut down; the others are new.
function splitObjectTable(bytes, weights) {
  const plan = planObjectTableSplit(bytes);
  if (!plan || weights.length < 2) return null;
  const starts = partStarts(plan, weights.slice(0, plan.records.length));
  const later = starts.map((first, k) => copyRecords(bytes, plan, first, starts[k + 1] ?? plan.records.length));
  return [keepEarlierRecords(bytes, plan, starts[0]), ...later];
}

module.exports = { planObjectTableSplit, splitObjectTable };
