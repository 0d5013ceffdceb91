// Entity kinds the test DWG writer cannot produce, mapped from decoded objects built in code:
// each must give the staged record the program reads, or be omitted with a reason.
import assert from 'node:assert/strict';
import test from 'node:test';
import { mapEntity } from '../../../dwg/bridge/lib/entity_mapping.mjs';
import { ByteSink, OmitError, encodeEntity } from '../../../dwg/bridge/lib/staging_records.mjs';
import { decoded, dwg, mlineVertex, p, squarePath, tables } from './decoded_objects.mjs';

function map(object) {
  const records = mapEntity(dwg, tables, object, object.type);
  for (const record of records) encodeEntity(new ByteSink(), record);
  return records;
}

test('SOLID and TRACE corners are staged in the order 1, 2, 4, 3', () => {
  for (const type of [31, 32]) {
    const [solid] = map(decoded(type, { corner1: p(0, 0), corner2: p(1, 0), corner3: p(0, 1), corner4: p(1, 1) }));
    assert.equal(solid.type, 13);
    assert.deepEqual(solid.corners, [[0, 0], [1, 0], [1, 1], [0, 1]]);
  }
});

test('a RAY is a source-backed entity with its 52-byte ray source, an XLINE two of them', () => {
  const [ray] = map(decoded(40, { point: p(1, 2, 3), vector: p(0, 1, 0) }));
  assert.equal(ray.type, 15);
  assert.equal(ray.source.kind, 1);
  assert.equal(ray.source.payload.length, 52);
  assert.equal(ray.source.payload.readDoubleLE(12), 2);
  assert.equal(ray.source.payload.readDoubleLE(36), 1);
  const xline = map(decoded(41, { point: p(0, 0), vector: p(1, 0) }));
  assert.equal(xline.length, 2);
  assert.deepEqual(xline.map((r) => r.second), [[1, 0], [-1, -0]]);
  assert.deepEqual(xline.map((r) => r.handle), ['2F', '2F']);
});

test('a 3DFACE is a source-backed entity with its 104-byte face source', () => {
  const [face] = map(decoded(28, { corner1: p(0, 0, 1), corner2: p(2, 0, 1), corner3: p(2, 2, 1), corner4: p(2, 2, 1), invis_flags: 5 }));
  assert.equal(face.type, 15);
  assert.equal(face.source.kind, 2);
  assert.equal(face.source.payload.length, 104);
  assert.equal(face.source.payload.readUInt32LE(100), 5);
  assert.deepEqual(face.loops, [[[0, 0], [2, 0], [2, 2]]]);
});

test('DIMENSIONs of kinds 0 to 4 carry the 193-byte dimension source; other kinds are omitted', () => {
  const common = { def_pt: p(10, 0), text_midpt: p(5, 5), user_text: '<>', dimstyleName: 'ISO-25' };
  const cases = [
    [21, 0, { xline1_pt: p(0, 0), xline2_pt: p(10, 0), dim_rotation: 0.5 }, [[0, 0], [10, 0], [10, 0]]],
    [22, 1, { xline1_pt: p(0, 0), xline2_pt: p(10, 0) }, [[0, 0], [10, 0], [10, 0]]],
    [24, 2, { xline1start_pt: p(0, 0), xline1end_pt: p(1, 0), xline2start_pt: p(0, 0), xline2end_pt: p(0, 1) }, [[0, 0], [1, 0], [0, 1]]],
    [26, 3, { first_arc_pt: p(3, 3) }, [[3, 3], [10, 0], [5, 5]]],
    [25, 4, { first_arc_pt: p(3, 3) }, [[3, 3], [10, 0], [5, 5]]],
  ];
  for (const [type, kind, fields, points] of cases) {
    const [dim] = map(decoded(type, { ...common, ...fields }));
    assert.equal(dim.type, 12);
    assert.equal(dim.kind, kind);
    assert.deepEqual(dim.points, points);
    assert.equal(dim.styleName, 'ISO-25');
    assert.equal(dim.rotation, type === 21 ? 0.5 : 0);
    assert.equal(dim.source.payload.length, 193);
    assert.deepEqual([...dim.source.payload.subarray(0, 5)], [1, 0, 0, 0, kind]);
    assert.equal(dim.source.payload.readDoubleLE(5), 10);
    assert.equal(dim.source.payload.readDoubleLE(125 + 8), 5);
  }
  assert.throws(() => map(decoded(20, common)), OmitError);
});

test('MTEXT keeps its height and line spacing as named source fields', () => {
  const [mtext] = map(decoded(44, { ins_pt: p(1, 1), x_axis_dir: p(0, 1), text_height: 3, rect_width: 40, text: 'A\\Pb', linespace_factor: 1.5 }));
  assert.equal(mtext.type, 7);
  assert.equal(mtext.rotation, Math.PI / 2);
  assert.equal(mtext.source.kind, 6);
  const payload = mtext.source.payload;
  assert.ok(payload.includes('Text.Height') && payload.includes('Text.LineSpacing'));
  assert.equal(payload.readDoubleLE(payload.indexOf('Text.LineSpacing') + 16 + 5), 1.5);
});

