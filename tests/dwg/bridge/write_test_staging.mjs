// Stages, through the bridge's own mapping and encoders, one entity of each kind the test DWG
// writer cannot produce, so the program's staging reader can be tried on them:
// node write_test_staging.mjs <file>
// Entities in file order: an ATTDEF of block TAG, SOLID, RAY, XLINE (two), 3DFACE, rotated and
// radial DIMENSIONs, MTEXT placed by its middle centre, SPLINE, solid HATCH, pattern HATCH,
// INSERT of TAG with an attribute its ATTDEF takes and one it does not, VIEWPORT switched off,
// MLINE of two elements, SPLINE of fit points, LEADER with a hook line, MULTILEADER of two
// lines with a text, HATCH bounded by a spline edge and a line.
import { mapEntity } from '../../../dwg/bridge/lib/entity_mapping.mjs';
import { ByteSink, encodeBlock, encodeDimStyles, encodeEntity, encodeLayer } from '../../../dwg/bridge/lib/staging_records.mjs';
import { StagingFile } from '../../../dwg/bridge/lib/staging_file.mjs';
import { decoded, dwg, mlineVertex, p, squarePath, tables } from './decoded_objects.mjs';

// A half circle about the origin as a rational quadratic spline edge, closed by a line.
const halfCircle = { flag: 0, num_segs_or_paths: 2, segs: [
  { curve_type: 4, degree: 2, is_rational: 1, knots: [0, 0, 0, 0.5, 0.5, 1, 1, 1], control_points: [
    { x: 1, y: 0, w: 1 }, { x: 1, y: 1, w: Math.SQRT1_2 }, { x: 0, y: 1, w: 1 }, { x: -1, y: 1, w: Math.SQRT1_2 }, { x: -1, y: 0, w: 1 },
  ] },
  { curve_type: 1, first_endpoint: p(-1, 0), second_endpoint: p(1, 0) },
] };

const multileaderContext = {
  scale_factor: 2, text_height: 2.5, arrow_size: 1.25, has_content_txt: 1, has_content_blk: 0, num_leaders: 1,
  content: { default_text: 'Door', location: p(20, 10), direction: p(1, 0), rotation: 0, width: 8, line_spacing_factor: 1,
    alignment: 1, style: 17n },
  leaders: [{ lastleaderlinepoint: p(18, 9), dogleg_vector: p(1, 0), dogleg_length: 2, attach_dir: 0, num_lines: 2,
    lines: [{ num_points: 1, points: [p(0, 0)] }, { num_points: 2, points: [p(0, 5), p(5, 6)] }] }],
};

const objects = [
  decoded(3, { ins_pt: p(0, 0), height: 1, default_value: '?', tag: 'No', flags: 0 }, { entmode: 0, owner: 40n }),
  decoded(31, { corner1: p(0, 0), corner2: p(1, 0), corner3: p(0, 1), corner4: p(1, 1) }),
  decoded(40, { point: p(1, 2, 3), vector: p(0, 1, 0) }),
  decoded(41, { point: p(0, 0), vector: p(1, 0) }),
  decoded(28, { corner1: p(0, 0, 1), corner2: p(2, 0, 1), corner3: p(2, 2, 1), corner4: p(0, 2, 1), invis_flags: 2 }),
  decoded(21, { def_pt: p(10, 5), text_midpt: p(5, 6), xline1_pt: p(0, 0), xline2_pt: p(10, 0), dim_rotation: 0, user_text: '', dimstyleName: 'Standard' }),
  decoded(25, { def_pt: p(0, 0), text_midpt: p(2, 2), first_arc_pt: p(3, 0), user_text: 'R<>', dimstyleName: 'Standard' }),
  decoded(44, { ins_pt: p(1, 1), x_axis_dir: p(1, 0), text_height: 3, rect_width: 40, text: 'Line %%d', linespace_factor: 1.5, attachment: 5 }),
  decoded(36, { num_ctrl_pts: 4, ctrl_pts: [{ x: 0, y: 0, w: 1 }, { x: 1, y: 1, w: 1 }, { x: 2, y: 1, w: 1 }, { x: 3, y: 0, w: 1 }],
    num_knots: 8, knots: [0, 0, 0, 0, 1, 1, 1, 1], degree: 3 }),
  decoded(78, { is_solid_fill: 1, name: 'SOLID', scale_spacing: 1, angle: 0, num_paths: 1, paths: [squarePath] }),
  decoded(78, { name: 'ANSI31', scale_spacing: 2, angle: Math.PI / 4, num_paths: 1, paths: [squarePath], num_deflines: 1,
    deflines: [{ angle: Math.PI / 4, pt0: p(0, 0), offset: p(-0.1, 0.1), dashes: [0.5, -0.25] }] }),
  decoded(7, { ins_pt: p(5, 5), scale: p(1, 1, 1), rotation: 0, block_header: 40n }, { subs: [
    decoded(2, { tag: 'NO', text_value: '%%p5', ins_pt: p(6, 6), height: 2, rotation: 0, width_factor: 1.5 }),
    decoded(2, { tag: 'LOOSE', text_value: 'Free', ins_pt: p(9, 9), height: 1, rotation: 0 }, { handle: 0x77n }),
  ] }),
  decoded(34, { center: p(100, 50), width: 200, height: 100, VIEWCTR: p(10, 10), view_target: p(0, 0), VIEWSIZE: 30,
    status_flag: 0x20000 | 32, render_mode: 2, style_sheet: 'monochrome.ctb' }),
  decoded(47, { num_verts: 3, num_lines: 2, flags: 1, verts: [
    mlineVertex(0, 0, p(0, 1), [1, -1]), mlineVertex(5, 0, p(0, 1), [1, -1]), mlineVertex(10, 0, p(0, 1), [1, -1]),
  ] }),
  decoded(36, { num_ctrl_pts: 0, num_fit_pts: 3, fit_pts: [p(0, 0), p(10, 20), p(30, 30)], beg_tan_vec: p(1, 0) }),
  // A leader of an unknown style, sized by Standard's arrow of 2 at scale 1.5.
  decoded(45, { num_points: 3, points: [p(0, 0), p(5, 5), p(10, 5)], arrowhead_on: 1, path_type: 0, hookline_on: 1,
    hookline_dir: 0, x_direction: p(1, 0), dimstyle: 99n }),
  decoded(671, { ctx: multileaderContext, type: 1, has_dogleg: 1 }),
  decoded(78, { is_solid_fill: 1, name: 'SOLID', scale_spacing: 1, angle: 0, num_paths: 1, paths: [halfCircle] }),
];

const file = new StagingFile(process.argv[2]);
const sink = new ByteSink();
sink.real(1);
sink.real(1);
encodeLayer(sink, { name: '0', rgb: 0xffffff, on: true, frozen: false, locked: false, plot: true, linetype: 'Continuous', aci: 7, lineweight: -3 });
encodeBlock(sink, { name: 'TAG', base: [0, 0], handle: '28' });
encodeDimStyles(sink, [{ name: 'Standard', handle: '27', pairs: [['TextHeight', '2.5'], ['ArrowSize', '2'], ['ScaleFactor', '1.5']] }]);
let records = 0;
for (const object of objects) {
  for (const record of mapEntity(dwg, tables, object, object.type)) {
    encodeEntity(sink, record);
    records++;
  }
}
file.append(sink.view());
file.complete({ requestId: 5n, hash: 6n, entityCount: records, layerCount: 1, definitionCount: 1 });
