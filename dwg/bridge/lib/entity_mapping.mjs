// Decoded DWG entities as staged entity records. Entities in an object coordinate system with
// the extrusion (0, 0, -1) are mirrored into the plane; other systems, and kinds the staging
// format cannot carry, are omitted with a reason. What is staged only approximately is noted.
// What the program interprets the same way for DXF is staged as the file holds it: fit points,
// colour indices, attribute tags, leaders and clipping boundaries.
import {
  dimensionSource, faceSource, fieldsSource, raySource, RAY_ALONE, XLINE_AGAINST, XLINE_ALONG,
} from './cad_sources.mjs';
import { CONSTANT_ATTRIBUTE, colorWord, linetypeCode } from './drawing_tables.mjs';
import { handleText } from './dwg_access.mjs';
import { omit, orientation, planeOf, xy } from './entity_plane.mjs';
import { ellipseToExactNurbs } from './exact_ellipse.mjs';
import { hatchLoops } from './hatch_boundary.mjs';
import { LEADER_MAPPERS } from './leader_mapping.mjs';
import { OmitError } from './staging_records.mjs';

// Objects that belong to another entity (block ends, vertices, attributes) and are staged with it.
const PARTS = new Set([2, 4, 5, 6, 10, 11, 12, 13, 14]);

const DIMENSION_KINDS = new Map([[21, 0], [22, 1], [24, 2], [26, 3], [25, 4]]);
// Ordinate, three-point angular, arc length and jogged radius dimensions: the staging format has
// no kind for them.
const BLOCK_DIMENSIONS = [20, 23, 526, 652];
const ACAD_TABLE = 721;
const IMAGE = 647;
const WIPEOUT = 730;
// Clip polygons with more vertices are not read back.
const MAX_CLIP_VERTICES = 4096;

// The fields that place a text outside the drawing plane, or null for a text in it: an
// extrusion other than (0, 0, 1), a thickness or an elevation. The DXF writer refuses a text
// whose source carries them, rather than flattening it.
function textSpatialFields(dwg, tio, elevation) {
  const extrusion = dwg.field(tio, 'extrusion');
  const thickness = dwg.field(tio, 'thickness') ?? 0;
  if (orientation(extrusion) > 0 && thickness === 0 && elevation === 0) return null;
  const normal = extrusion ?? { x: 0, y: 0, z: 1 };
  return [['Normal', 3, [normal.x ?? 0, normal.y ?? 0, normal.z ?? 1]], ['Thickness', 1, [thickness]], ['Elevation', 1, [elevation]]];
}

// A direction the drawing gives, or null for none a finite value could stage.
function tangentOf(v) {
  if (!v || !Number.isFinite(v.x ?? 0) || !Number.isFinite(v.y ?? 0)) return null;
  return [v.x ?? 0, v.y ?? 0];
}

// A SPLINE of fit points only, staged with them and its end tangents: the program finds the curve.
function fitPointSpline(dwg, tio) {
  const fit = dwg.points3d(dwg.field(tio, 'fit_pts'), dwg.field(tio, 'num_fit_pts') ?? 0).map((p) => [p.x, p.y]);
  if (fit.length < 2) omit('spline with fewer than two fit points');
  return {
    type: 5,
    vertices: [],
    closed: !!dwg.field(tio, 'closed_b'),
    fit: { points: fit, start: tangentOf(dwg.field(tio, 'beg_tan_vec')), end: tangentOf(dwg.field(tio, 'end_tan_vec')) },
  };
}

