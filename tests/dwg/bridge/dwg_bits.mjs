// The bit-level encodings of DWG R2000 files: bits most significant first, the 2-bit coded
// numbers, handles, modular numbers and the CRC-16 the format checks its sections with.

// CRC-16 with the reflected polynomial 0xA001, as the format computes it over its sections.
const crcTable = (() => {
  const table = new Uint16Array(256);
  for (let i = 0; i < 256; i++) {
    let c = i;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xa001 : c >>> 1;
    table[i] = c;
  }
  return table;
})();

export function crc16(seed, bytes) {
  let crc = seed;
  for (const b of bytes) crc = (crc >>> 8) ^ crcTable[(crc ^ b) & 0xff];
  return crc & 0xffff;
}

export class BitWriter {
  constructor() {
    this.bytes = [];
    this.bitCount = 0;
  }

  bit(value) {
    const index = this.bitCount >>> 3;
    if (index === this.bytes.length) this.bytes.push(0);
    if (value) this.bytes[index] |= 0x80 >>> (this.bitCount & 7);
    this.bitCount++;
  }
  bits(value, count) {
    for (let i = count - 1; i >= 0; i--) this.bit((value >>> i) & 1);
  }
  rc(value) {
    this.bits(value & 0xff, 8);
  }
  rs(value) {
    this.rc(value & 0xff);
    this.rc((value >>> 8) & 0xff);
  }
  rl(value) {
    for (let i = 0; i < 4; i++) this.rc(Number((BigInt(value) >> BigInt(8 * i)) & 0xffn));
  }
  rd(value) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, value, true);
    for (let i = 0; i < 8; i++) this.rc(view.getUint8(i));
  }
  bs(value) {
    if (value === 0) this.bits(2, 2);
    else if (value === 256) this.bits(3, 2);
    else if (value >= 0 && value < 256) {
      this.bits(1, 2);
      this.rc(value);
    } else {
      this.bits(0, 2);
      this.rs(value & 0xffff);
    }
  }
  bl(value) {
    if (value === 0) this.bits(2, 2);
    else if (value > 0 && value < 256) {
      this.bits(1, 2);
      this.rc(value);
    } else {
      this.bits(0, 2);
      this.rl(value >>> 0);
    }
  }
  bd(value) {
    if (value === 1.0) this.bits(1, 2);
    else if (value === 0 && !Object.is(value, -0)) this.bits(2, 2);
    else {
      this.bits(0, 2);
      this.rd(value);
    }
  }
  bb(value) {
    this.bits(value, 2);
  }
  pt3(p) {
    for (const v of p) this.bd(v);
  }
  rpt2(p) {
    this.rd(p[0]);
    this.rd(p[1]);
  }
  tv(text) {
    const bytes = Buffer.from(text, 'latin1');
    this.bs(bytes.length);
    for (const b of bytes) this.rc(b);
  }
  // A handle reference: code, byte count, then the value's bytes most significant first.
  handle(code, value) {
    let v = BigInt(value);
    const out = [];
    while (v > 0n) {
      out.unshift(Number(v & 0xffn));
      v >>= 8n;
    }
    this.bits(code, 4);
    this.bits(out.length, 4);
    for (const b of out) this.rc(b);
  }
  append(other) {
    for (let i = 0; i < other.bitCount; i++) this.bit((other.bytes[i >>> 3] >>> (7 - (i & 7))) & 1);
  }
  toBuffer() {
    return Buffer.from(this.bytes);
  }
}

// A modular char: seven bits a byte, low first; the last byte carries the sign in 0x40.
export function modularChar(value) {
  const out = [];
  let v = Math.abs(value);
  const negative = value < 0;
  while (v > 0x3f) {
    out.push((v & 0x7f) | 0x80);
    v = Math.floor(v / 128);
  }
  out.push(v | (negative ? 0x40 : 0));
  return out;
}

// A modular short: 15 bits a little-endian word, low first; 0x8000 marks a following word.
export function modularShort(value) {
  const out = [];
  let v = value;
  while (v > 0x7fff) {
    const word = (v & 0x7fff) | 0x8000;
    out.push(word & 0xff, word >>> 8);
    v = Math.floor(v / 32768);
  }
  out.push(v & 0xff, v >>> 8);
  return out;
}
