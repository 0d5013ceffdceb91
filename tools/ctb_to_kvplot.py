#!/usr/bin/env python3
"""Converts a colour-dependent plot-style file (CTB) into Kalvenor's native plot table.

Usage: ctb_to_kvplot.py <in.ctb> <out.kvplot>

Reads the CTB the way the program's own reader does (the same keys, fallbacks and caps) and
also takes files that reader refuses for their header alone: a header line ending in a lone LF,
and a declared body size that does not match the compressed body, which is inflated here as far
as it goes. Writes the 5,626-byte "KVPLOT1" table of entries 1 to 255. The output is created
new (never over an existing file or through a link), owner-only, and removed again when the
conversion fails. Exit codes: 0 written; 1 the CTB was refused or the output could not be
written; 2 bad arguments or Python older than 3.9.
"""

import sys

if sys.version_info < (3, 9):
    sys.exit(2)

import math
import os
import re
import stat
import struct
import zlib

MAX_FILE_BYTES = 128 << 20
MAX_BODY_BYTES = 64 << 20
MAX_LINEWEIGHT_INDEX = 1023
INITIAL_LINEWEIGHTS = 64
HEADER_START = b"PIAFILEVERSION_2.0,CTBVER1,compress"
HEADER_END = b"pmzlibcodec"
# After the header: a word the reader skips, the declared body size and the compressed size.
HEADER_WORDS = 12
RECORD_COUNT = 255
CTB_SPACE = b" \t\n\v\f\r"
OBJECT_COLOR_MARKS = (-1, -1006632961)
INT64_MIN = -(1 << 63)
INT64_MAX = (1 << 63) - 1

DEFAULT_ENTRY = {
    "use_object_color": True,
    "rgb": 0,
    "lineweight": 0.0,
    "screening": 100,
    "grayscale": False,
    "dithering": True,
    "linetype": 31,
    "end_style": 4,
    "join_style": 5,
    "fill_style": 73,
}

# What C's strtod reads at the start of a text: hexadecimal and decimal numbers, infinities and
# NaN, after white space and a sign.
REAL_PREFIX = re.compile(
    rb"[ \t\n\v\f\r]*([+-]?)(?:"
    rb"(0[xX](?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)(?:[pP][+-]?[0-9]+)?)"
    rb"|((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"
    rb"|((?i:inf(?:inity)?))"
    rb"|((?i:nan)(?:\([0-9A-Za-z_]*\))?))")
HEX_PARTS = re.compile(rb"0[xX]([0-9a-fA-F]*)\.?([0-9a-fA-F]*)(?:[pP]([+-]?[0-9]+))?")


class Refused(Exception):
    """The CTB cannot be converted."""


def trim(text):
    return text.strip(CTB_SPACE)


def value_text(line):
    """The value of a key=value line: trimmed, one leading quote dropped, cut before " ("."""
    equals = line.find(b"=")
    if equals < 0:
        return b""
    value = trim(line[equals + 1:])
    if value.startswith(b'"'):
        value = value[1:]
    remark = value.find(b" (")
    if remark >= 0:
        value = value[:remark]
    return trim(value)


def integer_or(text, fallback):
    """The decimal integer at the start (white space and a sign first), within 64 bits."""
    at = 0
    while at < len(text) and text[at:at + 1] in (b" ", b"\t", b"\n", b"\v", b"\f", b"\r"):
        at += 1
    negative = False
    if at < len(text) and text[at:at + 1] in (b"+", b"-"):
        negative = text[at:at + 1] == b"-"
        at += 1
    end = at
    while end < len(text) and 0x30 <= text[end] <= 0x39:
        end += 1
    if end == at:
        return fallback
    digits = text[at:end].lstrip(b"0")
    # More than twenty digits cannot fit in 64 bits; int() is never asked to read a huge run.
    if len(digits) > 20:
        return fallback
    magnitude = int(digits or b"0")
    if magnitude >= 1 << 64:
        return fallback
    value = -magnitude if negative else magnitude
    if value < INT64_MIN or value > INT64_MAX:
        return fallback
    return value


