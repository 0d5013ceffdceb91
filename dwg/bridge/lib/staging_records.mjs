// The records of a "KVDWG01" staging file, version 30: the drawing's units code and point display,
// layers, block definitions, the DIMSTYLE table and entities, each encoded into bytes after the
// checks the program's reader makes, so a record that would fail the read is refused here
// (OmitError) and never written. Lengths stay in the drawing's units: the program scales them.
// Colours are
// staged as their index or true colour, splines and hatch spline edges of fit points as their fit
// points, attributes under their own tags, and leaders as the file holds them: the program
// interprets them as it does for DXF.

export const STAGING_VERSION = 31;
const MAX_COORDINATE = 1e15;
const MAX_STRING_BYTES = 1048576;
const MAX_POINTS = 5000000;

// An object that cannot be staged; the reason goes into the coverage file.
export class OmitError extends Error {}

function omit(reason) {
  throw new OmitError(reason);
}

function viewOf(buffer) {
  return new DataView(buffer.buffer, buffer.byteOffset, buffer.length);
}

// A growable little-endian byte buffer.
export class ByteSink {
  constructor(capacity = 256) {
    this.buffer = Buffer.allocUnsafe(capacity);
    // For 64-bit words: writeBigUInt64LE takes a slow road through BigInt arithmetic.
    this.dataView = viewOf(this.buffer);
    this.length = 0;
  }
  reserve(count) {
    if (this.length + count <= this.buffer.length) return;
    const next = Buffer.allocUnsafe(Math.max(this.buffer.length * 2, this.length + count));
    this.buffer.copy(next, 0, 0, this.length);
    this.buffer = next;
    this.dataView = viewOf(next);
  }
  u8(v) {
    this.reserve(1);
    this.buffer.writeUInt8(v, this.length);
    this.length += 1;
  }
  u16(v) {
    this.reserve(2);
    this.buffer.writeUInt16LE(v, this.length);
    this.length += 2;
  }
  i16(v) {
    this.reserve(2);
    this.buffer.writeInt16LE(v, this.length);
    this.length += 2;
  }
  u32(v) {
    this.reserve(4);
    this.buffer.writeUInt32LE(v >>> 0, this.length);
    this.length += 4;
  }
  i32(v) {
    this.reserve(4);
    this.buffer.writeInt32LE(v, this.length);
    this.length += 4;
  }
  u64(v) {
    this.reserve(8);
    // Taken modulo 2^64, as BigInt.asUintN(64, v) would.
    this.dataView.setBigUint64(this.length, BigInt(v), true);
    this.length += 8;
  }
  f64(v) {
    this.reserve(8);
    this.buffer.writeDoubleLE(v, this.length);
    this.length += 8;
  }
  // A checked double: finite and at most 1e15 in magnitude.
  real(v, what = 'coordinate') {
    if (typeof v !== 'number' || !Number.isFinite(v) || Math.abs(v) > MAX_COORDINATE) omit(`${what} out of range`);
    this.f64(v);
  }
  point(p, what = 'point') {
    this.real(p[0], what);
    this.real(p[1], what);
  }
  // UTF-8 text after its byte count, encoded in place: no UTF-16 unit takes more than three
  // bytes, and none fewer than one, so a text of more units than the limit is too long.
  str(text, limit = MAX_STRING_BYTES) {
    const value = text ?? '';
    if (value.length > limit) omit('text too long');
    this.reserve(4 + 3 * value.length);
    const count = this.buffer.write(value, this.length + 4, 'utf8');
    if (count > limit) omit('text too long');
    this.buffer.writeUInt32LE(count, this.length);
    this.length += 4 + count;
  }
  bytes(bytes) {
    this.reserve(bytes.length);
    bytes.copy ? bytes.copy(this.buffer, this.length) : this.buffer.set(bytes, this.length);
    this.length += bytes.length;
  }
  view() {
    return this.buffer.subarray(0, this.length);
  }
}

