// Splits a 3DM file into two files that hold the same tables and each a run of the objects, so
// that two threads, each with its own instance of the library, parse half a model each. The
// library's parse of a model takes longer than its size alone explains, and a thread cannot
// share another's model, so two halves parse in well under half the time of the whole.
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

function recordEnd(plan, index) {
  return index + 1 < plan.records.length ? plan.records[index + 1] : plan.endOfTable;
}

// The first record of the second part: the records before it weigh about mainShare of them all.
function splitRecord(plan, mainShare) {
  const { records } = plan;
  const weight = (plan.endOfTable - records[0]) + kRecordWeightBytes * records.length;
  let taken = 0;
  for (let i = 0; i + 1 < records.length; i++) {
    taken += recordEnd(plan, i) - records[i] + kRecordWeightBytes;
    if (taken >= mainShare * weight) return i + 1;
  }
  return records.length - 1;
}

function writeLength(bytes, lengthBytes, at, value) {
  if (lengthBytes === 8) bytes.writeBigUInt64LE(BigInt(value), at);
  else bytes.writeUInt32LE(value, at);
}

// The file with the records from `first` on only, in a buffer of its own (so that it can be
// handed to another thread).
function copyLaterRecords(bytes, plan, first) {
  const { lengthBytes, records, endOfTable, tableEnd, fileLengthAt, tableAt } = plan;
  const tablesBefore = records[0];
  const recordBytes = endOfTable - records[first];
  const size = tablesBefore + recordBytes + (fileLengthAt - endOfTable) + lengthBytes;
  const part = Buffer.allocUnsafeSlow(size);
  let at = bytes.copy(part, 0, 0, tablesBefore);
  at += bytes.copy(part, at, records[first], endOfTable);
  at += bytes.copy(part, at, endOfTable, fileLengthAt);
  writeLength(part, lengthBytes, at, size);
  writeLength(part, lengthBytes, tableAt + 4, recordBytes + (tableEnd - endOfTable));
  return part;
}

// Cuts bytes down, in place, to the file with the records before `end` only.
function keepEarlierRecords(bytes, plan, end) {
  const { lengthBytes, records, endOfTable, tableEnd, fileLengthAt, tableAt } = plan;
  const cut = records[end];
  const recordBytes = cut - records[0];
  let at = cut + bytes.copy(bytes, cut, endOfTable, fileLengthAt);
  writeLength(bytes, lengthBytes, at, at + lengthBytes);
  at += lengthBytes;
  writeLength(bytes, lengthBytes, tableAt + 4, recordBytes + (tableEnd - endOfTable));
  return bytes.subarray(0, at);
}

// Splits the file in bytes into { first, second } with about mainShare of the objects' weight in
// first, or gives null when it cannot be split. first is bytes itself, cut down; second is new.
function splitObjectTable(bytes, mainShare = 0.5) {
  const plan = planObjectTableSplit(bytes);
  if (!plan) return null;
  const cut = splitRecord(plan, mainShare);
  const second = copyLaterRecords(bytes, plan, cut);
  return { first: keepEarlierRecords(bytes, plan, cut), second };
}

module.exports = { planObjectTableSplit, splitObjectTable };
