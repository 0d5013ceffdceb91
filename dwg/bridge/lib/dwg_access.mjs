// Reading a decoded drawing through LibreDWG's field API: opening the file with the raw reader,
// object iteration, handles, field values and references. The commonest fields are read straight
// from the decoder's memory, with the same answers.
import fs from 'node:fs';
import { LibreDwg, createModule, dwgCodePageToEncoding } from '@mlightcad/libredwg-web';
import { FieldReader, READ } from './field_reader.mjs';
import { BridgeFailure, EXIT_OUT_OF_MEMORY } from './failures.mjs';

// The format version byte of R2007 files, the first whose texts are wide characters.
const R2007_FORMAT = 0x1b;
// LibreDWG's error bits from this one up mean that the drawing could not be read.
const CRITICAL_ERROR = 128;
// The code page a drawing's texts are read in where the file names none this reader knows: the
// DXF import's default too.
const DEFAULT_TEXT_ENCODING = 'windows-1252';
const OUT_OF_MEMORY_ERROR = 8192;

// The decoder's WebAssembly module, compiled from the package's own file, so that another
// thread may compile it while the decoding thread starts.
export async function compileDecoderModule() {
  const file = new URL('../wasm/libredwg-web.wasm', import.meta.resolve('@mlightcad/libredwg-web'));
  return WebAssembly.compile(await fs.promises.readFile(file));
}

// With a compiled decoder module (or a promise of one, compiled while this thread started),
// only instantiates it; without one, compiles the package's own module first.
export async function loadLibreDwg(compiledModule = null) {
  if (!compiledModule) return LibreDwg.create();
  const module = await compiledModule;
  // The glue awaits what the hook returns as the module's exports.
  const instance = await createModule({
    instantiateWasm: (imports, receiveInstance) =>
      WebAssembly.instantiate(module, imports).then((made) => receiveInstance(made)),
  });
  return LibreDwg.createByWasmInstance(instance);
}

export class DwgAccess {
  // Decodes bytes with the raw reader; the wrapper's reader only warns on errors.
  constructor(lib, bytes) {
    this.lib = lib;
    this.m = lib.wasmInstance;
    const name = 'input.dwg';
    this.m.FS.writeFile(name, bytes);
    let result;
    try {
      result = this.m.dwg_read_file(name);
    } finally {
      this.m.FS.unlink(name);
    }
    this.errorCode = result.error;
    if (result.error & OUT_OF_MEMORY_ERROR) {
      if (result.data) this.m.dwg_abandon(result.data);
      throw new BridgeFailure('DWG decode ran out of memory', EXIT_OUT_OF_MEMORY);
    }
    if (result.error >= CRITICAL_ERROR || !result.data) {
      if (result.data) this.m.dwg_free(result.data);
      throw new BridgeFailure(`DWG decode failed: LibreDWG error ${result.error}`);
    }
    this.data = result.data;
    // The format version byte of the file header: 0x15 for R14, 0x17 for R2000, and so on.
    this.formatVersion = lib.dwg_get_version_type(this.data)?.version ?? 0;
    this.objectCount = this.m.dwg_get_num_objects(this.data);
    // Every drawing holds at least its model-space record and layer 0: a decode with no object
    // at all read a damaged file, which must not pass for an empty drawing.
    if (this.objectCount === 0) {
      this.close();
      throw new BridgeFailure(`DWG decode found no objects (LibreDWG error ${result.error}); the file may be truncated or damaged`);
    }
    this.fields = new FieldReader(this.m, this.formatVersion < R2007_FORMAT ? codePageDecoder(lib.dwg_get_codepage(this.data)) : null);
    if (lib.decoder) this.fields.narrowTexts = false;
    for (let i = 0; i < this.objectCount; i++) {
      const obj = this.object(i);
      const ent = this.entity(obj);
      if (!ent) continue;
      this.fields.checkCommonLayout(lib, ent, this.entityTio(obj));
      break;
    }
    // The object whose type the last field read looked up.
    this.typedTio = 0;
    this.tioType = -1;
  }

  close() {
    if (this.data) this.m.dwg_free(this.data);
    this.data = 0;
  }