// The drawing's own values ahead of its tables: the linetype scales, the units code and how
// points are drawn.
export function encodeDrawingValues(out, values) {
  out.real(values.linetypeScale);
  out.real(values.entityLinetypeScale);
  out.u16(values.insertionUnits);
  out.i32(values.pointMode);
  out.real(values.pointSize);
}

export function encodeLayer(out, layer) {
  out.str(layer.name);
  out.u32(layer.rgb);
  out.u8((layer.on ? 1 : 0) | (layer.frozen ? 2 : 0) | (layer.locked ? 4 : 0) | (layer.plot ? 8 : 0));
  out.str(layer.linetype ?? '');
  out.i16(layer.aci);
  out.u8(layer.trueColor ? 1 : 0);
  out.i16(layer.lineweight);
  out.u8(layer.transparency ?? 0);
  out.str(layer.plotStyleHandle ?? '', 1024);
}

export function encodeBlock(out, block) {
  out.str(block.name);
  out.point(block.base);
  out.str(block.handle);
  out.u8((block.isReference ? 1 : 0) | (block.isOverlay ? 2 : 0));
  out.str(block.referencePath ?? '');
  out.i32(-1);
  out.real(block.baseElevation ?? 0);
}

export function encodeDimStyles(out, styles) {
  out.u32(styles.length);
  for (const style of styles) {
    out.str(style.name);
    out.str(style.handle);
    out.str(style.textStyleName ?? '');
    out.str(style.textStyleFont ?? '');
    out.u32(style.pairs.length);
    for (const [key, value] of style.pairs) {
      out.str(key);
      out.str(value);
    }
  }
}

// The spline rules of the program's native curves.
function checkSpline(spline) {
  const n = spline.control.length;
  const { degree, knots, weights } = spline;
  if (!(degree >= 1 && degree <= 256) || n < degree + 1 || n > 200000) omit('invalid spline degree or count');
  if (knots.length !== n + degree + 1 || weights.length !== n) omit('invalid spline knots');
  for (const [x, y] of spline.control) {
    if (!Number.isFinite(x) || !Number.isFinite(y) || Math.abs(x) > 1e12 || Math.abs(y) > 1e12) omit('spline control point out of range');
  }
  for (const w of weights) if (!Number.isFinite(w) || !(w > 0) || w > 1e12) omit('invalid spline weight');
  for (let i = 0; i < knots.length; i++) {
    if (!Number.isFinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) omit('invalid spline knots');
  }
  if (!(knots[n] > knots[degree])) omit('invalid spline knots');
}

function encodePoints(out, points) {
  if (points.length > MAX_POINTS) omit('too many points');
  out.u32(points.length);
  for (const p of points) out.point(p);
}

// Tangents: bit 1 the start tangent follows, bit 2 the end tangent.
function encodeFitPoints(out, fit) {
  encodePoints(out, fit.points);
  out.u8((fit.start ? 1 : 0) | (fit.end ? 2 : 0));
  if (fit.start) out.point(fit.start, 'tangent');
  if (fit.end) out.point(fit.end, 'tangent');
}

// Hatch loops of pieces: 0 a run of points, 1 a spline edge's control net, 2 its fit points.
function encodeHatchLoops(out, loops) {
  out.u32(loops.length);
  let total = 0;
  for (const pieces of loops) {
    out.u32(pieces.length);
    for (const piece of pieces) {
      if (piece.points) {
        total += piece.points.length;
        if (total > MAX_POINTS) omit('too many points');
        out.u8(0);
        encodePoints(out, piece.points);
      } else if (piece.net) {
        const { degree, control, weights, knots } = piece.net;
        total += control.length;
        if (total > MAX_POINTS || knots.length > MAX_POINTS) omit('too many points');
        out.u8(1);
        out.i32(degree);
        encodePoints(out, control);
        out.u8(weights ? 1 : 0);
        if (weights) for (const w of weights) out.real(w, 'spline weight');
        out.u32(knots.length);
        for (const k of knots) out.real(k, 'spline knot');
      } else {
        total += piece.fit.points.length;
        if (total > MAX_POINTS) omit('too many points');
        out.u8(2);
        encodeFitPoints(out, piece.fit);
      }
    }
  }
}