// The boundary of an IMAGE or WIPEOUT in drawing coordinates: its clip polygon, or its whole
// frame when clipping is off, from pixel coordinates whose pixel centres are whole numbers.
function imageFrame(dwg, tio) {
  const origin = dwg.field(tio, 'pt0') ?? { x: 0, y: 0, z: 0 };
  const u = dwg.field(tio, 'uvec') ?? { x: 1, y: 0, z: 0 };
  const v = dwg.field(tio, 'vvec') ?? { x: 0, y: 1, z: 0 };
  const size = dwg.field(tio, 'image_size') ?? { x: 0, y: 0 };
  let pixels = [];
  if (dwg.field(tio, 'clipping')) {
    pixels = dwg.points2d(dwg.field(tio, 'clip_verts'), dwg.field(tio, 'num_clip_verts') ?? 0).map((p) => [p.x, p.y]);
  }
  if (pixels.length < 2) pixels = [[-0.5, -0.5], [size.x - 0.5, size.y - 0.5]];
  if (pixels.length === 2) {
    const [a, b] = pixels;
    pixels = [a, [b[0], a[1]], b, [a[0], b[1]]];
  }
  const first = pixels[0];
  const last = pixels[pixels.length - 1];
  if (pixels.length > 3 && first[0] === last[0] && first[1] === last[1]) pixels.pop();
  const loop = pixels.map(([x, y]) => [origin.x + u.x * (x + 0.5) + v.x * (y + 0.5), origin.y + u.y * (x + 0.5) + v.y * (y + 0.5)]);
  return { origin, u, v, size, loop };
}

function gradientFirstColor(dwg, tio) {
  const count = dwg.field(tio, 'num_colors') ?? 0;
  const first = dwg.hatchGradientColors(dwg.field(tio, 'colors'), count)[0];
  const color = first?.color ?? first;
  if (!color) return null;
  return colorWord({ index: color.index ?? 7, rgb: color.rgb ?? 0, method: color.method ?? 0 });
}

export function isStagedPart(type) {
  return PARTS.has(type);
}

// The owner definition index of an entity, or null when it belongs to no block.
function ownerIndex(dwg, tables, ent) {
  const mode = dwg.entmode(ent);
  if (mode === 2) return -1;
  if (mode === 1) return tables.paperSpace >= 0 ? tables.paperSpace : null;
  const owner = dwg.ownerHandle(ent);
  if (owner === tables.modelSpace) return -1;
  return tables.blockIndex.get(owner) ?? null;
}

function common(dwg, tables, obj, ent, owner = ownerIndex(dwg, tables, ent)) {
  if (owner === null) omit('owner is not a block');
  const color = dwg.color(ent);
  const byLayer = color.index === 256 || color.index === 0;
  const flags = dwg.linetypeFlags(ent);
  let code = null;
  if (flags === 2) code = 0;
  else if (flags === 3) code = linetypeCode(tables, dwg.linetypeHandle(ent));
  const handle = dwg.handle(obj);
  const scale = dwg.linetypeScale(ent);
  const { word, trueColor } = byLayer ? { word: 256, trueColor: false } : colorWord(color);
  return {
    // A wipeout switched invisible still masks; its frameShown says so instead.
    invisible: dwg.fixedType(obj) !== WIPEOUT && dwg.invisible(ent),
    layer: tables.layerIndex.get(dwg.layerHandle(ent)) ?? 0,
    colorByLayer: byLayer,
    colorWord: word,
    trueColor,
    linetypeByLayer: code === null,
    linetypeCode: code ?? 0,
    linetypeScale: Number.isFinite(scale) && scale > 0 ? scale : 1,
    owner,
    handle: handleText(handle),
    numericHandle: handle,
  };
}

// Widths lie in the polyline's plane, so the source says it is planar: saving the drawing as
// DXF writes them from the path itself.
function widthSource(starts, ends) {
  if (!starts.some((w) => w !== 0) && !ends.some((w) => w !== 0)) return null;
  return fieldsSource([
    ['Polyline.StartWidths', 1, starts], ['Polyline.EndWidths', 1, ends], ['Kalvenor.Planar', 1, [1]],
  ]);
}

function polylineVertices(dwg, obj, vertexType) {
  const vertices = [];
  for (const v of dwg.subEntities(obj)) {
    if (dwg.fixedType(v) !== vertexType) continue;
    const tio = dwg.entityTio(v);
    if ((dwg.field(tio, 'flag') ?? 0) & 16) continue; // spline frame control point
    vertices.push(tio);
  }
  return vertices;
}

