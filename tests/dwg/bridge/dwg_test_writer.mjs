// A small DWG R2000 (AC1015) writer for the bridge tests that DXF cannot express: the file
// header with three section locators, the header variables, the classes of WIPEOUT and IMAGE, the
// objects (control objects, layers with their DWG flags, the three linetypes, STANDARD, both
// spaces, blocks and model-space entities of the kinds below) and the object map. Every drawing
// DXF can say is written by the bridge program's own writer instead (test_drawings.mjs).
import { BitWriter, crc16, modularChar, modularShort } from './dwg_bits.mjs';

const SENTINELS = {
  fileHeader: [0x95, 0xa0, 0x4e, 0x28, 0x99, 0x82, 0x1a, 0xe5, 0x5e, 0x41, 0xe0, 0x5f, 0x9d, 0x3a, 0x4d, 0x00],
  headerBegin: [0xcf, 0x7b, 0x1f, 0x23, 0xfd, 0xde, 0x38, 0xa9, 0x5f, 0x7c, 0x68, 0xb8, 0x4e, 0x6d, 0x33, 0x5f],
  headerEnd: [0x30, 0x84, 0xe0, 0xdc, 0x02, 0x21, 0xc7, 0x56, 0xa0, 0x83, 0x97, 0x47, 0xb1, 0x92, 0xcc, 0xa0],
  classesBegin: [0x8d, 0xa1, 0xc4, 0xb8, 0xc4, 0xa9, 0xf8, 0xc5, 0xc0, 0xdc, 0xf4, 0x5f, 0xe7, 0xcf, 0xb6, 0x8a],
  classesEnd: [0x72, 0x5e, 0x3b, 0x47, 0x3b, 0x56, 0x07, 0x3a, 0x3f, 0x23, 0x0b, 0xa0, 0x18, 0x30, 0x49, 0x75],
};

const TYPE = {
  TEXT: 1, BLOCK: 4, ENDBLK: 5, BLOCK_CONTROL: 48, BLOCK_HEADER: 49,
  LAYER_CONTROL: 50, LAYER: 51, STYLE_CONTROL: 52, STYLE: 53, LTYPE_CONTROL: 56, LTYPE: 57,
  VIEW_CONTROL: 60, UCS_CONTROL: 62, VPORT_CONTROL: 64, APPID_CONTROL: 66,
  DIMENSION_ANG2LN: 24, SPLINE: 36,
};

// Entities that R2000 keeps as classes: their object type is their class number.
const CLASSES = [
  { number: 500, cppName: 'AcDbWipeout', dxfName: 'WIPEOUT', appName: 'WipeOut|AutoCAD Express Tool|expresstools@autodesk.com' },
  { number: 501, cppName: 'AcDbRasterImage', dxfName: 'IMAGE', appName: 'ISM' },
];
const CLASS_TYPE = Object.fromEntries(CLASSES.map((c) => [c.dxfName, c.number]));

// Handle reference codes.
const SOFT_OWNER = 2;
const HARD_OWNER = 3;
const SOFT_POINTER = 4;
const HARD_POINTER = 5;

// One object being written: its data bits and its handle stream, joined at the end.
class ObjectBits {
  constructor(type, handle) {
    this.data = new BitWriter();
    this.handles = new BitWriter();
    this.type = type;
    this.handle = handle;
  }
  // The object's bytes: type, bit size of the data, own handle and no extended data first.
  encode(writeBody) {
    const head = new BitWriter();
    head.bs(this.type);
    const sizeBit = head.bitCount;
    head.rl(0);
    head.handle(0, this.handle);
    head.bs(0);
    writeBody(head);
    const dataBits = head.bitCount;
    head.append(this.handles);
    const bytes = head.bytes;
    for (let i = 0; i < 4; i++) {
      const value = (dataBits >>> (8 * i)) & 0xff;
      for (let k = 0; k < 8; k++) {
        const bitIndex = sizeBit + 8 * i + k;
        const mask = 0x80 >>> (bitIndex & 7);
        if ((value >>> (7 - k)) & 1) bytes[bitIndex >>> 3] |= mask;
        else bytes[bitIndex >>> 3] &= ~mask;
      }
    }
    const framed = [...modularShort(bytes.length), ...bytes];
    const crc = crc16(0xc0c1, framed);
    return Buffer.from([...framed, crc & 0xff, crc >>> 8]);
  }
}

