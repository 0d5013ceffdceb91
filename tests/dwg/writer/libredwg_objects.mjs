// Prints what LibreDWG decodes of the objects the bridge's staging does not keep (clip filters,
// mesh polylines and their vertices; a face's corner indexes are not in its field interface), one object a line: its DXF name, then "name=value" fields
// as JSON. Usage: node libredwg_objects.mjs FILE
import fs from 'node:fs';
import { DwgAccess, loadLibreDwg } from '../../../dwg/bridge/lib/dwg_access.mjs';

const FIELDS = {
  SPATIAL_FILTER: ['num_clip_verts', 'display_boundary_on', 'front_clip_on', 'back_clip_on'],
  DICTIONARY: ['numitems'],
  POLYLINE_PFACE: ['numverts', 'numfaces'],
  POLYLINE_MESH: ['num_m_verts', 'num_n_verts', 'curve_type'],
  VERTEX_PFACE: ['point'],
  VERTEX_MESH: ['point'],
  VERTEX_PFACE_FACE: ['flag'],
  WIPEOUT: ['num_clip_verts', 'clip_boundary_type'],
  SPLINE: ['num_fit_pts', 'scenario'],
};

const dwg = new DwgAccess(await loadLibreDwg(), new Uint8Array(fs.readFileSync(process.argv[2])));
const lines = [];
for (let i = 0; i < dwg.objectCount; i++) {
  const obj = dwg.object(i);
  const name = dwg.typeName(obj);
  const fields = FIELDS[name];
  if (!fields) continue;
  const tio = name === 'DICTIONARY' || name === 'SPATIAL_FILTER' ? dwg.objectTio(obj) : dwg.entityTio(obj);
  const values = {};
  for (const field of fields) values[field] = dwg.field(tio, field);
  if (name === 'SPATIAL_FILTER') values.clip_verts = dwg.points2d(dwg.field(tio, 'clip_verts'), values.num_clip_verts);
  lines.push(`${name} ${JSON.stringify(values, (k, v) => (typeof v === 'bigint' ? Number(v) : v))}`);
}
dwg.close();
console.log(lines.join('\n'));