const MAPPERS = {
  19(dwg, tio) {
    return [{ type: 1, start: xy(dwg.field(tio, 'start')), end: xy(dwg.field(tio, 'end')) }];
  },
  27(dwg, tio) {
    return [{ type: 2, position: [dwg.field(tio, 'x'), dwg.field(tio, 'y')] }];
  },
  18(dwg, tio) {
    const plane = planeOf(dwg, tio);
    return [{ type: 3, center: plane.point(xy(dwg.field(tio, 'center'))), radius: dwg.field(tio, 'radius') }];
  },
  17(dwg, tio) {
    const plane = planeOf(dwg, tio);
    const start = dwg.field(tio, 'start_angle');
    const end = dwg.field(tio, 'end_angle');
    return [{
      type: 4,
      center: plane.point(xy(dwg.field(tio, 'center'))),
      radius: dwg.field(tio, 'radius'),
      // A mirrored arc runs the other way round: its ends swap.
      startAngle: plane.mirrored ? plane.angle(end) : start,
      endAngle: plane.mirrored ? plane.angle(start) : end,
    }];
  },
  77(dwg, tio) {
    const plane = planeOf(dwg, tio);
    const count = dwg.field(tio, 'num_points') ?? 0;
    const points = dwg.points2d(dwg.field(tio, 'points'), count).map((p) => plane.point([p.x, p.y]));
    const bulgeCount = dwg.field(tio, 'num_bulges') ?? 0;
    const bulges = dwg.doubles(dwg.field(tio, 'bulges'), bulgeCount);
    const widthCount = dwg.field(tio, 'num_widths') ?? 0;
    const widths = dwg.doubles(dwg.field(tio, 'widths'), widthCount * 2);
    const constant = dwg.field(tio, 'const_width') ?? 0;
    const starts = points.map((_, i) => (i < widthCount ? widths[2 * i] : constant));
    const ends = points.map((_, i) => (i < widthCount ? widths[2 * i + 1] : constant));
    return [{
      type: 5,
      vertices: points,
      bulges: points.map((_, i) => (plane.mirrored ? -1 : 1) * (bulges[i] ?? 0)),
      closed: ((dwg.field(tio, 'flag') ?? 0) & 512) !== 0,
      source: widthSource(starts, ends),
    }];
  },
  15(dwg, tio, obj) {
    const plane = planeOf(dwg, tio);
    const vertices = polylineVertices(dwg, obj, 10);
    const points = [];
    const bulges = [];
    const starts = [];
    const ends = [];
    for (const v of vertices) {
      points.push(plane.point(xy(dwg.field(v, 'point'))));
      bulges.push((plane.mirrored ? -1 : 1) * (dwg.field(v, 'bulge') ?? 0));
      const start = dwg.field(v, 'start_width') ?? 0;
      starts.push(Math.abs(start));
      ends.push(start < 0 ? Math.abs(start) : dwg.field(v, 'end_width') ?? 0);
    }
    return [{ type: 5, vertices: points, bulges, closed: ((dwg.field(tio, 'flag') ?? 0) & 1) !== 0, source: widthSource(starts, ends) }];
  },
  16(dwg, tio, obj) {
    const points = polylineVertices(dwg, obj, 11).map((v) => xy(dwg.field(v, 'point')));
    return [{ type: 5, vertices: points, bulges: points.map(() => 0), closed: ((dwg.field(tio, 'flag') ?? 0) & 1) !== 0 }];
  },
  36(dwg, tio) {
    const count = dwg.field(tio, 'num_ctrl_pts') ?? 0;
    if (count === 0) return [fitPointSpline(dwg, tio)];
    const control = dwg.points4d(dwg.field(tio, 'ctrl_pts'), count);
    const knots = dwg.doubles(dwg.field(tio, 'knots'), dwg.field(tio, 'num_knots') ?? 0);
    const weighted = !!dwg.field(tio, 'weighted') || !!dwg.field(tio, 'rational');
    const closed = !!dwg.field(tio, 'closed_b');
    const flags = (closed ? 1 : 0) | (dwg.field(tio, 'periodic') ? 2 : 0) | (weighted ? 4 : 0) | 8;
    return [{
      type: 5,
      vertices: [],
      closed,
      spline: {
        degree: dwg.field(tio, 'degree'),
        flags,
        control: control.map((p) => [p.x, p.y]),
        weights: control.map((p) => (weighted ? p.w : 1)),
        knots,
      },
    }];
  },
  35(dwg, tio) {
    const extrusion = dwg.field(tio, 'extrusion');
    if (orientation(extrusion) === 0) omit('object coordinate system not in the drawing plane');
    const center = dwg.field(tio, 'center') ?? {};
    const major = dwg.field(tio, 'sm_axis') ?? {};
    const normal = extrusion ?? { x: 0, y: 0, z: 1 };
    const ratio = dwg.field(tio, 'axis_ratio');
    const start = dwg.field(tio, 'start_angle');
    const end = dwg.field(tio, 'end_angle');
    const result = ellipseToExactNurbs({
      center: xy(center), major: xy(major), ratio, start, end, extrusionZ: extrusion?.z ?? 1,
    });
    if (!result.ok) omit(result.reason);
    // The ellipse as the drawing gives it, which the program keeps beside the exact curve.
    const source = fieldsSource([
      ['Ellipse.Center', 3, [center.x ?? 0, center.y ?? 0, center.z ?? 0]],
      ['Ellipse.MajorAxis', 3, [major.x ?? 0, major.y ?? 0, major.z ?? 0]],
      ['Ellipse.Extrusion', 3, [normal.x ?? 0, normal.y ?? 0, normal.z ?? 1]],
      ['Ellipse.Ratio', 1, [ratio]], ['Ellipse.Start', 1, [start]], ['Ellipse.End', 1, [end]],
    ]);
    return [{ type: 5, vertices: [], closed: result.closed, spline: result.spline, source }];
  },
  1: textMapper(false),
  3: textMapper(true),
  44(dwg, tio) {
    // The insertion point and the direction of an MTEXT are in drawing coordinates already.
    const direction = dwg.field(tio, 'x_axis_dir') ?? { x: 1, y: 0 };
    const height = dwg.field(tio, 'text_height');
    const spacing = dwg.field(tio, 'linespace_factor') ?? 1;
    const insert = dwg.field(tio, 'ins_pt');
    const spatial = textSpatialFields(dwg, tio, insert?.z ?? 0);
    return [{
      type: 7,
      insert: xy(insert),
      height,
      rotation: Math.atan2(direction.y, direction.x),
      width: dwg.field(tio, 'rect_width') ?? 0,
      content: dwg.field(tio, 'text') ?? '',
      // The height and spacing fields keep the line spacing; the attachment point names the
      // point of the block the insertion point stands for, which the program moves to the block's
      // top-left corner; an MTEXT in the drawing's plane says so, so that saving the drawing as
      // DXF keeps it.
      source: fieldsSource([
        ['Text.Height', 1, [height]], ['Text.LineSpacing', 1, [spacing > 0 ? spacing : 1]],
        ['Text.Attachment', 1, [dwg.field(tio, 'attachment') ?? 1]],
        ...(spatial ?? [['Text.Planar', 1, [1]]]),
      ]),
    }];
  },
  7: insertMapper,
  8: insertMapper,
  [ACAD_TABLE]: tableMapper,
  31: solidMapper,
  32: solidMapper,
  28(dwg, tio) {
    const corners = ['corner1', 'corner2', 'corner3', 'corner4'].map((k) => {
      const p = dwg.field(tio, k) ?? {};
      return [p.x ?? 0, p.y ?? 0, p.z ?? 0];
    });
    const loop = corners.map((p) => [p[0], p[1]]);
    if (loop[3][0] === loop[2][0] && loop[3][1] === loop[2][1]) loop.pop();
    return [{
      type: 15, first: loop[0], second: loop[1], loops: [loop], closed: true,
      source: faceSource(corners, dwg.field(tio, 'invis_flags') ?? 0),
    }];
  },
  34(dwg, tio) {
    const number = (name, fallback = 0) => {
      const value = dwg.field(tio, name);
      return typeof value === 'number' ? value : fallback;
    };
    return [{
      type: 11,
      center: xy(dwg.field(tio, 'center')),
      width: number('width'),
      height: number('height'),
      viewCenter: xy(dwg.field(tio, 'VIEWCTR')),
      viewTarget: xy(dwg.field(tio, 'view_target')),
      viewHeight: number('VIEWSIZE'),
      twist: number('twist_angle'),
      lensLength: number('lens_length', 50),
      frontClip: number('front_clip_z'),
      backClip: number('back_clip_z'),
      snapAngle: number('SNAPANG'),
      snapBase: xy(dwg.field(tio, 'SNAPBASE')),
      snapSpacing: xy(dwg.field(tio, 'SNAPUNIT')),
      gridSpacing: xy(dwg.field(tio, 'GRIDUNIT')),
      statusFlags: number('status_flag') | 0,
      renderMode: number('render_mode'),
      styleSheet: dwg.field(tio, 'style_sheet') ?? '',
    }];
  },
  47(dwg, tio) {
    const count = dwg.field(tio, 'num_verts') ?? 0;
    const elements = dwg.field(tio, 'num_lines') ?? 0;
    if (count < 2 || elements < 1) omit('multiline without elements');
    const vertices = dwg.mlineVertices(dwg.field(tio, 'verts'), count);
    // Each element runs at its own distance along the miter of every vertex; breaks in an
    // element are not kept.
    const paths = [];
    for (let i = 0; i < elements; i++) {
      paths.push(vertices.map((v) => {
        const distance = v.lines?.[i]?.segparms?.[0] ?? 0;
        return [v.vertex.x + v.miter_direction.x * distance, v.vertex.y + v.miter_direction.y * distance];
      }));
    }
    return [{ type: 9, paths, closed: ((dwg.field(tio, 'flags') ?? 0) & 2) !== 0 }];
  },
  78(dwg, tio, obj, tables, notes) {
    const plane = planeOf(dwg, tio);
    const loops = hatchLoops(dwg.hatchPaths(dwg.field(tio, 'paths'), dwg.field(tio, 'num_paths') ?? 0));
    // The model has no gradients: a gradient fills with its first colour.
    let gradient = null;
    if (dwg.field(tio, 'is_gradient_fill')) {
      gradient = gradientFirstColor(dwg, tio);
      if (gradient === null) omit('gradient hatch without colours');
      notes.push('gradient hatch filled with its first colour');
    }
    const solid = gradient !== null || !!dwg.field(tio, 'is_solid_fill');
    const lines = solid ? [] : dwg.hatchLines(dwg.field(tio, 'deflines'), dwg.field(tio, 'num_deflines') ?? 0);
    if (!solid && lines.length === 0) omit('pattern hatch without pattern lines');
    const scale = dwg.field(tio, 'scale_spacing');
    // Loops and pattern lines stay in the hatch's plane; the frame places them, mirrored or not.
    return [{
      type: 10,
      origin: [0, 0],
      xAxis: plane.mirrored ? [-1, 0] : [1, 0],
      yAxis: [0, 1],
      patternName: gradient !== null ? 'SOLID' : dwg.field(tio, 'name') ?? '',
      solid,
      patternScale: scale > 0 ? scale : 1,
      patternAngle: dwg.field(tio, 'angle') ?? 0,
      loops,
      patternLines: lines.map((l) => ({ angle: l.angle, base: xy(l.pt0), offset: xy(l.offset), dashes: l.dashes ?? [] })),
      closed: true,
      ...(gradient !== null ? { ownColor: gradient } : {}),
    }];
  },
  [WIPEOUT](dwg, tio, obj) {
    if (dwg.field(tio, 'clip_mode')) omit('inverted WIPEOUT clipping is unsupported');
    const { loop } = imageFrame(dwg, tio);
    // A wipeout that is switched invisible keeps masking without its frame, as in DXF.
    return [{ type: 14, frameShown: !dwg.invisible(dwg.entity(obj)), corners: loop, closed: true }];
  },
  [IMAGE](dwg, tio) {
    const { origin, u, v, size, loop } = imageFrame(dwg, tio);
    // The frame, what places the pixels and the pixel size; an image out of the drawing plane
    // keeps its z values here, so that saving it as DXF refuses rather than flattens it.
    const source = fieldsSource([
      ['InsertionPoint', 3, [origin.x, origin.y, origin.z ?? 0]], ['UVector', 3, [u.x, u.y, u.z ?? 0]],
      ['VVector', 3, [v.x, v.y, v.z ?? 0]], ['ImageSize', 1, [size.x, size.y]], ['Kalvenor.Planar', 1, [1]],
    ]);
    if (!source) omit('image frame out of range');
    return [{ type: 15, first: loop[0], second: loop[1], loops: [loop], closed: true, source }];
  },
  40(dwg, tio) {
    const base = dwg.field(tio, 'point');
    const v = dwg.field(tio, 'vector');
    return [rayRecord(base, v)];
  },
  41(dwg, tio) {
    const base = dwg.field(tio, 'point');
    const v = dwg.field(tio, 'vector');
    return [rayRecord(base, v, XLINE_ALONG), rayRecord(base, { x: -v.x, y: -v.y, z: -v.z }, XLINE_AGAINST)];
  },
};