class DrawingWriter {
  constructor(drawing) {
    this.drawing = drawing;
    this.nextHandle = 1;
    this.objects = [];
  }

  allocate() {
    return this.nextHandle++;
  }

  // Entity common data and handles, R2000 layout: every entity is on layer "0", by layer.
  entityHeader(bits, ownerMode, owner, links) {
    const d = bits.data;
    d.bit(0); // no graphic image
    d.bb(ownerMode);
    d.bl(0); // reactors
    d.bit(links ? 0 : 1);
    d.bs(256);
    d.bd(1.0); // linetype scale
    d.bb(0); // linetype by layer
    d.bb(0); // plot style by layer
    d.bs(0); // visible
    d.rc(29); // lineweight by default
    const h = bits.handles;
    if (ownerMode === 0) h.handle(SOFT_POINTER, owner);
    h.handle(HARD_OWNER, 0); // no extension dictionary
    if (links) {
      h.handle(SOFT_POINTER, links.prev);
      h.handle(SOFT_POINTER, links.next);
    }
    h.handle(HARD_POINTER, this.layers[0].handle);
  }

  // A new entity object of the type with its common data written.
  entityBits(type, entity, ownerMode, owner, links) {
    const bits = new ObjectBits(type, entity.handle);
    this.entityHeader(bits, ownerMode, owner, links);
    return bits;
  }

  tableHeader(bits, name, owner) {
    const d = bits.data;
    d.bl(0); // reactors
    d.tv(name);
    d.bit(0); // 64-flag
    d.bs(0); // xref index + 1
    d.bit(0); // xref dependent
    bits.ownerRefs = () => {
      bits.handles.handle(SOFT_POINTER, owner);
      bits.handles.handle(HARD_OWNER, 0);
      bits.handles.handle(HARD_POINTER, 0); // xref block
    };
  }

  // The object data is written into bits.data first; encode() copies it behind the prefix.
  finish(bits) {
    this.objects.push({ handle: bits.handle, bytes: bits.encode((head) => head.append(bits.data)) });
  }

  write() {
    const drawing = this.drawing;
    const h = {
      blockControl: this.allocate(), layerControl: this.allocate(), styleControl: this.allocate(),
      ltypeControl: this.allocate(), viewControl: this.allocate(), ucsControl: this.allocate(),
      vportControl: this.allocate(), appidControl: this.allocate(),
    };
    this.layers = [{ name: '0', color: 7 }, ...(drawing.layers ?? [])].map((l) => ({
      ...l, handle: this.allocate(),
    }));
    const ltypes = ['ByLayer', 'ByBlock', 'Continuous'].map((name) => ({ name, handle: this.allocate() }));
    const style = this.allocate();
    const spaces = [
      { name: '*Model_Space', mode: 2, entities: drawing.model ?? [], base: [0, 0, 0] },
      { name: '*Paper_Space', mode: 1, entities: [], base: [0, 0, 0] },
      ...(drawing.blocks ?? []).map((b) => ({ ...b, mode: 0, base: b.base ?? [0, 0, 0] })),
    ];
    for (const space of spaces) {
      space.handle = this.allocate();
      space.block = this.allocate();
      space.endblk = this.allocate();
    }
    // Entities get handles after the tables so that every reference is known when writing.
    for (const space of spaces) {
      for (const entity of space.entities) entity.handle = this.allocate();
    }
    this.handles = { ...h, ltypes, style, spaces };

    this.writeControl(TYPE.BLOCK_CONTROL, h.blockControl, spaces.slice(2).map((s) => s.handle), [spaces[0].handle, spaces[1].handle]);
    this.writeControl(TYPE.LAYER_CONTROL, h.layerControl, this.layers.map((l) => l.handle), []);
    this.writeControl(TYPE.STYLE_CONTROL, h.styleControl, [style], []);
    this.writeControl(TYPE.LTYPE_CONTROL, h.ltypeControl, [ltypes[2].handle], [ltypes[0].handle, ltypes[1].handle]);
    for (const [type, handle] of [[TYPE.VIEW_CONTROL, h.viewControl], [TYPE.UCS_CONTROL, h.ucsControl],
      [TYPE.VPORT_CONTROL, h.vportControl], [TYPE.APPID_CONTROL, h.appidControl]]) {
      this.writeControl(type, handle, [], []);
    }
    for (const layer of this.layers) this.writeLayer(layer, h.layerControl, ltypes[2].handle);
    for (const ltype of ltypes) this.writeLtype(ltype, h.ltypeControl);
    this.writeStyle(style, h.styleControl);
    for (const space of spaces) this.writeBlockHeader(space, h.blockControl);
    for (const space of spaces) this.writeSpaceEntities(space);

    this.objects.sort((a, b) => a.handle - b.handle);
    return this.objects;
  }