def hex_real(text):
    whole, fraction, exponent = HEX_PARTS.fullmatch(text).groups()
    digits = (whole + fraction) or b"0"
    scale = int(exponent or b"0") - 4 * len(fraction)
    try:
        return math.ldexp(float(int(digits, 16)), scale)
    except OverflowError:
        return math.inf


def real_or(text, fallback):
    """The real number at the start of the text as strtod reads it, or the fallback."""
    match = REAL_PREFIX.match(text)
    if not match:
        return fallback
    sign, hexadecimal, decimal, infinity, _nan = match.groups()
    if hexadecimal:
        value = hex_real(hexadecimal)
    elif decimal:
        value = float(decimal)
    elif infinity:
        value = math.inf
    else:
        value = math.nan
    return -value if sign == b"-" else value


def wrap32(value):
    """An integer as a signed 32-bit value, wrapping."""
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


class BodyReader:
    """The walk over the body's lines, as the program's reader walks them."""

    def __init__(self):
        self.entries = [dict(DEFAULT_ENTRY) for _ in range(256)]
        self.lineweights = [0.0] * INITIAL_LINEWEIGHTS
        self.in_lineweights = False
        self.in_plot_styles = False
        self.open_entry = -1
        self.building = dict(DEFAULT_ENTRY)
        self.lineweight_index = 0

    def read_line(self, raw):
        line = trim(raw)
        if line == b"custom_lineweight_table{":
            self.in_lineweights = True
        elif line == b"plot_style{":
            self.in_plot_styles = True
        elif line == b"}":
            if self.open_entry >= 0:
                self.close_entry()
            elif self.in_lineweights:
                self.in_lineweights = False
            elif self.in_plot_styles:
                self.in_plot_styles = False
        elif self.in_lineweights and b"=" in line:
            self.read_lineweight(line)
        elif self.open_entry >= 0:
            self.read_key(line)
        elif self.in_plot_styles and line.endswith(b"{"):
            entry = wrap32(integer_or(trim(line[:-1]), -1))
            if 0 <= entry <= 254:
                self.open_entry = entry
                self.building = dict(DEFAULT_ENTRY)
                self.lineweight_index = 0

    def read_lineweight(self, line):
        equals = line.find(b"=")
        index = wrap32(integer_or(trim(line[:equals]), -1))
        if index < 0 or index > MAX_LINEWEIGHT_INDEX:
            return
        value = real_or(value_text(line), 0.0)
        # An infinite or undefined pen would reach the plot output unchecked.
        if not math.isfinite(value):
            value = 0.0
        if index >= len(self.lineweights):
            self.lineweights.extend([0.0] * (index + 1 - len(self.lineweights)))
        self.lineweights[index] = value

    def read_key(self, line):
        value = value_text(line)
        entry = self.building
        if line.startswith(b"color="):
            v = integer_or(value, -1)
            if v in OBJECT_COLOR_MARKS:
                entry["use_object_color"] = True
            else:
                entry["use_object_color"] = False
                entry["rgb"] = v & 0xFFFFFF
        elif line.startswith(b"mode_color="):
            entry["rgb"] = integer_or(value, 0) & 0xFFFFFF
            entry["use_object_color"] = False
        elif line.startswith(b"color_policy="):
            v = integer_or(value, 0)
            entry["dithering"] = (v & 1) != 0
            entry["grayscale"] = (v & 2) != 0
        elif line.startswith(b"screen="):
            entry["screening"] = wrap32(integer_or(value, 100))
        elif line.startswith(b"lineweight="):
            self.lineweight_index = integer_or(value, 0)
        elif line.startswith(b"linetype="):
            entry["linetype"] = wrap32(integer_or(value, 31))
        elif line.startswith(b"end_style="):
            entry["end_style"] = wrap32(integer_or(value, 4))
        elif line.startswith(b"join_style="):
            entry["join_style"] = wrap32(integer_or(value, 5))
        elif line.startswith(b"fill_style="):
            entry["fill_style"] = wrap32(integer_or(value, 73))

    def close_entry(self):
        if 0 <= self.lineweight_index < len(self.lineweights):
            self.building["lineweight"] = self.lineweights[self.lineweight_index]
        self.entries[self.open_entry + 1] = self.building
        self.open_entry = -1
        self.building = dict(DEFAULT_ENTRY)
        self.lineweight_index = 0