function rayRecord(base, v, role = RAY_ALONE) {
  if (!(v.x * v.x + v.y * v.y >= 1e-30)) omit('ray direction not in the drawing plane');
  return { type: 15, first: [base.x, base.y], second: [v.x, v.y], loops: [], source: raySource([base.x, base.y, base.z], [v.x, v.y, v.z], role) };
}

for (const [type, kind] of DIMENSION_KINDS) MAPPERS[type] = dimensionMapper(kind, type);
for (const type of BLOCK_DIMENSIONS) MAPPERS[type] = dimensionBlockMapper;
Object.assign(MAPPERS, LEADER_MAPPERS);

// An ATTRIB read as the TEXT it draws.
const attributeText = textMapper(false);

function textMapper(isDefinition) {
  return (dwg, tio) => {
    const plane = planeOf(dwg, tio);
    const spatial = textSpatialFields(dwg, tio, dwg.field(tio, 'elevation') ?? 0);
    const isAttributeDefinition = isDefinition && ((dwg.field(tio, 'flags') ?? 0) & CONSTANT_ATTRIBUTE) === 0;
    // Letters narrower or wider than the font's, or leaning, say so in named fields; a text in the
    // drawing's plane then says that too, so that saving the drawing as DXF keeps it.
    const widthFactor = dwg.field(tio, 'width_factor') ?? 1;
    const oblique = dwg.field(tio, 'oblique_angle') ?? 0;
    const slant = widthFactor !== 1 || oblique !== 0 ? [['Text.WidthFactor', 1, [widthFactor]], ['Text.Oblique', 1, [oblique]]] : [];
    const fields = spatial || slant.length > 0 ? [...(spatial ?? [['Text.Planar', 1, [1]]]), ...slant] : null;
    return [{
      type: 6,
      insert: plane.point(xy(dwg.field(tio, 'ins_pt'))),
      height: dwg.field(tio, 'height'),
      rotation: plane.angle(dwg.field(tio, 'rotation') ?? 0),
      width: 0,
      content: dwg.field(tio, isDefinition ? 'default_value' : 'text_value') ?? '',
      isAttributeDefinition,
      tag: isAttributeDefinition ? dwg.field(tio, 'tag') ?? '' : '',
      source: fields ? fieldsSource(fields) : null,
    }];
  };
}