  writeControl(type, handle, entries, extras) {
    const bits = new ObjectBits(type, handle);
    bits.data.bl(0); // reactors
    bits.data.bl(entries.length);
    bits.handles.handle(SOFT_POINTER, 0);
    bits.handles.handle(HARD_OWNER, 0);
    for (const entry of entries) bits.handles.handle(SOFT_OWNER, entry);
    for (const extra of extras) bits.handles.handle(HARD_OWNER, extra);
    this.finish(bits);
  }

  writeLayer(layer, control, continuous) {
    const bits = new ObjectBits(TYPE.LAYER, layer.handle);
    this.tableHeader(bits, layer.name, control);
    // Frozen 1, off 2, locked 8, plotted 16 unless the layer says not; the default lineweight.
    bits.data.bs((layer.flags ?? 0) | (layer.plot === false ? 0 : 16) | (29 << 5));
    bits.data.bs(layer.color);
    bits.ownerRefs();
    bits.handles.handle(HARD_POINTER, 0); // plot style
    bits.handles.handle(HARD_POINTER, continuous);
    this.finish(bits);
  }

  writeLtype(ltype, control) {
    const bits = new ObjectBits(TYPE.LTYPE, ltype.handle);
    this.tableHeader(bits, ltype.name, control);
    const d = bits.data;
    d.tv(ltype.name === 'Continuous' ? 'Solid line' : '');
    d.bd(0); // pattern length
    d.rc(0x41); // alignment 'A'
    d.rc(0); // dashes
    for (let i = 0; i < 256; i++) d.rc(0); // text area
    bits.ownerRefs();
    this.finish(bits);
  }

  writeStyle(handle, control) {
    const bits = new ObjectBits(TYPE.STYLE, handle);
    this.tableHeader(bits, 'Standard', control);
    const d = bits.data;
    d.bit(0); // vertical
    d.bit(0); // shape file
    d.bd(0); // fixed height
    d.bd(1); // width factor
    d.bd(0); // oblique
    d.rc(0); // generation
    d.bd(2.5); // last height
    d.tv('txt');
    d.tv('');
    bits.ownerRefs();
    this.finish(bits);
  }

  writeBlockHeader(space, control) {
    const bits = new ObjectBits(TYPE.BLOCK_HEADER, space.handle);
    this.tableHeader(bits, space.name, control);
    const d = bits.data;
    d.bit(0); // anonymous
    d.bit(0); // has attributes
    d.bit(0); // is xref
    d.bit(0); // overlaid
    d.bit(0); // loaded
    d.pt3(space.base);
    d.tv(''); // xref path
    d.rc(0); // no inserts listed
    d.tv(''); // description
    d.bl(0); // no preview
    bits.ownerRefs();
    const hs = bits.handles;
    hs.handle(HARD_OWNER, space.block);
    const first = space.entities[0];
    const last = space.entities[space.entities.length - 1];
    hs.handle(SOFT_POINTER, first ? first.handle : 0);
    hs.handle(SOFT_POINTER, last ? last.handle : 0);
    hs.handle(HARD_OWNER, space.endblk);
    hs.handle(HARD_POINTER, 0); // layout
    this.finish(bits);
  }

