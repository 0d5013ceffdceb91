// Decoded DWG objects built in code, for the entity kinds the test DWG writer cannot produce,
// and the access object the bridge's mapping reads them through.

export const p = (x, y, z = 0) => ({ x, y, z });

export const tables = {
  layerIndex: new Map([[2n, 0]]),
  blockIndex: new Map([[40n, 0], [41n, 1]]),
  paperSpace: -1,
  dimStyleNames: new Map([[27n, 'ISO-25']]),
  textStyleNames: new Map([[17n, 'Standard']]),
  clipsByInsert: new Map(),
  modelSpace: 30n,
  linetypeNames: new Map([[7n, 'DASHED'], [8n, 'MyPattern']]),
};

// A decoded object: its fixed type and fields, in model space on layer "0" by default.
export function decoded(type, fields, extra = {}) {
  return { type, fields, handle: 0x2fn, entmode: 2, owner: 0n, color: { index: 256 }, ltflags: 0, ltype: 0n, subs: [], invisible: false, ...extra };
}

// The access object the mapping reads decoded objects through.
export const dwg = {
  entity: (o) => o,
  entityTio: (o) => o,
  field: (o, name) => o.fields[name],
  fixedType: (o) => o.type,
  handle: (o) => o.handle,
  entmode: (o) => o.entmode,
  ownerHandle: (o) => o.owner,
  layerHandle: () => 2n,
  linetypeHandle: (o) => o.ltype,
  linetypeFlags: (o) => o.ltflags,
  linetypeScale: () => 1,
  color: (o) => o.color,
  refHandle: (ref) => ref ?? 0n,
  subEntities: (o) => o.subs,
  doubles: (values) => values ?? [],
  points2d: (values) => values ?? [],
  points3d: (values) => values ?? [],
  points4d: (values) => values ?? [],
  // Structures inside an entity are plain objects here: a field of one is its property.
  fieldAddress: (o, name) => o.fields[name],
  subclassField: (ptr, subclass, name) => ptr?.[name],
  subclassText: (ptr, subclass, name) => ptr?.[name] ?? '',
  subclassElement: (array, subclass, index) => array[index],
  subclassAddress: (ptr, subclass, name) => ptr[name],
  invisible: (o) => o.invisible,
  hatchGradientColors: (values) => values ?? [],
  hatchPaths: (values) => values ?? [],
  hatchLines: (values) => values ?? [],
  mlineVertices: (values) => values ?? [],
  lib: { dwg_entity_get_dimstyle_name: (o) => o.fields.dimstyleName },
};

// A polyline boundary path of a HATCH: the square (0, 0) to (2, 2) whose last side, from (0, 2)
// back to (0, 0), bulges out as a half circle.
export const squarePath = { flag: 2, num_segs_or_paths: 4, polyline_paths: [
  { point: p(0, 0), bulge: 0 }, { point: p(2, 0), bulge: 0 }, { point: p(2, 2), bulge: 0 }, { point: p(0, 2), bulge: 1 },
] };

// A multiline vertex with its miter and the distance of each element along it.
export function mlineVertex(x, y, miter, distances) {
  return { vertex: p(x, y), miter_direction: miter, lines: distances.map((d) => ({ segparms: [d, 0] })) };
}