// A dimension kind the staging format cannot carry stays as drawn: the INSERT of its block.
function dimensionBlockMapper(dwg, tio, obj, tables) {
  const plane = planeOf(dwg, tio);
  const definition = tables.blockIndex.get(dwg.refHandle(dwg.field(tio, 'block')));
  if (definition === undefined) omit('dimension without its block');
  return [{
    type: 8, insert: [0, 0], xScale: 1, yScale: 1, rotation: 0, definition,
    xAxis: plane.mirrored ? [-1, 0] : [1, 0], yAxis: [0, 1], columns: 1, rows: 1, columnSpacing: 0, rowSpacing: 0, attributes: [],
  }];
}

// An ACAD_TABLE is drawn as the INSERT of the block that holds what it shows, as in DXF.
function tableMapper(dwg, tio, obj, tables) {
  const plane = planeOf(dwg, tio);
  const definition = tables.blockIndex.get(dwg.refHandle(dwg.field(tio, 'block_header')));
  if (definition === undefined) omit('ACAD_TABLE without the block that draws it');
  const scale = dwg.field(tio, 'scale') ?? { x: 1, y: 1 };
  return [{
    type: 8, insert: plane.point(xy(dwg.field(tio, 'ins_pt'))), xScale: scale.x, yScale: scale.y,
    rotation: dwg.field(tio, 'rotation') ?? 0, definition, xAxis: plane.mirrored ? [-1, 0] : [1, 0], yAxis: [0, 1],
    columns: 1, rows: 1, columnSpacing: 0, rowSpacing: 0, attributes: [],
  }];
}