  object(index) {
    return this.m.dwg_get_object(this.data, index);
  }
  fixedType(obj) {
    return this.m.dwg_object_get_fixedtype(obj);
  }
  typeName(obj) {
    return this.m.dwg_object_get_dxfname(obj);
  }
  // Straight from the module: the wrapper answers through a proxy, which costs more than the call.
  handle(obj) {
    return obj ? this.m.dwg_obj_get_handle_value(obj) : 0n;
  }
  objectTio(obj) {
    return this.m.dwg_object_to_object_tio(obj);
  }
  entity(obj) {
    return this.m.dwg_object_to_entity(obj);
  }
  entityTio(obj) {
    return this.m.dwg_object_to_entity_tio(obj);
  }
  // A field of an object or entity (its type-specific part).
  field(tio, name) {
    const direct = tio ? this.fields.layout(this.typeOfTio(tio), name, tio) : null;
    if (!direct) return this.lib.dwg_dynapi_entity_data(tio, name);
    if (direct.text) return this.fields.text(tio + direct.at, () => this.lib.dwg_dynapi_entity_data(tio, name));
    return direct.read(this.fields.memory(), tio + direct.at);
  }
  // The fixed type of the object whose type-specific part is tio, found the way the field API
  // finds it: through the common part the first member points to, whose first is the index.
  typeOfTio(tio) {
    if (tio !== this.typedTio) {
      const view = this.fields.memory();
      const index = view.getUint32(view.getUint32(tio, true), true);
      this.typedTio = tio;
      this.tioType = index < this.objectCount ? this.fixedType(this.object(index)) : -1;
    }
    return this.tioType;
  }
  header(name) {
    return this.lib.dwg_dynapi_header_data(this.data, name);
  }
  // The absolute handle a reference pointer holds, 0n for none.
  refHandle(refPtr) {
    return refPtr ? BigInt(this.m.dwg_ref_get_absref(refPtr)) : 0n;
  }
  // The owner of an object that is no entity (a dictionary, a filter), 0n for none.
  objectOwnerHandle(obj) {
    const object = obj ? this.m.dwg_object_to_object(obj) : 0;
    return object ? this.refHandle(this.m.dwg_object_object_get_ownerhandle(object)) : 0n;
  }
  // The object of an absolute handle, 0 when the drawing has none.
  resolveHandle(handle) {
    return handle ? this.m.dwg_resolve_handle_silent(this.data, handle) : 0;
  }
  // A field of a structure LibreDWG keeps inside an entity (a multileader's context, its
  // leaders and lines) at address ptr, by the structure's name.
  subclassField(ptr, subclass, name) {
    return this.lib.dwg_dynapi_subclass_data(ptr, subclass, name);
  }
  // A text field of such a structure. The field API reads every one as wide characters, which
  // only files from R2007 on hold; before, texts are the decoder's own UTF-8 strings.
  subclassText(ptr, subclass, name) {
    if (this.formatVersion >= R2007_FORMAT) return this.subclassField(ptr, subclass, name) ?? '';
    const pointer = this.fields.memory().getUint32(ptr + this.lib.dwg_dynapi_subclass_field_offset(subclass, name), true);
    return pointer ? this.fields.codePageText(pointer) : '';
  }
  // The index-th structure of an array of them that starts at ptr.
  subclassElement(ptr, subclass, index) {
    return ptr + index * this.lib.dwg_dynapi_subclass_size(subclass);
  }
  // The address of a structure kept inside another.
  subclassAddress(ptr, subclass, name) {
    return ptr + this.lib.dwg_dynapi_subclass_field_offset(subclass, name);
  }
  // The address of a structure kept inside an entity's type-specific part.
  fieldAddress(tio, name) {
    return tio + this.lib.dwg_dynapi_entity_field_offset(tio, name);
  }
  // The objects an owner holds as sub-entities: polyline vertices, insert attributes.
  *subEntities(obj) {
    for (let v = this.m.get_first_owned_subentity(obj); v; v = this.m.get_next_owned_subentity(obj, v)) yield v;
  }
  // Arrays of doubles and of points, read from memory as the API's array conversions give them.
  doubles(ptr, count) {
    return this.array(ptr, count, 8, READ.double);
  }
  points2d(ptr, count) {
    return this.array(ptr, count, 16, READ.point2d);
  }
  points3d(ptr, count) {
    return this.array(ptr, count, 24, READ.point3d);
  }
  array(ptr, count, stride, read) {
    if (!(count > 0) || !ptr) return [];
    const view = this.fields.memory();
    const values = new Array(count);
    for (let i = 0; i < count; i++) values[i] = read(view, ptr + i * stride);
    return values;
  }
  points4d(ptr, count) {
    return count > 0 && ptr ? this.lib.dwg_ptr_to_point4d_array(ptr, count) : [];
  }
  hatchPaths(ptr, count) {
    return count > 0 && ptr ? this.lib.dwg_ptr_to_hatch_path_array(ptr, count) : [];
  }
  hatchLines(ptr, count) {
    return count > 0 && ptr ? this.lib.dwg_ptr_to_hatch_defline_array(ptr, count) : [];
  }
  hatchGradientColors(ptr, count) {
    return count > 0 && ptr ? this.lib.dwg_ptr_to_hatch_gradient_color_array(ptr, count) : [];
  }
  mlineVertices(ptr, count) {
    return count > 0 && ptr ? this.lib.dwg_ptr_to_mline_vertex_array(ptr, count) : [];
  }
  // Entity common data.
  entmode(ent) {
    return this.m.dwg_object_entity_get_entmode(ent);
  }
  ownerHandle(ent) {
    return this.fields.reference(ent, 'ownerhandle', (e) => BigInt(this.lib.dwg_object_entity_get_ownerhandle_object(e).absolute_ref ?? 0));
  }
  layerHandle(ent) {
    return this.fields.reference(ent, 'layer', (e) => BigInt(this.lib.dwg_object_entity_get_layer_object_ref(e).absolute_ref ?? 0));
  }
  linetypeHandle(ent) {
    return this.fields.reference(ent, 'ltype', (e) => BigInt(this.lib.dwg_object_entity_get_ltype_object_ref(e).absolute_ref ?? 0));
  }
  invisible(ent) {
    return this.m.dwg_object_entity_get_invisible(ent) !== 0;
  }
  linetypeFlags(ent) {
    return this.m.dwg_object_entity_get_ltype_flags(ent);
  }
  linetypeScale(ent) {
    return this.m.dwg_object_entity_get_ltype_scale(ent);
  }
  color(ent) {
    return this.fields.color(ent, (e) => this.lib.dwg_object_entity_get_color_object(e));
  }
}

// The decoder of the texts of a drawing before R2007, which the file holds as bytes of its code
// page. No such file holds UTF-8, which the package names for the pages it has no table of.
function codePageDecoder(codePage) {
  const encoding = dwgCodePageToEncoding(codePage);
  try {
    return new TextDecoder(encoding && encoding !== 'utf-8' ? encoding : DEFAULT_TEXT_ENCODING);
  } catch {
    return new TextDecoder(DEFAULT_TEXT_ENCODING);
  }
}

export function handleText(handle) {
  return handle.toString(16).toUpperCase();
}
