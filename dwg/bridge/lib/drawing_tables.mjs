// The tables of a decoded drawing as staging records: layers, block definitions (paper space
// among them as "*Paper_Space"), dimension styles, text style and linetype names, the clipping
// boundaries of block references, and the global scales. Colours are staged as the file holds
// them, an index or a true colour; the program resolves an index to its RGB.
import { handleText } from './dwg_access.mjs';

const T = { BLOCK_HEADER: 49, LAYER: 51, STYLE: 53, LTYPE: 57, DIMSTYLE: 69, SPATIAL_FILTER: 715 };
// The format version byte of R2000 files, the first whose layers say whether they plot.
export const R2000_FORMAT = 0x17;

// The linetypes the program knows by code; others are drawn by layer.
const LINETYPE_CODES = new Map([
  ['CONTINUOUS', 0], ['DASHED', 1], ['DASHDOT', 2], ['CENTER', 3], ['HIDDEN', 4], ['BORDER', 5],
  ['DIVIDE', 6], ['DOT', 7], ['PHANTOM', 8],
  ...Array.from({ length: 14 }, (_, i) => [`ACAD_ISO${String(i + 2).padStart(2, '0')}W100`, 9 + i]),
]);

// DWG lineweight indexes to hundredths of a millimetre.
const LINEWEIGHTS = [0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211];

function lineweightOf(value) {
  if (value === 29) return -3;
  if (value === 30) return -2;
  if (value === 31) return -1;
  if (value >= 0 && value < LINEWEIGHTS.length) return LINEWEIGHTS[value];
  if (value >= -3 && value <= 211) return value;
  return -3;
}

function positive(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) && value > 1e-12 ? value : fallback;
}

// Colour methods of the high byte of a colour record's rgb word.
const TRUE_COLOR = 0xc2;
const INDEXED_COLOR = 0xc3;

function colorMethod(color) {
  return color.method || ((color.rgb ?? 0) >>> 24) & 0xff;
}

// The colour index of a colour record. From R2004 on, a table record's colour comes with index
// 256 and its index in the low byte of the rgb word, marked by the indexed method.
export function colorIndex(color) {
  if (colorMethod(color) === INDEXED_COLOR) return color.rgb & 0xff;
  return color.index;
}

// What a colour record holds: a true colour's RGB, or its colour index (0 to 257; a negative
// one, a layer switched off, by its absolute value), as the staging colour word.
export function colorWord(color) {
  if (colorMethod(color) === TRUE_COLOR) return { word: color.rgb & 0xffffff, trueColor: true };
  const index = Math.abs(colorIndex(color) ?? 7);
  return { word: Number.isInteger(index) && index <= 257 ? index : 7, trueColor: false };
}

function name(dwg, tio) {
  const value = dwg.field(tio, 'name');
  return typeof value === 'string' ? value : '';
}