  writeSpaceEntities(space) {
    // BLOCK and ENDBLK always belong to their block header.
    const block = new ObjectBits(TYPE.BLOCK, space.block);
    this.entityHeader(block, 0, space.handle, null);
    block.data.tv(space.name);
    this.finish(block);
    const endblk = new ObjectBits(TYPE.ENDBLK, space.endblk);
    this.entityHeader(endblk, 0, space.handle, null);
    this.finish(endblk);
    space.entities.forEach((entity, i) => {
      const links = {
        prev: i > 0 ? space.entities[i - 1].handle : 0,
        next: i + 1 < space.entities.length ? space.entities[i + 1].handle : 0,
      };
      this.writeEntity(entity, space.mode, space.handle, links);
    });
  }

  writeEntity(entity, mode, owner, links) {
    const writer = ENTITY_WRITERS[entity.type];
    if (!writer) throw new Error(`the test writer has no ${entity.type}`);
    writer(this, entity, mode, owner, links);
  }
}

const ENTITY_WRITERS = {
  // A TEXT of its height at its insertion point, every optional field at its default. Its text is
  // given as the bytes the file holds, one character (below U+0100) per byte.
  TEXT(w, e, mode, owner, links) {
    const bits = w.entityBits(TYPE.TEXT, e, mode, owner, links);
    const d = bits.data;
    d.rc(0xff); // no elevation, alignment point, oblique, rotation, width, generation, alignments
    d.rpt2(e.at);
    d.bit(1); // extrusion (0, 0, 1)
    d.bit(1); // no thickness
    d.rd(e.height);
    d.tv(e.bytes);
    bits.handles.handle(HARD_POINTER, w.handles.style);
    w.finish(bits);
  },
  // A SPLINE defined by its fit points, with its end tangents when given.
  SPLINE(w, e, mode, owner, links) {
    const bits = w.entityBits(TYPE.SPLINE, e, mode, owner, links);
    const d = bits.data;
    d.bl(2); // scenario: fit points
    d.bl(3); // degree
    d.bd(0); // fit tolerance
    d.pt3(e.startTangent ?? [0, 0, 0]);
    d.pt3(e.endTangent ?? [0, 0, 0]);
    d.bl(e.fitPoints.length);
    for (const p of e.fitPoints) d.pt3([p[0], p[1], 0]);
    w.finish(bits);
  },
  // A two-line angular DIMENSION: its lines, the point on its arc and its text point; the
  // style and block references stay empty.
  DIMANGULAR(w, e, mode, owner, links) {
    const bits = w.entityBits(TYPE.DIMENSION_ANG2LN, e, mode, owner, links);
    const d = bits.data;
    d.pt3([0, 0, 1]); // extrusion
    d.rpt2(e.textPoint);
    d.bd(0); // elevation
    d.rc(0); // flags
    d.tv(e.text ?? '');
    d.bd(0); // text rotation
    d.bd(0); // horizontal direction
    d.pt3([1, 1, 1]); // insertion scale
    d.bd(0); // insertion rotation
    d.bs(5); // attachment
    d.bs(1); // line spacing style
    d.bd(1); // line spacing factor
    d.bd(0); // measurement
    d.rpt2([0, 0]); // clone insertion point
    d.rpt2(e.arcPoint);
    d.pt3([...e.first[0], 0]);
    d.pt3([...e.first[1], 0]);
    d.pt3([...e.second[0], 0]);
    d.pt3([...e.second[1], 0]);
    bits.handles.handle(HARD_POINTER, 0); // dimension style
    bits.handles.handle(HARD_POINTER, 0); // block
    w.finish(bits);
  },
  WIPEOUT(w, e, mode, owner, links) {
    writeRasterFrame(w, CLASS_TYPE.WIPEOUT, e, mode, owner, links);
  },
  IMAGE(w, e, mode, owner, links) {
    writeRasterFrame(w, CLASS_TYPE.IMAGE, e, mode, owner, links);
  },
};

// A WIPEOUT or IMAGE: its frame (origin and the pixel vectors), its size in pixels and its clip
// polygon in pixels, when it has one; no image definition is referenced.
function writeRasterFrame(w, type, e, mode, owner, links) {
  const bits = w.entityBits(type, e, mode, owner, links);
  const d = bits.data;
  d.bl(0); // class version
  d.pt3(e.origin);
  d.pt3(e.u);
  d.pt3(e.v);
  d.rd(e.size[0]);
  d.rd(e.size[1]);
  d.bs(e.clip ? 7 : 3); // shown, also when not aligned, clipped
  d.bit(e.clip ? 1 : 0);
  d.rc(50);
  d.rc(50);
  d.rc(0);
  // Without a clip, the boundary is the whole frame.
  const clip = e.clip ?? [[-0.5, -0.5], [e.size[0] - 0.5, e.size[1] - 0.5]];
  d.bs(clip.length === 2 ? 1 : 2);
  if (clip.length !== 2) d.bl(clip.length);
  for (const p of clip) {
    d.rd(p[0]);
    d.rd(p[1]);
  }
  bits.handles.handle(HARD_POINTER, 0); // image definition
  bits.handles.handle(HARD_OWNER, 0); // its reactor
  w.finish(bits);
}