function solidMapper(dwg, tio) {
  const plane = planeOf(dwg, tio);
  const c = ['corner1', 'corner2', 'corner4', 'corner3'].map((k) => plane.point(xy(dwg.field(tio, k))));
  return [{ type: 13, corners: c, closed: true }];
}

// Every ATTRIB of an INSERT, under its own tag: the program matches it to an ATTDEF of the
// definition, or, where none matches, keeps it as the text it draws (a text of the INSERT's
// owner with its own layer and colour), which is staged with it when it can be.
function insertAttributes(dwg, tables, obj, plane, owner, notes) {
  const attributes = [];
  for (const a of dwg.subEntities(obj)) {
    if (dwg.fixedType(a) !== 2) continue;
    const at = dwg.entityTio(a);
    const tag = dwg.field(at, 'tag') ?? '';
    let text = null;
    try {
      [text] = attributeText(dwg, at);
      if (!(text.height > 0)) text = null;
      else Object.assign(text, common(dwg, tables, a, dwg.entity(a), owner));
    } catch (error) {
      if (!(error instanceof OmitError)) throw error;
      notes.push(`ATTRIB ${tag} staged without its own text: ${error.message}`);
      text = null;
    }
    attributes.push({
      tag,
      value: dwg.field(at, 'text_value') ?? '',
      placement: {
        position: plane.point(xy(dwg.field(at, 'ins_pt'))), height: dwg.field(at, 'height') ?? 0,
        rotation: plane.angle(dwg.field(at, 'rotation') ?? 0), widthFactor: dwg.field(at, 'width_factor') ?? 1,
      },
      text,
    });
  }
  return attributes;
}