export function readTables(dwg) {
  const layers = [];
  const layerIndex = new Map();
  const linetypeNames = new Map();
  const textStyleNames = new Map();
  const blocks = [];
  const blockIndex = new Map();
  const dimStyles = [];
  const dimStyleNames = new Map();
  const styleNames = new Set();
  const spatialFilters = [];
  let modelSpace = 0n;
  for (let i = 0; i < dwg.objectCount; i++) {
    const obj = dwg.object(i);
    const type = dwg.fixedType(obj);
    if (type === T.SPATIAL_FILTER) {
      spatialFilters.push(obj);
      continue;
    }
    if (type !== T.LAYER && type !== T.LTYPE && type !== T.BLOCK_HEADER && type !== T.DIMSTYLE && type !== T.STYLE) continue;
    const tio = dwg.objectTio(obj);
    const handle = dwg.handle(obj);
    if (type === T.LTYPE) {
      linetypeNames.set(handle, name(dwg, tio));
    } else if (type === T.STYLE) {
      textStyleNames.set(handle, name(dwg, tio));
    } else if (type === T.LAYER) {
      layerIndex.set(handle, layers.length);
      layers.push({ tio, handle });
    } else if (type === T.DIMSTYLE) {
      const styleName = name(dwg, tio);
      const key = styleName.toUpperCase();
      const bytes = Buffer.byteLength(styleName);
      if (bytes < 1 || bytes > 255 || /[\r\n]/.test(styleName) || styleNames.has(key)) continue;
      styleNames.add(key);
      dimStyleNames.set(handle, styleName);
      dimStyles.push({ name: styleName, handle: handleText(handle), pairs: dimStylePairs(dwg, tio) });
    } else {
      const blockName = name(dwg, tio);
      if (blockName.toUpperCase() === '*MODEL_SPACE') {
        modelSpace = handle;
        continue;
      }
      const base = dwg.field(tio, 'base_pt') ?? { x: 0, y: 0, z: 0 };
      const isReference = !!dwg.field(tio, 'blkisxref');
      blockIndex.set(handle, blocks.length);
      blocks.push({
        name: blockName.toUpperCase() === '*PAPER_SPACE' ? '*Paper_Space' : blockName,
        base: [base.x, base.y],
        baseElevation: base.z ?? 0,
        handle: handleText(handle),
        isReference,
        isOverlay: !!dwg.field(tio, 'xref_overlaid'),
        referencePath: isReference ? (dwg.field(tio, 'xref_pname') ?? '') : '',
      });
    }
  }
  const stagedLayers = layers.map(({ tio }) => stagedLayer(dwg, tio, linetypeNames));
  if (stagedLayers.length === 0) stagedLayers.push(defaultLayer());
  const paperSpace = blocks.findIndex((b) => b.name === '*Paper_Space');
  return {
    layers: stagedLayers,
    layerIndex,
    blocks,
    blockIndex,
    dimStyles,
    dimStyleNames,
    linetypeNames,
    textStyleNames,
    clipsByInsert: clipsByInsert(dwg, spatialFilters),
    modelSpace,
    paperSpace,
    linetypeScale: positive(dwg.header('LTSCALE'), 1),
    entityLinetypeScale: positive(dwg.header('CELTSCALE'), 1),
  };
}

// Flag of an ATTDEF whose value is the same in every INSERT: it has no ATTRIB and is drawn as
// a text of the block.
export const CONSTANT_ATTRIBUTE = 2;

// A block reference's clipping boundary is the SPATIAL_FILTER of the "SPATIAL" entry of the
// "ACAD_FILTER" dictionary in its extension dictionary: three owners up from the filter. The
// filter's polygon is in its own plane; its two matrices take it to the block's coordinates.
function clipsByInsert(dwg, filters) {
  const clips = new Map();
  for (const filter of filters) {
    const entry = dwg.resolveHandle(dwg.objectOwnerHandle(filter));
    const dictionary = entry ? dwg.resolveHandle(dwg.objectOwnerHandle(entry)) : 0;
    if (!dictionary) continue;
    const insert = dwg.objectOwnerHandle(dictionary);
    if (insert && !clips.has(insert)) clips.set(insert, spatialFilterClip(dwg, dwg.objectTio(filter)));
  }
  return clips;
}

// Rows of a 3 x 4 matrix of a SPATIAL_FILTER applied to a point of the plane.
function applyRows(m, [x, y]) {
  return [m[0] * x + m[1] * y + m[3], m[4] * x + m[5] * y + m[7]];
}

function spatialFilterClip(dwg, tio) {
  const count = dwg.field(tio, 'num_clip_verts') ?? 0;
  let polygon = dwg.points2d(dwg.field(tio, 'clip_verts'), count).map((p) => [p.x, p.y]);
  // Two vertices are the opposite corners of a rectangle.
  if (polygon.length === 2) {
    const [a, b] = polygon;
    polygon = [a, [b[0], a[1]], b, [a[0], b[1]]];
  }
  const matrix = (field) => {
    const values = dwg.doubles(dwg.field(tio, field), 12);
    return values.length === 12 ? values : [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0];
  };
  const inverse = matrix('inverse_transform');
  const boundary = matrix('transform');
  return {
    enabled: !!dwg.field(tio, 'display_boundary_on'),
    polygon: polygon.map((p) => applyRows(inverse, applyRows(boundary, p))),
  };
}

