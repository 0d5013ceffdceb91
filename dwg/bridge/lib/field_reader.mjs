// Fields of decoded objects read straight from the decoder's memory. LibreDWG's field API builds
// a JavaScript object for every value it answers, which at 100,000 entities costs more than the
// decode; the fields listed here are read at the offsets the same API gives for them and come
// out exactly as it answers them. Any other field is left to the field API.

import { decodeUnicodeEscapes } from '@mlightcad/libredwg-web';

// The value of a field of each LibreDWG field type (its dynapi type name), as the field API
// answers it: points as fresh { x, y[, z] } objects, references and arrays as their pointers.
export const READ = {
  point3d: (view, at) => ({ x: view.getFloat64(at, true), y: view.getFloat64(at + 8, true), z: view.getFloat64(at + 16, true) }),
  point2d: (view, at) => ({ x: view.getFloat64(at, true), y: view.getFloat64(at + 8, true) }),
  double: (view, at) => view.getFloat64(at, true),
  uint32: (view, at) => view.getUint32(at, true),
  uint16: (view, at) => view.getUint16(at, true),
  uint8: (view, at) => view.getUint8(at),
};

const TYPE_READ = new Map([
  ['3BD', READ.point3d], ['3BD_1', READ.point3d], ['3DPOINT', READ.point3d], ['BE', READ.point3d],
  ['2RD', READ.point2d], ['2DPOINT', READ.point2d],
  ['BD', READ.double], ['RD', READ.double],
  ['BL', READ.uint32], ['H', READ.uint32], ['pointer', READ.uint32],
  ['BS', READ.uint16],
  ['RC', READ.uint8], ['B', READ.uint8],
  // Texts are read by FieldReader.text.
  ['T', null],
]);

// The fields the mapping reads of the commonest kinds, by fixed type, with their LibreDWG field
// types; "pointer" stands for the typed arrays, whose pointer the API answers.
export const DIRECT_FIELDS = new Map([
  [1, {
    extrusion: 'BE', thickness: 'RD', elevation: 'RD', ins_pt: '2DPOINT', height: 'RD', rotation: 'RD', text_value: 'T',
    width_factor: 'RD', oblique_angle: 'RD',
  }],
  [2, {
    extrusion: 'BE', thickness: 'RD', elevation: 'BD', ins_pt: '2DPOINT', height: 'RD', rotation: 'RD', tag: 'T', text_value: 'T',
    width_factor: 'RD', oblique_angle: 'RD',
  }],
  [3, {
    extrusion: 'BE', thickness: 'RD', elevation: 'BD', ins_pt: '2DPOINT', height: 'RD', rotation: 'RD',
    default_value: 'T', tag: 'T', width_factor: 'RD', oblique_angle: 'RD',
  }],
  [7, { extrusion: 'BE', block_header: 'H', scale: '3BD_1', ins_pt: '3DPOINT', rotation: 'BD' }],
  [8, {
    extrusion: 'BE', block_header: 'H', scale: '3BD_1', ins_pt: '3DPOINT', rotation: 'BD',
    num_cols: 'BS', num_rows: 'BS', col_spacing: 'BD', row_spacing: 'BD',
  }],
  [10, { flag: 'RC', point: '3BD', bulge: 'BD', start_width: 'BD', end_width: 'BD' }],
  [11, { flag: 'RC', point: '3BD' }],
  [15, { flag: 'BS', extrusion: 'BE' }],
  [16, { flag: 'RC' }],
  [17, { center: '3BD', radius: 'BD', start_angle: 'BD', end_angle: 'BD', extrusion: 'BE' }],
  [18, { center: '3BD', radius: 'BD', extrusion: 'BE' }],
  [19, { start: '3BD', end: '3BD', extrusion: 'BE' }],
  [27, { x: 'BD', y: 'BD' }],
  [31, { extrusion: 'BE', corner1: '2RD', corner2: '2RD', corner3: '2RD', corner4: '2RD' }],
  [35, { extrusion: 'BE', center: '3BD', sm_axis: '3BD', axis_ratio: 'BD', start_angle: 'BD', end_angle: 'BD' }],
  [40, { point: '3BD', vector: '3BD' }],
  [41, { point: '3BD', vector: '3BD' }],
  [44, {
    x_axis_dir: '3BD', text_height: 'BD', linespace_factor: 'BD', ins_pt: '3BD', extrusion: 'BE', rect_width: 'BD',
    attachment: 'BS', text: 'T',
  }],
  [77, {
    flag: 'BS', const_width: 'BD', extrusion: 'BE', num_points: 'BL', points: 'pointer',
    num_bulges: 'BL', bulges: 'pointer', num_widths: 'BL', widths: 'pointer',
  }],
]);

// Where the common part of an entity (LibreDWG's Dwg_Object_Entity as this package builds it)
// keeps its colour and its references, from the library's own field table. A decoder built
// otherwise is noticed on the first entity and read through the field API.
const ENTITY_COLOR = { at: 48, words: 9 };
const ENTITY_REFERENCES = { ownerhandle: 144, layer: 164, ltype: 168 };