// The header variables of an R2000 file in their order; most keep their usual defaults.
function headerVariables(w, drawing) {
  const b = new BitWriter();
  const h = w.handles;
  const model = h.spaces[0];
  const paper = h.spaces[1];
  b.bd(412148564080.0);
  b.bd(1.0);
  b.bd(1.0);
  b.bd(1.0);
  for (let i = 0; i < 4; i++) b.tv('');
  b.bl(24);
  b.bl(0);
  b.handle(HARD_POINTER, 0); // current viewport entity header
  // DIMASO DIMSHO PLINEGEN ORTHOMODE REGENMODE FILLMODE QTEXTMODE PSLTSCALE LIMCHECK USRTIMER
  // SKPOLY ANGDIR SPLFRAME MIRRTEXT WORLDVIEW TILEMODE PLIMCHECK VISRETAIN DISPSILH PELLIPSE
  for (const flag of [1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0]) b.bit(flag);
  // PROXYGRAPHICS TREEDEPTH LUNITS LUPREC AUNITS AUPREC ATTMODE PDMODE
  for (const value of [1, 3020, 2, 4, 0, 0, 1, 0]) b.bs(value);
  for (let i = 0; i < 5; i++) b.bs(0); // USERI1..5
  // SPLINESEGS SURFU SURFV SURFTYPE SURFTAB1 SURFTAB2 SPLINETYPE SHADEDGE SHADEDIF UNITMODE
  // MAXACTVP ISOLINES CMLJUST TEXTQLTY
  for (const value of [8, 6, 6, 6, 6, 6, 6, 3, 70, 0, 64, 4, 0, 50]) b.bs(value);
  b.bd(drawing.ltscale ?? 1.0); // LTSCALE
  b.bd(2.5); // TEXTSIZE
  b.bd(0.05); // TRACEWID
  b.bd(0.1); // SKETCHINC
  b.bd(0.5); // FILLETRAD
  b.bd(0); // THICKNESS
  b.bd(0); // ANGBASE
  b.bd(0); // PDSIZE
  b.bd(0); // PLINEWID
  for (let i = 0; i < 5; i++) b.bd(0); // USERR1..5
  for (let i = 0; i < 4; i++) b.bd(0.5); // CHAMFERA..D
  b.bd(0.5); // FACETRES
  b.bd(1.0); // CMLSCALE
  b.bd(1.0); // CELTSCALE
  b.tv('.'); // MENU
  for (const value of [2461000, 0, 2461000, 0, 0, 0, 0, 0]) b.bl(value); // TDCREATE TDUPDATE TDINDWG TDUSRTIMER
  b.bs(256); // CECOLOR
  b.handle(0, w.nextHandle); // HANDSEED
  b.handle(HARD_POINTER, w.layers[0].handle); // CLAYER
  b.handle(HARD_POINTER, h.style); // TEXTSTYLE
  b.handle(HARD_POINTER, h.ltypes[0].handle); // CELTYPE
  b.handle(HARD_POINTER, 0); // DIMSTYLE
  b.handle(HARD_POINTER, 0); // CMLSTYLE
  b.bd(0); // PSVPSCALE
  const space = () => {
    b.pt3([0, 0, 0]); // INSBASE
    b.pt3([1e20, 1e20, 1e20]); // EXTMIN
    b.pt3([-1e20, -1e20, -1e20]); // EXTMAX
    b.rpt2([0, 0]); // LIMMIN
    b.rpt2([420, 297]); // LIMMAX
    b.bd(0); // ELEVATION
    b.pt3([0, 0, 0]); // UCSORG
    b.pt3([1, 0, 0]); // UCSXDIR
    b.pt3([0, 1, 0]); // UCSYDIR
    b.handle(HARD_POINTER, 0); // UCSNAME
    b.handle(HARD_POINTER, 0); // UCSORTHOREF
    b.bs(0); // UCSORTHOVIEW
    b.handle(HARD_POINTER, 0); // UCSBASE
    for (let i = 0; i < 6; i++) b.pt3([0, 0, 0]); // UCSORG TOP..BACK
  };
  space(); // paper space
  space(); // model space
  b.tv(''); // DIMPOST
  b.tv(''); // DIMAPOST
  // DIMSCALE DIMASZ DIMEXO DIMDLI DIMEXE DIMRND DIMDLE DIMTP DIMTM
  for (const value of [1, 2.5, 0.625, 3.75, 1.25, 0, 0, 0, 0]) b.bd(value);
  for (const flag of [0, 0, 0, 0, 0, 0]) b.bit(flag); // DIMTOL DIMLIM DIMTIH DIMTOH DIMSE1 DIMSE2
  for (const value of [1, 8, 0]) b.bs(value); // DIMTAD DIMZIN DIMAZIN
  // DIMTXT DIMCEN DIMTSZ DIMALTF DIMLFAC DIMTVP DIMTFAC DIMGAP DIMALTRND
  for (const value of [2.5, 2.5, 0, 0.03937, 1, 0, 1, 0.625, 0]) b.bd(value);
  b.bit(0); // DIMALT
  b.bs(3); // DIMALTD
  for (const flag of [1, 0, 0, 0]) b.bit(flag); // DIMTOFL DIMSAH DIMTIX DIMSOXD
  for (let i = 0; i < 3; i++) b.bs(0); // DIMCLRD DIMCLRE DIMCLRT
  // DIMADEC DIMDEC DIMTDEC DIMALTU DIMALTTD DIMAUNIT DIMFRAC DIMLUNIT DIMDSEP DIMTMOVE DIMJUST
  for (const value of [0, 2, 2, 2, 2, 0, 0, 2, 44, 0, 0]) b.bs(value);
  b.bit(0); // DIMSD1
  b.bit(0); // DIMSD2
  for (const value of [0, 8, 0, 0]) b.bs(value); // DIMTOLJ DIMTZIN DIMALTZ DIMALTTZ
  b.bit(0); // DIMUPT
  b.bs(3); // DIMATFIT
  b.handle(HARD_POINTER, h.style); // DIMTXSTY
  for (let i = 0; i < 4; i++) b.handle(HARD_POINTER, 0); // DIMLDRBLK DIMBLK DIMBLK1 DIMBLK2
  b.bs(0xfffe); // DIMLWD by block
  b.bs(0xfffe); // DIMLWE by block
  b.handle(HARD_OWNER, h.blockControl);
  b.handle(HARD_OWNER, h.layerControl);
  b.handle(HARD_OWNER, h.styleControl);
  b.handle(HARD_OWNER, h.ltypeControl);
  b.handle(HARD_OWNER, h.viewControl);
  b.handle(HARD_OWNER, h.ucsControl);
  b.handle(HARD_OWNER, h.vportControl);
  b.handle(HARD_OWNER, h.appidControl);
  b.handle(HARD_OWNER, 0); // DIMSTYLE control
  b.handle(HARD_OWNER, 0); // viewport entity header control
  b.handle(HARD_POINTER, 0); // ACAD_GROUP
  b.handle(HARD_POINTER, 0); // ACAD_MLINESTYLE
  b.handle(HARD_OWNER, 0); // named objects
  b.bs(1); // TSTACKALIGN
  b.bs(70); // TSTACKSIZE
  b.tv(''); // HYPERLINKBASE
  b.tv(''); // STYLESHEET
  b.handle(HARD_POINTER, 0); // layouts
  b.handle(HARD_POINTER, 0); // plot settings
  b.handle(HARD_POINTER, 0); // plot styles
  b.bl(0x1f | (1 << 9)); // CELWEIGHT by layer, ENDCAPS none...
  b.bs(4); // INSUNITS millimetres
  b.bs(0); // CEPSNTYPE by layer
  b.tv('{00000000-0000-0000-0000-000000000000}');
  b.tv('{00000000-0000-0000-0000-000000000000}');
  b.handle(HARD_POINTER, paper.handle);
  b.handle(HARD_POINTER, model.handle);
  b.handle(HARD_POINTER, h.ltypes[0].handle);
  b.handle(HARD_POINTER, h.ltypes[1].handle);
  b.handle(HARD_POINTER, h.ltypes[2].handle);
  b.bs(0);
  b.bs(0);
  return b.toBuffer();
}