function defaultLayer() {
  return { name: '0', rgb: 0, on: true, frozen: false, locked: false, plot: true, linetype: 'Continuous', aci: 7, trueColor: false, lineweight: -3 };
}

function stagedLayer(dwg, tio, linetypeNames) {
  const color = dwg.field(tio, 'color') ?? { index: 7, rgb: 0, method: 0 };
  const index = colorIndex(color);
  const { word, trueColor } = colorWord(color);
  const ltypeRef = dwg.field(tio, 'ltype');
  const linetype = linetypeNames.get(dwg.refHandle(ltypeRef)) ?? '';
  const plotStyle = dwg.refHandle(dwg.field(tio, 'plotstyle'));
  const aci = index >= -255 && index <= 255 ? index : -32768;
  const layerName = name(dwg, tio);
  return {
    name: layerName === '' ? '0' : layerName,
    // A true colour's RGB; an indexed colour is staged as its index alone.
    rgb: trueColor ? word : 0,
    on: index >= 0 && !dwg.field(tio, 'off'),
    frozen: !!dwg.field(tio, 'frozen'),
    locked: !!dwg.field(tio, 'locked'),
    // The plot flag came with R2000; the decoder answers 0 for a file that has none.
    plot: dwg.formatVersion < R2000_FORMAT || dwg.field(tio, 'plotflag') !== 0,
    linetype,
    aci,
    trueColor,
    lineweight: lineweightOf(dwg.field(tio, 'linewt') ?? 29),
    transparency: 0,
    plotStyleHandle: plotStyle ? handleText(plotStyle) : '',
  };
}

// The dimension style variables the program's DXF writer knows, by their staging names.
const DIMSTYLE_VARIABLES = [
  ['ScaleFactor', 'DIMSCALE', 'real'], ['ArrowSize', 'DIMASZ', 'real'], ['ExtensionLineOffset', 'DIMEXO', 'real'],
  ['ExtensionLineExtension', 'DIMEXE', 'real'], ['DimensionLineExtension', 'DIMDLE', 'real'], ['TextHeight', 'DIMTXT', 'real'],
  ['LinearScaleFactor', 'DIMLFAC', 'real'], ['DimensionLineGap', 'DIMGAP', 'real'], ['DecimalPlaces', 'DIMDEC', 'int'],
  ['TextVerticalPlacement', 'DIMTAD', 'int'], ['TextInsideHorizontal', 'DIMTIH', 'bool'], ['TextOutsideHorizontal', 'DIMTOH', 'bool'],
  ['TextHorizontalJustification', 'DIMJUST', 'int'], ['TextMovement', 'DIMTMOVE', 'int'], ['FitOptions', 'DIMATFIT', 'int'],
  ['ZeroSuppression', 'DIMZIN', 'int'], ['ToleranceEnabled', 'DIMTOL', 'bool'], ['LimitsEnabled', 'DIMLIM', 'bool'],
  ['PostFix', 'DIMPOST', 'text'],
];

function dimStylePairs(dwg, tio) {
  const pairs = [];
  for (const [key, field, kind] of DIMSTYLE_VARIABLES) {
    const value = dwg.field(tio, field);
    if (value === undefined || value === null) continue;
    let text;
    if (kind === 'real') text = Number.isFinite(value) ? String(value) : null;
    else if (kind === 'int') text = Number.isInteger(value) ? String(value) : null;
    else if (kind === 'bool') text = value ? 'True' : 'False';
    else text = typeof value === 'string' && !/[\r\n]/.test(value) && Buffer.byteLength(value) <= 4096 ? value : null;
    if (text !== null) pairs.push([key, text]);
  }
  return pairs;
}

export function linetypeCode(tables, handle) {
  const found = tables.linetypeNames.get(handle);
  if (found === undefined) return null;
  return LINETYPE_CODES.get(found.toUpperCase()) ?? null;
}
