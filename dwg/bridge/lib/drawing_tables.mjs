// The tables of a decoded drawing as staging records: layers, block definitions (paper space
// among them as "*Paper_Space") with the tags their attribute definitions give, dimension styles,
// linetype codes and the global scales.
import { aciToRgb } from './aci_color.mjs';
import { handleText } from './dwg_access.mjs';

const T = { ATTDEF: 3, BLOCK_HEADER: 49, LAYER: 51, LTYPE: 57, DIMSTYLE: 69 };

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

function finiteOr(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function wholeOr(value, fallback) {
  return Number.isInteger(value) && Math.abs(value) <= 0x7fffffff ? value : fallback;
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

// The RGB of a colour record, and whether it is a true colour.
export function colorRgb(color) {
  if (colorMethod(color) === TRUE_COLOR) return { rgb: color.rgb & 0xffffff, trueColor: true };
  return { rgb: aciToRgb(colorIndex(color)), trueColor: false };
}

function name(dwg, tio) {
  const value = dwg.field(tio, 'name');
  return typeof value === 'string' ? value : '';
}

export function readTables(dwg) {
  const layers = [];
  const layerIndex = new Map();
  const linetypeNames = new Map();
  const blocks = [];
  const blockIndex = new Map();
  const dimStyles = [];
  const styleNames = new Set();
  const definedTags = [];
  let modelSpace = 0n;
  for (let i = 0; i < dwg.objectCount; i++) {
    const obj = dwg.object(i);
    const type = dwg.fixedType(obj);
    if (type === T.ATTDEF) {
      const tag = attributeDefinitionTag(dwg, obj);
      if (tag) definedTags.push([dwg.ownerHandle(dwg.entity(obj)), tag]);
      continue;
    }
    if (type !== T.LAYER && type !== T.LTYPE && type !== T.BLOCK_HEADER && type !== T.DIMSTYLE) continue;
    const tio = dwg.objectTio(obj);
    const handle = dwg.handle(obj);
    if (type === T.LTYPE) {
      linetypeNames.set(handle, name(dwg, tio));
    } else if (type === T.LAYER) {
      layerIndex.set(handle, layers.length);
      layers.push({ tio, handle });
    } else if (type === T.DIMSTYLE) {
      const styleName = name(dwg, tio);
      const key = styleName.toUpperCase();
      const bytes = Buffer.byteLength(styleName);
      if (bytes < 1 || bytes > 255 || /[\r\n]/.test(styleName) || styleNames.has(key)) continue;
      styleNames.add(key);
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
  const attributeTags = new Map();
  for (const [owner, tag] of definedTags) {
    const definition = blockIndex.get(owner);
    if (definition === undefined) continue;
    if (!attributeTags.has(definition)) attributeTags.set(definition, { exact: new Set(), folded: new Map() });
    const tags = attributeTags.get(definition);
    tags.exact.add(tag);
    const folded = asciiUpper(tag);
    if (!tags.folded.has(folded)) tags.folded.set(folded, tag);
  }
  return {
    layers: stagedLayers,
    layerIndex,
    blocks,
    blockIndex,
    attributeTags,
    dimStyles,
    linetypeNames,
    modelSpace,
    paperSpace,
    linetypeScale: positive(dwg.header('LTSCALE'), 1),
    entityLinetypeScale: positive(dwg.header('CELTSCALE'), 1),
    pointMode: wholeOr(dwg.header('PDMODE'), 0),
    pointSize: finiteOr(dwg.header('PDSIZE'), 0),
  };
}

// Flag of an ATTDEF whose value is the same in every INSERT: it has no ATTRIB and is drawn as
// a text of the block.
export const CONSTANT_ATTRIBUTE = 2;
// Flag of an ATTDEF or ATTRIB whose value the drawing keeps but does not show.
export const INVISIBLE_ATTRIBUTE = 1;

function asciiUpper(text) {
  return text.replace(/[a-z]+/g, (letters) => letters.toUpperCase());
}

// The tag of an ATTDEF in the definition an INSERT places that an ATTRIB's tag names, spelled as
// the definition spells it, or undefined for none. Tags match regardless of the case of ASCII
// letters, as in DXF; the same spelling is taken first.
export function definitionTag(tables, definition, tag) {
  const tags = tables.attributeTags.get(definition);
  if (!tags) return undefined;
  return tags.exact.has(tag) ? tag : tags.folded.get(asciiUpper(tag));
}

// The tag an ATTDEF lets each INSERT fill in, or '' for a constant one or one without a tag.
function attributeDefinitionTag(dwg, obj) {
  const tio = dwg.entityTio(obj);
  if (!tio || ((dwg.field(tio, 'flags') ?? 0) & CONSTANT_ATTRIBUTE) !== 0) return '';
  const tag = dwg.field(tio, 'tag');
  return typeof tag === 'string' ? tag : '';
}

function defaultLayer() {
  return { name: '0', rgb: 0xffffff, on: true, frozen: false, locked: false, plot: true, linetype: 'Continuous', aci: 7, trueColor: false, lineweight: -3 };
}

function stagedLayer(dwg, tio, linetypeNames) {
  const color = dwg.field(tio, 'color') ?? { index: 7, rgb: 0, method: 0 };
  const index = colorIndex(color);
  const { rgb, trueColor } = colorRgb({ ...color, index: Math.abs(index) });
  const ltypeRef = dwg.field(tio, 'ltype');
  const linetype = linetypeNames.get(dwg.refHandle(ltypeRef)) ?? '';
  const plotStyle = dwg.refHandle(dwg.field(tio, 'plotstyle'));
  const aci = index >= -255 && index <= 255 ? index : -32768;
  const layerName = name(dwg, tio);
  return {
    name: layerName === '' ? '0' : layerName,
    rgb,
    on: index >= 0 && !dwg.field(tio, 'off'),
    frozen: !!dwg.field(tio, 'frozen'),
    locked: !!dwg.field(tio, 'locked'),
    plot: dwg.field(tio, 'plotflag') !== 0,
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