// The text record an ATTRIB draws, after a flag; none when it cannot be staged.
function encodeAttributeText(out, text) {
  if (!text) {
    out.u8(0);
    return;
  }
  const record = new ByteSink();
  try {
    encodeEntity(record, text);
  } catch (error) {
    if (!(error instanceof OmitError)) throw error;
    out.u8(0);
    return;
  }
  out.u8(1);
  out.bytes(record.view());
}

function encodeLoops(out, loops, minimum) {
  out.u32(loops.length);
  let total = 0;
  for (const loop of loops) {
    if (loop.length < minimum) omit('loop with too few points');
    total += loop.length;
    if (total > MAX_POINTS) omit('too many points');
    encodePoints(out, loop);
  }
}

const BODIES = {
  1(out, e) {
    out.point(e.start);
    out.point(e.end);
  },
  2(out, e) {
    out.point(e.position);
  },
  3(out, e) {
    out.point(e.center);
    if (!(e.radius > 0)) omit('radius not positive');
    out.real(e.radius);
  },
  4(out, e) {
    out.point(e.center);
    if (!(e.radius > 0)) omit('radius not positive');
    out.real(e.radius);
    out.real(e.startAngle);
    out.real(e.endAngle);
  },
  5(out, e) {
    const vertices = e.vertices ?? [];
    if (vertices.length > MAX_POINTS) omit('too many points');
    out.u32(vertices.length);
    vertices.forEach((p, i) => {
      out.point(p);
      out.real(e.bulges?.[i] ?? 0, 'bulge');
    });
    if (e.fit) {
      out.u8(2);
      encodeFitPoints(out, e.fit);
    } else if (e.spline) {
      checkSpline(e.spline);
      out.u8(1);
      out.i32(e.spline.degree);
      out.i32(e.spline.flags);
      out.u32(e.spline.control.length);
      out.u32(e.spline.knots.length);
      for (const p of e.spline.control) {
        out.f64(p[0]);
        out.f64(p[1]);
      }
      for (const w of e.spline.weights) out.f64(w);
      for (const k of e.spline.knots) out.f64(k);
    } else {
      if (vertices.length === 0) omit('polyline without vertices');
      out.u8(0);
    }
  },
  6: encodeText,
  7: encodeText,
  8(out, e) {
    out.point(e.insert);
    out.real(e.xScale, 'scale');
    out.real(e.yScale, 'scale');
    out.real(e.rotation, 'rotation');
    out.i32(e.definition);
    out.point(e.xAxis);
    out.point(e.yAxis);
    if (!(e.columns >= 1 && e.columns <= 100000 && e.rows >= 1 && e.rows <= 100000)) omit('invalid array size');
    out.i32(e.columns);
    out.i32(e.rows);
    out.real(e.columnSpacing);
    out.real(e.rowSpacing);
    // The clipping boundary in the block's coordinates, as read: the reader judges it.
    out.u8(e.clip?.enabled ? 1 : 0);
    const clip = e.clip?.polygon ?? [];
    out.u32(clip.length);
    for (const p of clip) {
      out.f64(p[0]);
      out.f64(p[1]);
    }
    const attributes = e.attributes ?? [];
    if (attributes.length > 65536) omit('too many attributes');
    out.u32(attributes.length);
    for (const a of attributes) {
      out.str(a.tag);
      out.str(a.value);
      // Bit 1: a placement of its own follows; bit 2: the value is marked invisible.
      const hidden = a.invisible ? 2 : 0;
      if (a.placement && a.placement.height > 0) {
        out.u8(1 | hidden);
        out.point(a.placement.position);
        out.real(a.placement.height);
        out.real(a.placement.rotation);
        out.real(a.placement.widthFactor ?? 1, 'width factor');
      } else {
        out.u8(hidden);
      }
      encodeAttributeText(out, a.text);
    }
    out.i32(-1);
  },
  9(out, e) {
    encodeLoops(out, e.paths, 0);
  },
  10(out, e) {
    out.point(e.origin);
    out.point(e.xAxis);
    out.point(e.yAxis);
    out.str(e.patternName);
    out.u8(e.solid ? 1 : 0);
    if (!(e.patternScale > 0)) omit('hatch pattern scale not positive');
    out.real(e.patternScale, 'pattern scale');
    out.real(e.patternAngle, 'pattern angle');
    if (e.loops.length === 0) omit('hatch without boundary');
    encodeHatchLoops(out, e.loops);
    if (!e.solid && e.patternLines.length === 0) omit('pattern hatch without pattern lines');
    out.u32(e.patternLines.length);
    for (const line of e.patternLines) {
      out.real(line.angle, 'pattern angle');
      out.point(line.base);
      out.point(line.offset);
      if (line.dashes.length > MAX_POINTS) omit('too many dashes');
      out.u32(line.dashes.length);
      for (const dash of line.dashes) out.real(dash, 'dash length');
    }
  },
  11(out, e) {
    out.point(e.center);
    out.real(e.width, 'viewport size');
    out.real(e.height, 'viewport size');
    out.point(e.viewCenter);
    out.point(e.viewTarget);
    out.real(e.viewHeight, 'view height');
    out.real(e.twist, 'view twist');
    out.u8(1); // on
    out.i32(0); // viewport id: DWG keeps none
    out.i32(1); // status: visibility comes from the status flags
    out.real(e.lensLength, 'lens length');
    out.real(e.frontClip, 'clip distance');
    out.real(e.backClip, 'clip distance');
    out.real(e.snapAngle, 'snap angle');
    out.point(e.snapBase);
    out.point(e.snapSpacing);
    out.point(e.gridSpacing);
    out.i32(e.statusFlags);
    out.u8(e.renderMode >= 0 && e.renderMode <= 6 ? e.renderMode : 0);
    out.u8(0);
    out.u16(0);
    out.u32(0); // frozen layers
    out.str(e.styleSheet ?? '');
  },
  12(out, e) {
    out.point(e.points[0]);
    out.point(e.points[1]);
    out.point(e.points[2]);
    out.u8(e.kind);
    out.real(e.rotation, 'rotation');
    const style = Buffer.byteLength(e.styleName, 'utf8');
    if (style < 1 || style > 255) omit('invalid dimension style name');
    out.str(e.styleName);
    out.str(e.override ?? '', 16384);
    // The style variables stay unset: the dimension style table carries them.
    out.i32(-1);
    out.f64(1);
    out.f64(0);
    out.f64(0);
    out.str('');
    out.str('');
    for (let i = 0; i < 4; i++) out.f64(0);
    out.f64(1);
    for (let i = 0; i < 3; i++) out.i32(-1);
    out.i32(0);
    out.str('');
    out.str('');
    out.str('');
    // The entity's own text angle, when it sets one.
    out.u8(e.textRotation ? 1 : 0);
    out.real(e.textRotation ?? 0, 'text rotation');
    out.f64(1);
    for (let i = 0; i < 9; i++) out.i32(-1);
  },
  13(out, e) {
    if (e.corners.length !== 3 && e.corners.length !== 4) omit('invalid corner count');
    encodePoints(out, e.corners);
  },
  14(out, e) {
    out.u8(e.frameShown ? 1 : 0);
    if (e.corners.length < 3) omit('wipeout boundary with too few points');
    encodePoints(out, e.corners);
  },
  15(out, e) {
    out.point(e.first);
    out.point(e.second);
    encodeLoops(out, e.loops ?? [], 3);
  },
  16(out, e) {
    out.u8((e.spline ? 1 : 0) | (e.arrowhead ? 2 : 0) | (e.hook ? 4 : 0) | (e.hookAlong ? 8 : 0));
    if (e.vertices.length < 2) omit('LEADER with fewer than two vertices');
    encodePoints(out, e.vertices);
    out.point(e.direction, 'direction');
    out.str(e.styleName, 255);
  },
  17(out, e) {
    out.real(e.scale, 'scale');
    out.real(e.textHeight, 'text height');
    out.real(e.arrowSize, 'arrow size');
    out.i32(e.leaderType);
    out.u8((e.dogleg ? 1 : 0) | (e.blockContent ? 2 : 0) | (e.text ? 4 : 0) | (e.textFrame ? 8 : 0));
    out.real(e.landingGap, 'landing gap');
    if (e.text) {
      const t = e.text;
      out.str(t.content);
      out.point(t.location);
      out.point(t.direction, 'direction');
      out.real(t.rotation, 'rotation');
      out.real(t.width, 'width');
      out.real(t.spacingFactor, 'line spacing');
      out.i32(t.alignment);
      out.str(t.styleName, 255);
    }
    if (e.leaders.length > MAX_POINTS) omit('too many leaders');
    out.u32(e.leaders.length);
    let total = 0;
    for (const leader of e.leaders) {
      out.point(leader.lastPoint);
      out.point(leader.doglegDirection, 'direction');
      out.real(leader.doglegLength, 'dogleg length');
      out.u8(leader.vertical ? 1 : 0);
      out.u32(leader.lines.length);
      for (const line of leader.lines) {
        total += line.length + 1;
        if (total > MAX_POINTS) omit('too many points');
        encodePoints(out, line);
      }
    }
  },
};