// The clipping boundary of an INSERT, in its block's coordinates; none when it has none.
function insertClip(tables, handle, notes) {
  const clip = tables.clipsByInsert.get(handle);
  if (!clip) return null;
  if (clip.polygon.length > MAX_CLIP_VERTICES) {
    notes.push(`XCLIP boundary of ${clip.polygon.length} vertices (limit ${MAX_CLIP_VERTICES}) not staged; the block shows whole`);
    return null;
  }
  return clip;
}

function insertMapper(dwg, tio, obj, tables, notes, owner) {
  const plane = planeOf(dwg, tio);
  const definition = tables.blockIndex.get(dwg.refHandle(dwg.field(tio, 'block_header')));
  if (definition === undefined) omit('INSERT of an unknown block');
  const scale = dwg.field(tio, 'scale') ?? { x: 1, y: 1 };
  const isArray = dwg.fixedType(obj) === 8;
  return [{
    type: 8,
    insert: plane.point(xy(dwg.field(tio, 'ins_pt'))),
    xScale: scale.x,
    yScale: scale.y,
    rotation: dwg.field(tio, 'rotation') ?? 0,
    definition,
    xAxis: plane.mirrored ? [-1, 0] : [1, 0],
    yAxis: [0, 1],
    columns: isArray ? dwg.field(tio, 'num_cols') : 1,
    rows: isArray ? dwg.field(tio, 'num_rows') : 1,
    columnSpacing: isArray ? dwg.field(tio, 'col_spacing') : 0,
    rowSpacing: isArray ? dwg.field(tio, 'row_spacing') : 0,
    clip: insertClip(tables, dwg.handle(obj), notes),
    attributes: insertAttributes(dwg, tables, obj, plane, owner, notes),
  }];
}