test('a SPLINE keeps its control net; one of fit points only is omitted', () => {
  const [spline] = map(decoded(36, {
    num_ctrl_pts: 4, ctrl_pts: [{ x: 0, y: 0, w: 1 }, { x: 1, y: 1, w: 2 }, { x: 2, y: 1, w: 2 }, { x: 3, y: 0, w: 1 }],
    num_knots: 8, knots: [0, 0, 0, 0, 1, 1, 1, 1], degree: 3, weighted: 1,
  }));
  assert.deepEqual(spline.spline.weights, [1, 2, 2, 1]);
  assert.equal(spline.spline.flags, 4 | 8);
  assert.throws(() => map(decoded(36, { num_ctrl_pts: 0, degree: 3 })), /fit points only/);
  assert.throws(() => map(decoded(36, { num_ctrl_pts: 2, ctrl_pts: [{ x: 0, y: 0 }, { x: 1, y: 1 }], num_knots: 6, knots: [0, 0, 0, 1, 1, 1], degree: 3 })), OmitError);
});

test('an ARC under extrusion (0, 0, -1) is mirrored; another coordinate system is omitted', () => {
  const [arc] = map(decoded(17, { center: p(2, 1), radius: 1, start_angle: 0, end_angle: Math.PI / 2, extrusion: p(0, 0, -1) }));
  assert.deepEqual(arc.center, [-2, 1]);
  assert.equal(arc.startAngle, Math.PI / 2);
  assert.equal(arc.endAngle, Math.PI);
  assert.throws(() => map(decoded(18, { center: p(0, 0), radius: 1, extrusion: p(1, 0, 0) })), /not in the drawing plane/);
});

test('common data: colours, linetypes by code, owners', () => {
  const [red] = map(decoded(19, { start: p(0, 0), end: p(1, 1) }, { color: { index: 1 }, ltflags: 3, ltype: 7n }));
  assert.equal(red.colorByLayer, false);
  assert.equal(red.rgb, 0xff0000);
  assert.equal(red.linetypeByLayer, false);
  assert.equal(red.linetypeCode, 1);
  const [custom] = map(decoded(19, { start: p(0, 0), end: p(1, 1) }, { ltflags: 3, ltype: 8n, color: { index: 5, method: 0xc2, rgb: 0xc2123456 } }));
  assert.equal(custom.linetypeByLayer, true);
  assert.equal(custom.rgb, 0x123456);
  const [member] = map(decoded(19, { start: p(0, 0), end: p(1, 1) }, { entmode: 0, owner: 40n }));
  assert.equal(member.owner, 0);
  const [model] = map(decoded(19, { start: p(0, 0), end: p(1, 1) }, { entmode: 0, owner: 30n }));
  assert.equal(model.owner, -1);
  assert.throws(() => map(decoded(19, { start: p(0, 0), end: p(1, 1) }, { entmode: 0, owner: 99n })), /owner is not a block/);
});

test('values the staging reader would refuse are omitted, never written', () => {
  assert.throws(() => map(decoded(19, { start: p(NaN, 0), end: p(1, 1) })), OmitError);
  assert.throws(() => map(decoded(19, { start: p(2e15, 0), end: p(1, 1) })), OmitError);
  assert.throws(() => map(decoded(18, { center: p(0, 0), radius: 0 })), /radius/);
  assert.throws(() => map(decoded(1, { ins_pt: p(0, 0), height: 0, text_value: 'x' })), /height/);
  assert.throws(() => map(decoded(33, {})), /unsupported entity type/);
});

test('an INSERT carries its attributes; a MINSERT its array; a mirrored one flips its X axis', () => {
  const attribute = decoded(2, { tag: 'NO', text_value: '%%p5', ins_pt: p(3, 4), height: 2, rotation: 0.25 });
  const [insert] = map(decoded(7, { ins_pt: p(1, 2), scale: p(2, 3, 1), rotation: 0.5, block_header: 40n, extrusion: p(0, 0, -1) }, { subs: [attribute] }));
  assert.equal(insert.type, 8);
  assert.equal(insert.definition, 0);
  assert.deepEqual(insert.insert, [-1, 2]);
  assert.deepEqual(insert.xAxis, [-1, 0]);
  assert.deepEqual([insert.xScale, insert.yScale, insert.rotation], [2, 3, 0.5]);
  assert.deepEqual(insert.attributes, [{ tag: 'NO', value: '%%p5', placement: { position: [-3, 4], height: 2, rotation: Math.PI - 0.25 } }]);
  const [array] = map(decoded(8, { ins_pt: p(0, 0), scale: p(1, 1, 1), block_header: 40n, num_cols: 3, num_rows: 2, col_spacing: 5, row_spacing: 7 }));
  assert.deepEqual([array.columns, array.rows, array.columnSpacing, array.rowSpacing], [3, 2, 5, 7]);
  assert.throws(() => map(decoded(7, { ins_pt: p(0, 0), scale: p(1, 1, 1), block_header: 30n })), /unknown block/);
});