// What the tables open with: LTSCALE, CELTSCALE, and PDMODE and PDSIZE, how points are drawn.
function encodeText(out, e) {
  out.point(e.insert);
  if (!(e.height > 0)) omit('text height not positive');
  out.real(e.height, 'height');
  out.real(e.rotation, 'rotation');
  out.real(e.width ?? 0, 'width');
  out.str(e.content);
  // Bit 1: an attribute definition; bit 2: the values of its inserts start invisible.
  out.u8((e.isAttributeDefinition ? 1 : 0) | (e.valuesHidden ? 2 : 0));
  out.str(e.tag ?? '');
  out.str(e.font ?? '');
}

// One entity: prefix, body and source payload. Throws OmitError when a value breaks a rule.
export function encodeEntity(out, e) {
  const body = BODIES[e.type];
  if (!body) omit('unsupported entity type');
  out.u8(e.type);
  // Bit 8: the drawing keeps the entity but marks it invisible; bit 16: its colour word is a true
  // colour's RGB, not a colour index.
  out.u8((e.colorByLayer ? 1 : 0) | (e.closed ? 2 : 0) | (e.linetypeByLayer ? 4 : 0) | (e.invisible ? 8 : 0) | (e.trueColor ? 16 : 0));
  out.u16(e.linetypeByLayer ? 0 : e.linetypeCode);
  const scale = e.linetypeScale ?? 1;
  if (!(scale > 0)) omit('linetype scale not positive');
  out.real(scale, 'linetype scale');
  out.u32(e.layer);
  out.u32(e.colorWord ?? 7);
  out.i32(e.owner);
  out.str(e.handle);
  out.u64(e.numericHandle);
  body(out, e);
  if (e.source) {
    out.u8(e.source.kind);
    out.u32(e.source.payload.length);
    out.bytes(e.source.payload);
    out.u32(0);
    out.u32(0);
  } else {
    if (e.type === 15) omit('source-backed entity without source');
    out.u8(0);
  }
}