def read_bounded(path):
    """The whole regular file, refused past MAX_FILE_BYTES."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    except OSError as error:
        raise Refused("cannot open CTB") from error
    with os.fdopen(fd, "rb") as stream:
        if not stat.S_ISREG(os.fstat(stream.fileno()).st_mode):
            raise Refused("not a regular file")
        data = stream.read(MAX_FILE_BYTES + 1)
    if len(data) > MAX_FILE_BYTES:
        raise Refused("CTB is too large")
    return data


def body_of(data):
    """The inflated body text without its closing NUL."""
    if not data.startswith(HEADER_START):
        raise Refused("unsupported CTB header")
    at = len(HEADER_START)
    if data[at:at + 2] == b"\r\n":
        at += 2
    elif data[at:at + 1] == b"\n":
        at += 1
    else:
        raise Refused("unsupported CTB header")
    if data[at:at + len(HEADER_END)] != HEADER_END:
        raise Refused("unsupported CTB header")
    start = at + len(HEADER_END) + HEADER_WORDS
    if len(data) < start + 2:
        raise Refused("CTB is too small")
    inflater = zlib.decompressobj()
    try:
        body = inflater.decompress(data[start:], MAX_BODY_BYTES + 1)
    except zlib.error as error:
        raise Refused("zlib CTB decompression failed") from error
    if len(body) > MAX_BODY_BYTES:
        raise Refused("CTB body is too large")
    if not inflater.eof:
        raise Refused("zlib CTB decompression failed")
    if body.endswith(b"\0"):
        body = body[:-1]
    return body


def read_ctb(path):
    reader = BodyReader()
    body = body_of(read_bounded(path))
    # Line by line without a list of them all: a body of line breaks alone would make one
    # object per byte.
    start = 0
    while start < len(body):
        end = body.find(b"\n", start)
        if end < 0:
            reader.read_line(body[start:])
            break
        reader.read_line(body[start:end])
        start = end + 1
    return reader.entries


def float32(value):
    """The lineweight as a 32-bit float, rounding as a C cast does (too large is infinite)."""
    try:
        return struct.pack("<f", value)
    except OverflowError:
        return struct.pack("<f", math.copysign(math.inf, value))


def int16(value):
    return struct.pack("<H", value & 0xFFFF)


def plot_table(entries):
    out = bytearray(b"KVPLOT1\0")
    out += struct.pack("<II", 1, RECORD_COUNT)
    for aci in range(1, RECORD_COUNT + 1):
        e = entries[aci]
        out += bytes([1 if e["use_object_color"] else 0, aci, 1 if e["grayscale"] else 0,
                      1 if e["dithering"] else 0])
        out += struct.pack("<I", e["rgb"] & 0xFFFFFFFF)
        out += float32(e["lineweight"])
        for key in ("screening", "linetype", "end_style", "join_style", "fill_style"):
            out += int16(e[key])
    return bytes(out)


def write_new(path, data):
    """Creates the output (never an existing file or a link), owner-only; removed on failure."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | getattr(os, "O_CLOEXEC", 0)
    fd = os.open(path, flags, 0o600)
    try:
        with os.fdopen(fd, "wb") as stream:
            stream.write(data)
            stream.flush()
            os.fsync(stream.fileno())
    except BaseException:
        try:
            os.unlink(path)
        except OSError:
            pass
        raise


def main(argv):
    if len(argv) != 3 or not argv[1] or not argv[2]:
        sys.stderr.write("usage: ctb_to_kvplot.py <in.ctb> <out.kvplot>\n")
        return 2
    try:
        table = plot_table(read_ctb(argv[1]))
    except Refused as reason:
        sys.stderr.write("ctb_to_kvplot: %s\n" % reason)
        return 1
    except MemoryError:
        sys.stderr.write("ctb_to_kvplot: out of memory\n")
        return 1
    try:
        write_new(argv[2], table)
    except OSError as error:
        sys.stderr.write("ctb_to_kvplot: cannot write output: %s\n" % error.strerror)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