test('HATCH boundaries become closed loops in the hatch plane, with the pattern lines as they are', () => {
  const [solid] = map(decoded(78, { is_solid_fill: 1, name: 'SOLID', scale_spacing: 1, angle: 0, num_paths: 1, paths: [squarePath] }));
  assert.equal(solid.type, 10);
  const [loop] = solid.loops;
  assert.deepEqual(loop.slice(0, 4), [[0, 0], [2, 0], [2, 2], [0, 2]]);
  // The half circle from (0, 2) to (0, 0) bulges to the left of the square, centre (0, 1).
  assert.equal(loop.length, 4 + 32 - 1);
  for (const [x, y] of loop.slice(4)) {
    assert.ok(Math.abs(Math.hypot(x, y - 1) - 1) < 1e-12 && x < 1e-12);
  }
  // Two lines and a counter-clockwise quarter arc, with a pattern, mirrored.
  const edges = { flag: 0, num_segs_or_paths: 3, segs: [
    { curve_type: 1, first_endpoint: p(0, 0), second_endpoint: p(1, 0) },
    { curve_type: 2, center: p(0, 0), radius: 1, start_angle: 0, end_angle: Math.PI / 2, is_ccw: 1 },
    { curve_type: 1, first_endpoint: p(0, 1), second_endpoint: p(0, 0) },
  ] };
  const line = { angle: Math.PI / 4, pt0: p(0, 0), offset: p(-0.1, 0.1), dashes: [0.5, -0.25] };
  const [pattern] = map(decoded(78, { name: 'ANSI31', scale_spacing: 2, angle: Math.PI / 4, num_paths: 1, paths: [edges], num_deflines: 1, deflines: [line], extrusion: p(0, 0, -1) }));
  assert.deepEqual(pattern.xAxis, [-1, 0]);
  // (0, 0), (1, 0), then the arc's 16 segments, whose end is (0, 1).
  assert.equal(pattern.loops[0].length, 18);
  assert.deepEqual(pattern.patternLines, [{ angle: Math.PI / 4, base: [0, 0], offset: [-0.1, 0.1], dashes: [0.5, -0.25] }]);
  assert.equal(pattern.patternScale, 2);
  // An arc edge at an angle so large that a turn no longer changes it is omitted, on either side,
  // rather than turned forever.
  for (const is_ccw of [1, 0]) {
    const far = { flag: 0, num_segs_or_paths: 1, segs: [{ curve_type: 2, center: p(0, 0), radius: 1, start_angle: 1e300, end_angle: 0, is_ccw }] };
    assert.throws(() => map(decoded(78, { is_solid_fill: 1, scale_spacing: 1, num_paths: 1, paths: [far] })), /too few points/);
  }
  // Refused: spline edges, gradients, patterns without lines.
  const spline = { flag: 0, num_segs_or_paths: 1, segs: [{ curve_type: 4 }] };
  assert.throws(() => map(decoded(78, { is_solid_fill: 1, scale_spacing: 1, num_paths: 1, paths: [spline] })), /spline edge/);
  assert.throws(() => map(decoded(78, { is_gradient_fill: 1, num_paths: 1, paths: [squarePath] })), /gradient/);
  assert.throws(() => map(decoded(78, { scale_spacing: 1, num_paths: 1, paths: [squarePath] })), /without pattern lines/);
});

test('an MLINE stages one path per element, offset along each vertex miter', () => {
  const up = p(0, 1);
  const diagonal = p(-Math.SQRT1_2, Math.SQRT1_2);
  const [mline] = map(decoded(47, { num_verts: 2, num_lines: 2, flags: 3, verts: [
    mlineVertex(0, 0, up, [0.5, -0.5]), mlineVertex(10, 0, diagonal, [0.5, -0.5]),
  ] }));
  assert.equal(mline.type, 9);
  assert.equal(mline.closed, true);
  assert.deepEqual(mline.paths[0][0], [0, 0.5]);
  assert.deepEqual(mline.paths[1][0], [0, -0.5]);
  assert.ok(Math.abs(mline.paths[1][1][0] - (10 + 0.5 * Math.SQRT1_2)) < 1e-12);
  assert.throws(() => map(decoded(47, { num_verts: 1, num_lines: 2, verts: [mlineVertex(0, 0, up, [0, 1])] })), /without elements/);
});