function point3(p) {
  return [p?.x ?? 0, p?.y ?? 0, p?.z ?? 0];
}

function dimensionMapper(kind, type) {
  return (dwg, tio) => {
    const g = { g10: point3(dwg.field(tio, 'def_pt')), g11: point3(dwg.field(tio, 'text_midpt')) };
    if (type === 21 || type === 22) {
      g.g13 = point3(dwg.field(tio, 'xline1_pt'));
      g.g14 = point3(dwg.field(tio, 'xline2_pt'));
    } else if (type === 24) {
      g.g13 = point3(dwg.field(tio, 'xline1start_pt'));
      g.g14 = point3(dwg.field(tio, 'xline1end_pt'));
      g.g15 = point3(dwg.field(tio, 'xline2start_pt'));
      g.g16 = point3(dwg.field(tio, 'xline2end_pt'));
    } else {
      g.g15 = point3(dwg.field(tio, 'first_arc_pt'));
    }
    // The same definition points the program takes from the dimension source.
    let points;
    if (kind === 3 || kind === 4) points = [g.g15, g.g10, g.g11];
    else if (kind === 2) points = [g.g13, g.g14, g.g16];
    else points = [g.g13, g.g14, g.g10];
    let styleName = '';
    try {
      styleName = dwg.lib.dwg_entity_get_dimstyle_name(tio) ?? '';
    } catch {
      styleName = '';
    }
    return [{
      type: 12,
      points: points.map((p) => [p[0], p[1]]),
      kind,
      rotation: type === 21 ? dwg.field(tio, 'dim_rotation') ?? 0 : 0,
      styleName: styleName || 'Standard',
      override: dwg.field(tio, 'user_text') ?? '',
      textRotation: dwg.field(tio, 'text_rotation') || null,
      source: dimensionSource(kind, g),
    }];
  };
}

// The staged records of one top-level entity (two for an XLINE). Throws OmitError. Notes on
// what was staged only approximately are appended to notes.
export function mapEntity(dwg, tables, obj, type, notes = []) {
  const mapper = MAPPERS[type];
  if (!mapper) omit('unsupported entity type');
  const ent = dwg.entity(obj);
  const tio = dwg.entityTio(obj);
  if (!ent || !tio) omit('entity data missing');
  const base = common(dwg, tables, obj, ent);
  // The bodies are fresh objects: the common fields are added to them in place.
  const records = mapper(dwg, tio, obj, tables, notes, base.owner);
  for (const record of records) {
    Object.assign(record, base);
    // A record that brings its own colour (a gradient's first) is coloured by it alone.
    if (record.ownColor) Object.assign(record, { colorByLayer: false, colorWord: record.ownColor.word, trueColor: record.ownColor.trueColor });
  }
  return records;
}