function classRecords() {
  const b = new BitWriter();
  for (const c of CLASSES) {
    b.bs(c.number);
    b.bs(0); // proxy flags
    b.tv(c.appName);
    b.tv(c.cppName);
    b.tv(c.dxfName);
    b.bit(0); // not a zombie
    b.bs(0x1f2); // an entity class
  }
  return b.toBuffer();
}

function framedSection(begin, end, data) {
  const size = Buffer.alloc(4);
  size.writeUInt32LE(data.length);
  const crc = crc16(0xc0c1, [...size, ...data]);
  const tail = Buffer.alloc(2);
  tail.writeUInt16LE(crc);
  return Buffer.concat([Buffer.from(begin), size, data, tail, Buffer.from(end)]);
}

// The object map: handle and offset deltas in sections of at most 2032 bytes, each with its
// big-endian size and CRC, closed by an empty section.
function objectMap(entries) {
  const sections = [];
  let i = 0;
  while (i < entries.length) {
    const body = [];
    let lastHandle = 0;
    let lastOffset = 0;
    while (i < entries.length) {
      const pair = [...modularChar(entries[i].handle - lastHandle), ...modularChar(entries[i].offset - lastOffset)];
      if (body.length + pair.length + 2 > 2032) break;
      body.push(...pair);
      lastHandle = entries[i].handle;
      lastOffset = entries[i].offset;
      i++;
    }
    sections.push(body);
  }
  sections.push([]);
  const out = [];
  for (const body of sections) {
    const size = body.length + 2;
    const framed = [size >>> 8, size & 0xff, ...body];
    const crc = crc16(0xc0c1, framed);
    out.push(...framed, crc >>> 8, crc & 0xff);
  }
  return Buffer.from(out);
}