export class FieldReader {
  // module: the decoder's module, for its memory and the offsets of its field API. narrowText:
  // the TextDecoder of a drawing whose texts are bytes of its code page (before R2007), or null.
  constructor(module, narrowText = null) {
    this.m = module;
    this.narrowText = narrowText;
    this.buffer = module.HEAPU8.buffer;
    this.view = new DataView(this.buffer);
    // Fixed type -> field name -> { at, read }, or null for a field left to the field API.
    this.layouts = new Map();
    // Whether the common layout above holds; unknown until the first entity.
    this.commonLayout = null;
    // The answers of the field API, by the bytes of an entity's colour and by the object an
    // entity's reference resolves to: both depend on nothing else.
    this.colors = new Map();
    // The bytes of the last colour asked for, and its answer: entities in a row mostly share it.
    this.colorWords = new Uint32Array(ENTITY_COLOR.words);
    this.lastColor = undefined;
    this.referenced = new Map();
    // Whether this drawing's texts are the module's UTF-8 strings, which the field API answers
    // as the module decodes them: unknown until a text of two characters or more was compared,
    // false when the package's wrapper decodes texts itself.
    this.narrowTexts = null;
  }

  // The text field at address at as answer() gives it. A drawing of wide-character texts, read
  // as UTF-8, would stop each at its first character's zero byte, and is left to the field API.
  text(at, answer) {
    const pointer = this.memory().getUint32(at, true);
    if (pointer && this.narrowText) return this.codePageText(pointer);
    if (!pointer || this.narrowTexts === false) return answer();
    const text = decodeUnicodeEscapes(this.m.UTF8ToString(pointer));
    if (this.narrowTexts) return text;
    const answered = answer();
    if (typeof answered === 'string' && answered.length >= 2) this.narrowTexts = answered === text;
    return answered;
  }

  // The zero-ended code-page text at address pointer, as the drawing's code page reads it.
  codePageText(pointer) {
    const bytes = this.m.HEAPU8;
    let end = pointer;
    while (end < bytes.length && bytes[end] !== 0) end++;
    return decodeUnicodeEscapes(this.narrowText.decode(bytes.subarray(pointer, end)));
  }

  // Checks the common layout on one entity (ent and its tio) against the field API (lib).
  checkCommonLayout(lib, ent, tio) {
    const view = this.memory();
    const color = lib.dwg_dynapi_common_value(tio, 'color').data;
    this.commonLayout =
      Object.entries(ENTITY_REFERENCES).every(([name, at]) => lib.dwg_dynapi_common_value(tio, name).data === view.getUint32(ent + at, true)) &&
      color?.index === view.getInt16(ent + ENTITY_COLOR.at, true) && color?.rgb === view.getUint32(ent + ENTITY_COLOR.at + 8, true);
  }

  // The colour of an entity as answer(ent) gives it, asked once for each distinct colour.
  color(ent, answer) {
    if (!this.commonLayout) return answer(ent);
    const view = this.memory();
    const words = this.colorWords;
    let same = this.lastColor !== undefined;
    for (let i = 0; i < ENTITY_COLOR.words; i++) {
      const word = view.getUint32(ent + ENTITY_COLOR.at + 4 * i, true);
      same &&= word === words[i];
      words[i] = word;
    }
    if (same) return this.lastColor;
    const key = words.join();
    let color = this.colors.get(key);
    if (color === undefined) this.colors.set(key, (color = answer(ent)));
    this.lastColor = color;
    return color;
  }

  // What answer(ent) gives for one common reference of an entity ("layer", "ltype" or
  // "ownerhandle"): asked once for each object referred to, and for every unresolved reference.
  reference(ent, name, answer) {
    if (!this.commonLayout) return answer(ent);
    const view = this.memory();
    const ref = view.getUint32(ent + ENTITY_REFERENCES[name], true);
    const target = ref ? view.getUint32(ref, true) : 0;
    if (!target) return answer(ent);
    let value = this.referenced.get(target);
    if (value === undefined) this.referenced.set(target, (value = answer(ent)));
    return value;
  }

  // The decoder's memory, seen afresh after it grew (which detaches the buffer seen before).
  memory() {
    if (this.buffer.byteLength === 0) this.view = new DataView((this.buffer = this.m.HEAPU8.buffer));
    return this.view;
  }

  // How to read one field of an object of this fixed type (tio one of them), or null.
  layout(type, name, tio) {
    let fields = this.layouts.get(type);
    if (!fields) this.layouts.set(type, (fields = new Map()));
    let found = fields.get(name);
    if (found === undefined) {
      const fieldType = DIRECT_FIELDS.get(type)?.[name];
      const offset = fieldType ? this.m.dwg_dynapi_entity_field_offset(tio, name) : -1;
      found = offset >= 0 ? { at: offset, read: TYPE_READ.get(fieldType), text: fieldType === 'T' } : null;
      fields.set(name, found);
    }
    return found;
  }
}