const FILE_HEADER_BYTES = 0x19 + 3 * 9 + 2 + 16;

export function writeDwg(drawing) {
  const w = new DrawingWriter(drawing);
  w.write();
  const header = framedSection(SENTINELS.headerBegin, SENTINELS.headerEnd, headerVariables(w, drawing));
  const classes = framedSection(SENTINELS.classesBegin, SENTINELS.classesEnd, classRecords());
  const headerAt = FILE_HEADER_BYTES;
  const classesAt = headerAt + header.length;
  let offset = classesAt + classes.length;
  const entries = [];
  for (const object of w.objects) {
    entries.push({ handle: object.handle, offset });
    offset += object.bytes.length;
  }
  const map = objectMap(entries);
  const fileHeader = Buffer.alloc(FILE_HEADER_BYTES);
  fileHeader.write('AC1015', 0, 'latin1');
  fileHeader[0x0b] = 0x0f; // maintenance release
  fileHeader[0x0c] = 0x01;
  fileHeader.writeUInt32LE(0, 0x0d); // no preview image
  fileHeader[0x11] = 0x17;
  fileHeader[0x12] = 0x00;
  fileHeader.writeUInt16LE(drawing.codePage ?? 30, 0x13); // ANSI_1252 unless the drawing says
  fileHeader.writeUInt32LE(3, 0x15);
  const locators = [[headerAt, header.length], [classesAt, classes.length], [offset, map.length]];
  locators.forEach(([at, size], n) => {
    const base = 0x19 + 9 * n;
    fileHeader[base] = n;
    fileHeader.writeUInt32LE(at, base + 1);
    fileHeader.writeUInt32LE(size, base + 5);
  });
  const crcAt = 0x19 + 27;
  fileHeader.writeUInt16LE(crc16(0, fileHeader.subarray(0, crcAt)) ^ 0xa598, crcAt);
  Buffer.from(SENTINELS.fileHeader).copy(fileHeader, crcAt + 2);
  return Buffer.concat([fileHeader, header, classes, ...w.objects.map((o) => o.bytes), map]);
}
