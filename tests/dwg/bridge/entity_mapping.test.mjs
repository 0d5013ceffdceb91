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
  assert.equal(ray.source.payload.readUInt32LE(0), 0);
  const xline = map(decoded(41, { point: p(0, 0), vector: p(1, 0) }));
  assert.equal(xline.length, 2);
  assert.deepEqual(xline.map((r) => r.second), [[1, 0], [-1, -0]]);
  assert.deepEqual(xline.map((r) => r.handle), ['2F', '2F']);
  // The halves say which they are, so that a DXF save writes the one XLINE back.
  assert.deepEqual(xline.map((r) => r.source.payload.readUInt32LE(0)), [1, 2]);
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
  // A text angle of its own is kept.
  const [turned] = map(decoded(22, { ...common, xline1_pt: p(0, 0), xline2_pt: p(10, 0), text_rotation: 0.25 }));
  assert.equal(turned.textRotation, 0.25);
});

test('ordinate, three-point angular, arc length and jogged DIMENSIONs stay as the INSERT of their block', () => {
  for (const type of [20, 23, 526, 652]) {
    const [insert] = map(decoded(type, { def_pt: p(10, 0), block: 40n }));
    assert.equal(insert.type, 8);
    assert.equal(insert.definition, 0);
    assert.deepEqual([insert.insert, insert.xScale, insert.yScale, insert.rotation], [[0, 0], 1, 1, 0]);
    assert.throws(() => map(decoded(type, { def_pt: p(10, 0), block: 30n })), /without its block/);
  }
  const [mirrored] = map(decoded(20, { block: 40n, extrusion: p(0, 0, -1) }));
  assert.deepEqual(mirrored.xAxis, [-1, 0]);
});

// An ACAD_TABLE is drawn by the block that holds what it shows, as the DXF import draws it.
test('an ACAD_TABLE stays as the INSERT of its block at its own placement', () => {
  const [table] = map(decoded(721, { ins_pt: p(4, 5), scale: p(2, 2, 1), rotation: 0.5, block_header: 41n }));
  assert.deepEqual([table.type, table.definition, table.insert, table.xScale, table.rotation, table.attributes],
    [8, 1, [4, 5], 2, 0.5, []]);
  // A file whose table keeps no block (the decoder reads none from R2010 on) has nothing to draw.
  assert.throws(() => map(decoded(721, { ins_pt: p(4, 5), scale: p(1, 1, 1), block_header: 0n })), /without the block that draws it/);
});

test('a LEADER is staged as the file holds it: vertices, path, arrowhead, hook line and style', () => {
  const fields = { num_points: 3, points: [p(0, 0), p(5, 5), p(10, 5)], arrowhead_on: 1, path_type: 0, hookline_on: 1,
    hookline_dir: 0, x_direction: p(1, 0), dimstyle: 27n };
  const [leader] = map(decoded(45, fields));
  assert.deepEqual([leader.type, leader.vertices, leader.spline, leader.arrowhead, leader.hook, leader.hookAlong, leader.direction, leader.styleName],
    [16, [[0, 0], [5, 5], [10, 5]], false, true, true, false, [1, 0], 'ISO-25']);
  // Mirrored into the plane, a curve, no arrowhead, an unknown style.
  const [curve] = map(decoded(45, { ...fields, path_type: 1, arrowhead_on: 0, dimstyle: 99n, extrusion: p(0, 0, -1) }));
  assert.deepEqual([curve.vertices[1], curve.direction, curve.spline, curve.arrowhead, curve.styleName], [[-5, 5], [-1, 0], true, false, 'Standard']);
  assert.throws(() => map(decoded(45, { ...fields, num_points: 1, points: [p(0, 0)] })), /fewer than two vertices/);
});

test('a MULTILEADER stages its context: scale, sizes, text, its frame and every line of every leader', () => {
  const content = { default_text: 'Door\\PD1', location: p(20, 10), direction: p(1, 0), rotation: 0, width: 8,
    line_spacing_factor: 1.5, alignment: 2, style: 17n };
  const leader = { lastleaderlinepoint: p(18, 9), dogleg_vector: p(1, 0), dogleg_length: 2, attach_dir: 0, num_lines: 2,
    lines: [{ num_points: 1, points: [p(0, 0)] }, { num_points: 2, points: [p(0, 5), p(5, 6)] }] };
  const ctx = { scale_factor: 2, text_height: 2.5, arrow_size: 1.25, landing_gap: 0.5, has_content_txt: 1, has_content_blk: 0,
    content, num_leaders: 1, leaders: [leader] };
  const [staged] = map(decoded(671, { ctx, type: 1, has_dogleg: 1, has_text_frame: 1 }));
  assert.equal(staged.type, 17);
  assert.deepEqual([staged.scale, staged.textHeight, staged.arrowSize, staged.leaderType, staged.dogleg, staged.blockContent],
    [2, 2.5, 1.25, 1, true, false]);
  assert.deepEqual([staged.textFrame, staged.landingGap], [true, 0.5]);
  assert.deepEqual(staged.text, { content: 'Door\\PD1', location: [20, 10], direction: [1, 0], rotation: 0, width: 8,
    spacingFactor: 1.5, alignment: 2, styleName: 'Standard' });
  assert.deepEqual(staged.leaders, [{ lastPoint: [18, 9], doglegDirection: [1, 0], doglegLength: 2, vertical: false,
    lines: [[[0, 0]], [[0, 5], [5, 6]]] }]);
  // Without text the record says so; a block's content is only marked, for the program to refuse.
  const [bare] = map(decoded(671, { ctx: { ...ctx, has_content_txt: 0, has_content_blk: 1 }, type: 0, has_dogleg: 0 }));
  assert.deepEqual([bare.text, bare.blockContent, bare.leaderType, bare.dogleg, bare.textFrame], [null, true, 0, false, false]);
});

test('an INSERT carries its clipping boundary; one of more vertices than read back is noted, not clipped', () => {
  const square = [[0, 0], [4, 0], [4, 4], [0, 4]];
  const clipped = { ...tables, clipsByInsert: new Map([[0x2fn, { enabled: true, polygon: square }]]) };
  const object = decoded(7, { ins_pt: p(1, 2), scale: p(1, 1, 1), block_header: 40n });
  const [insert] = mapEntity(dwg, clipped, object, 7);
  encodeEntity(new ByteSink(), insert);
  assert.deepEqual(insert.clip, { enabled: true, polygon: square });
  const many = Array.from({ length: 4097 }, (_, i) => [Math.cos(i), Math.sin(i)]);
  const notes = [];
  const [whole] = mapEntity(dwg, { ...tables, clipsByInsert: new Map([[0x2fn, { enabled: true, polygon: many }]]) }, object, 7, notes);
  assert.equal(whole.clip, null);
  assert.deepEqual(notes, ['XCLIP boundary of 4097 vertices (limit 4096) not staged; the block shows whole']);
});

// The named fields of a spatial-metadata source, decoded.
function sourceFields(source) {
  const payload = source.payload;
  const fields = new Map();
  let at = 8;
  for (let f = 0; f < payload.readUInt32LE(4); f++) {
    const length = payload.readUInt32LE(at);
    const name = payload.toString('latin1', at + 4, at + 4 + length);
    at += 4 + length + 1;
    const count = payload.readUInt32LE(at);
    at += 4;
    const values = [];
    for (let i = 0; i < count; i++) values.push(payload.readDoubleLE(at + 8 * i));
    at += 8 * count;
    fields.set(name, values);
  }
  return fields;
}

test('wide LWPOLYLINEs and 2D POLYLINEs keep their widths in a source that says it is planar', () => {
  const square = [{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 3 }];
  const vertex = (point, fields) => decoded(10, { point, ...fields });
  const cases = [
    ['LWPOLYLINE with widths', decoded(77, { num_points: 3, points: square, num_widths: 3, widths: [0.5, 1, 0, 0, 2, 2] }),
      [0.5, 0, 2], [1, 0, 2]],
    ['LWPOLYLINE with a constant width', decoded(77, { num_points: 3, points: square, const_width: 0.25 }),
      [0.25, 0.25, 0.25], [0.25, 0.25, 0.25]],
    ['2D POLYLINE', decoded(15, {}, { subs: square.map((point, i) => vertex(point, { start_width: i, end_width: 2 * i })) }),
      [0, 1, 2], [0, 2, 4]],
  ];
  for (const [name, object, starts, ends] of cases) {
    const [path] = map(object);
    assert.equal(path.source.kind, 6, name);
    const fields = sourceFields(path.source);
    assert.deepEqual([fields.get('Polyline.StartWidths'), fields.get('Polyline.EndWidths')], [starts, ends], name);
    assert.deepEqual(fields.get('Kalvenor.Planar'), [1], name);
  }
  const [thin] = map(decoded(77, { num_points: 3, points: square }));
  assert.equal(thin.source, null);
});

test('texts carry a source only out of the drawing plane; an MTEXT in it says it is planar', () => {
  const text = (fields) => map(decoded(1, { ins_pt: p(1, 2), height: 2.5, text_value: 'A', ...fields }))[0];
  assert.equal(text({}).source, null);
  assert.equal(text({ extrusion: p(0, 0, 1), thickness: 0, elevation: 0 }).source, null);
  const cases = [
    [{ extrusion: p(0, 0, -1) }, [0, 0, -1], 0, 0],
    [{ thickness: 2 }, [0, 0, 1], 2, 0],
    [{ elevation: 3 }, [0, 0, 1], 0, 3],
  ];
  for (const [fields, normal, thickness, elevation] of cases) {
    const fieldsOf = sourceFields(text(fields).source);
    assert.deepEqual(fieldsOf.get('Normal'), normal);
    assert.deepEqual(fieldsOf.get('Thickness'), [thickness]);
    assert.deepEqual(fieldsOf.get('Elevation'), [elevation]);
    assert.equal(fieldsOf.has('Text.Planar'), false);
  }
  // An attribute definition follows the same rule.
  const [definition] = map(decoded(3, { ins_pt: p(0, 0), height: 1, default_value: 'v', tag: 'T', thickness: 1 }));
  assert.deepEqual(sourceFields(definition.source).get('Thickness'), [1]);
  const mtext = (fields) => sourceFields(map(decoded(44, { ins_pt: p(1, 1), x_axis_dir: p(1, 0), text_height: 3, text: 'M', ...fields }))[0].source);
  assert.deepEqual(mtext({}).get('Text.Planar'), [1]);
  assert.deepEqual(mtext({ extrusion: p(0, 0, 1) }).get('Text.Planar'), [1]);
  const raised = mtext({ ins_pt: p(1, 1, 4) });
  assert.equal(raised.has('Text.Planar'), false);
  assert.deepEqual(raised.get('Elevation'), [4]);
  assert.deepEqual(mtext({ extrusion: p(0, 0, -1) }).get('Normal'), [0, 0, -1]);
});

test('MTEXT keeps its height, line spacing and attachment point as named source fields', () => {
  const [mtext] = map(decoded(44, { ins_pt: p(1, 1), x_axis_dir: p(0, 1), text_height: 3, rect_width: 40, text: 'A\\Pb', linespace_factor: 1.5, attachment: 5 }));
  assert.equal(mtext.type, 7);
  assert.equal(mtext.rotation, Math.PI / 2);
  assert.equal(mtext.source.kind, 6);
  const fields = sourceFields(mtext.source);
  assert.deepEqual(fields.get('Text.Height'), [3]);
  assert.deepEqual(fields.get('Text.LineSpacing'), [1.5]);
  assert.deepEqual(fields.get('Text.Attachment'), [5]);
  // A decoder that answers no attachment places the text by its top-left corner.
  const [plain] = map(decoded(44, { ins_pt: p(1, 1), text_height: 3, text: 'A' }));
  assert.deepEqual(sourceFields(plain.source).get('Text.Attachment'), [1]);
});

test('a SPLINE keeps its control net; one of fit points only is staged with them for the program', () => {
  const [spline] = map(decoded(36, {
    num_ctrl_pts: 4, ctrl_pts: [{ x: 0, y: 0, w: 1 }, { x: 1, y: 1, w: 2 }, { x: 2, y: 1, w: 2 }, { x: 3, y: 0, w: 1 }],
    num_knots: 8, knots: [0, 0, 0, 0, 1, 1, 1, 1], degree: 3, weighted: 1,
  }));
  assert.deepEqual(spline.spline.weights, [1, 2, 2, 1]);
  assert.equal(spline.spline.flags, 4 | 8);
  const fitPoints = [p(0, 0), p(1, 2), p(3, 3), p(4, 0), p(6, -1)];
  const cases = [
    // tangents as decoded, as staged
    [{}, { start: null, end: null }],
    [{ beg_tan_vec: p(1, 0), end_tan_vec: p(0, -2) }, { start: [1, 0], end: [0, -2] }],
    // A direction a finite value cannot stage is no direction.
    [{ beg_tan_vec: p(NaN, 0), end_tan_vec: p(0, -2) }, { start: null, end: [0, -2] }],
  ];
  for (const [tangents, staged] of cases) {
    const notes = [];
    const [fitted] = mapEntity(dwg, tables, decoded(36, { num_ctrl_pts: 0, num_fit_pts: 5, fit_pts: fitPoints, closed_b: 1, ...tangents }), 36, notes);
    encodeEntity(new ByteSink(), fitted);
    assert.deepEqual(fitted.fit, { points: fitPoints.map((q) => [q.x, q.y]), ...staged });
    assert.equal(fitted.spline, undefined);
    assert.equal(fitted.closed, true);
    assert.deepEqual(notes, []);
  }
  // Fewer than two fit points are no spline; a point out of range cannot be staged.
  assert.throws(() => map(decoded(36, { num_ctrl_pts: 0, num_fit_pts: 1, fit_pts: [p(1, 1)] })), /fewer than two fit points/);
  assert.throws(() => map(decoded(36, { num_ctrl_pts: 0, num_fit_pts: 2, fit_pts: [p(0, 0), p(NaN, 1)] })), /out of range/);
  assert.throws(() => map(decoded(36, { num_ctrl_pts: 2, ctrl_pts: [{ x: 0, y: 0 }, { x: 1, y: 1 }], num_knots: 6, knots: [0, 0, 0, 1, 1, 1], degree: 3 })), OmitError);
});

test('an ARC under extrusion (0, 0, -1) is mirrored; another coordinate system is omitted', () => {
  const [arc] = map(decoded(17, { center: p(2, 1), radius: 1, start_angle: 0, end_angle: Math.PI / 2, extrusion: p(0, 0, -1) }));
  assert.deepEqual(arc.center, [-2, 1]);
  assert.equal(arc.startAngle, Math.PI / 2);
  assert.equal(arc.endAngle, Math.PI);
  assert.throws(() => map(decoded(18, { center: p(0, 0), radius: 1, extrusion: p(1, 0, 0) })), /not in the drawing plane/);
});

// The staged flags byte follows the type byte; bit 16 marks a colour word holding a true colour.
function stagedColour(record) {
  const sink = new ByteSink();
  encodeEntity(sink, record);
  const bytes = sink.view();
  return { trueColor: (bytes[1] & 16) !== 0, word: bytes.readUInt32LE(16) };
}

test('common data: colours as the file holds them, linetypes by code, owners', () => {
  const [red] = map(decoded(19, { start: p(0, 0), end: p(1, 1) }, { color: { index: 1 }, ltflags: 3, ltype: 7n }));
  assert.equal(red.colorByLayer, false);
  assert.deepEqual(stagedColour(red), { trueColor: false, word: 1 });
  assert.equal(red.linetypeByLayer, false);
  assert.equal(red.linetypeCode, 1);
  const [custom] = map(decoded(19, { start: p(0, 0), end: p(1, 1) }, { ltflags: 3, ltype: 8n, color: { index: 5, method: 0xc2, rgb: 0xc2123456 } }));
  assert.equal(custom.linetypeByLayer, true);
  assert.deepEqual(stagedColour(custom), { trueColor: true, word: 0x123456 });
  // An index the program has no colour for is staged as 7, as the decoder's white.
  const [odd] = map(decoded(19, { start: p(0, 0), end: p(1, 1) }, { color: { index: 300 } }));
  assert.deepEqual(stagedColour(odd), { trueColor: false, word: 7 });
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
  const [staged] = insert.attributes;
  assert.deepEqual([staged.tag, staged.value, staged.invisible, staged.placement],
    ['NO', '%%p5', false, { position: [-3, 4], height: 2, rotation: Math.PI - 0.25, widthFactor: 1 }]);
  const [array] = map(decoded(8, { ins_pt: p(0, 0), scale: p(1, 1, 1), block_header: 40n, num_cols: 3, num_rows: 2, col_spacing: 5, row_spacing: 7 }));
  assert.deepEqual([array.columns, array.rows, array.columnSpacing, array.rowSpacing], [3, 2, 5, 7]);
  assert.throws(() => map(decoded(7, { ins_pt: p(0, 0), scale: p(1, 1, 1), block_header: 30n })), /unknown block/);
});

// The INSERT stands in block 1 and places block 0. Every ATTRIB is staged under its own tag,
// with the text it draws (as a text of the INSERT's owner with its own layer and colour), which
// the program keeps where no ATTDEF takes the tag; the tags are matched there, as in DXF.
test('every ATTRIB is staged under its own tag, with the text it draws where that can be staged', () => {
  const attribute = (tag, value, extra = {}, fields = {}) =>
    decoded(2, { tag, text_value: value, ins_pt: p(7, 8), height: 1.5, rotation: 0.5, ...fields }, extra);
  const subs = [
    attribute('NO', '5'),
    attribute('size', 'M', {}, { width_factor: 1.77 }),
    attribute('NOTE', 'Left hinge', { handle: 0x51n, color: { index: 1 } }),
    attribute('FLAT', 'no height', {}, { height: 0 }),
    attribute('UP', 'tilted', {}, { extrusion: p(1, 0, 0) }),
  ];
  const notes = [];
  const insert = decoded(7, { ins_pt: p(1, 2), scale: p(1, 1, 1), block_header: 40n }, { entmode: 0, owner: 41n, subs });
  const records = mapEntity(dwg, tables, insert, 7, notes);
  for (const record of records) encodeEntity(new ByteSink(), record);
  assert.deepEqual(records.map((r) => r.type), [8]);
  const { attributes } = records[0];
  assert.deepEqual(attributes.map((a) => [a.tag, a.value, a.placement.widthFactor]),
    [['NO', '5', 1], ['size', 'M', 1.77], ['NOTE', 'Left hinge', 1], ['FLAT', 'no height', 1], ['UP', 'tilted', 1]]);
  const text = attributes[2].text;
  assert.deepEqual(
    [text.type, text.content, text.insert, text.height, text.rotation, text.owner, text.handle, text.colorWord, text.isAttributeDefinition, text.tag],
    [6, 'Left hinge', [7, 8], 1.5, 0.5, 1, '51', 1, false, ''],
  );
  // The width factor is the text's too, in its source fields.
  assert.deepEqual(sourceFields(attributes[1].text.source).get('Text.WidthFactor'), [1.77]);
  assert.deepEqual([attributes[3].text, attributes[4].text], [null, null]);
  assert.deepEqual(notes, ['ATTRIB UP staged without its own text: object coordinate system not in the drawing plane']);
});

// In block 1 a definition shows its default value, or nothing but what the INSERTs give it; in
// model space it shows its tag.
test('an ATTDEF is staged as an attribute definition unless its value is constant', () => {
  const cases = [
    // flags, staged as a definition, tag, values start hidden, hidden itself
    [0, true, 'NO', false, false],
    [1, true, 'NO', true, false], // invisible: filled in by each INSERT, whose value starts hidden
    [2, false, '', false, false], // constant: a text of the block
    [3, false, '', false, true], // constant and invisible: a hidden text of the block
  ];
  for (const [flags, isDefinition, tag, valuesHidden, invisible] of cases) {
    const fields = { ins_pt: p(0, 0), height: 1, default_value: 'v', tag: 'NO', flags };
    const [inBlock] = mapEntity(dwg, tables, decoded(3, fields, { entmode: 0, owner: 41n }), 3, []);
    assert.deepEqual(
      [inBlock.isAttributeDefinition, inBlock.tag, inBlock.content, Boolean(inBlock.valuesHidden), inBlock.invisible],
      [isDefinition, tag, 'v', valuesHidden, invisible], `flags ${flags}`);
    const [free] = map(decoded(3, fields));
    assert.equal(free.content, 'NO', `flags ${flags}`);
  }
});

test('an ATTRIB marked invisible is a value staged with the mark', () => {
  const attribute = (tag, flags) =>
    decoded(2, { tag, text_value: tag, ins_pt: p(7, 8), height: 1.5, rotation: 0, flags });
  const [insert] = mapEntity(dwg, tables, decoded(7, { ins_pt: p(1, 2), scale: p(1, 1, 1), block_header: 40n },
    { owner: 41n, subs: [attribute('NO', 1), attribute('size', 0)] }), 7, []);
  assert.deepEqual(insert.attributes.map((a) => [a.tag, a.invisible]), [['NO', true], ['size', false]]);
  const sink = new ByteSink();
  encodeEntity(sink, insert);
  assert.ok(sink.length > 0);
});

// The staged flags byte follows the type byte; bit 8 marks an entity the drawing keeps invisible.
function stagedInvisible(record) {
  const sink = new ByteSink();
  encodeEntity(sink, record);
  return (sink.view()[1] & 8) !== 0;
}

test('an entity marked invisible is staged with the mark, and so is an ATTRIB\'s own text', () => {
  const attribute = (invisible) => decoded(2, { tag: 'NOTE', text_value: 'kept', ins_pt: p(7, 8), height: 1.5 }, { invisible });
  const insert = (invisible, subs) => decoded(7, { ins_pt: p(1, 2), scale: p(1, 1, 1), block_header: 40n }, { invisible, subs });
  const cases = [
    // what, records, each record staged invisible, the attribute's text staged invisible
    ['visible LINE', decoded(19, { start: p(0, 0), end: p(1, 1) }), [false], null],
    ['invisible LINE', decoded(19, { start: p(0, 0), end: p(1, 1) }, { invisible: true }), [true], null],
    ['invisible XLINE, both rays', decoded(41, { point: p(0, 0), vector: p(1, 0) }, { invisible: true }), [true, true], null],
    ['invisible INSERT, visible ATTRIB', insert(true, [attribute(false)]), [true], false],
    ['visible INSERT, invisible ATTRIB', insert(false, [attribute(true)]), [false], true],
  ];
  for (const [what, object, expected, textInvisible] of cases) {
    const records = mapEntity(dwg, tables, object, object.type);
    assert.deepEqual(records.map(stagedInvisible), expected, what);
    if (textInvisible !== null) assert.equal(stagedInvisible(records[0].attributes[0].text), textInvisible, what);
  }
  // A wipeout switched invisible keeps masking: it is staged frameless, not invisible.
  const frame = { pt0: p(0, 0), uvec: p(1, 0), vvec: p(0, 1), image_size: { x: 2, y: 2 } };
  const [wipeout] = mapEntity(dwg, tables, decoded(730, frame, { invisible: true }), 730);
  assert.deepEqual([wipeout.frameShown, stagedInvisible(wipeout)], [false, false]);
});

test('HATCH boundaries become closed loops in the hatch plane, with the pattern lines as they are', () => {
  const [solid] = map(decoded(78, { is_solid_fill: 1, name: 'SOLID', scale_spacing: 1, angle: 0, num_paths: 1, paths: [squarePath] }));
  assert.equal(solid.type, 10);
  // A loop without spline edges is one run of points.
  const [[{ points: loop }]] = solid.loops;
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
  assert.equal(pattern.loops[0][0].points.length, 18);
  assert.deepEqual(pattern.patternLines, [{ angle: Math.PI / 4, base: [0, 0], offset: [-0.1, 0.1], dashes: [0.5, -0.25] }]);
  assert.equal(pattern.patternScale, 2);
  // An arc edge at an angle so large that a turn no longer changes it is omitted, on either side,
  // rather than turned forever.
  for (const is_ccw of [1, 0]) {
    const far = { flag: 0, num_segs_or_paths: 1, segs: [{ curve_type: 2, center: p(0, 0), radius: 1, start_angle: 1e300, end_angle: 0, is_ccw }] };
    assert.throws(() => map(decoded(78, { is_solid_fill: 1, scale_spacing: 1, num_paths: 1, paths: [far] })), /too few points/);
  }
  // Refused: spline edges of too few fit points, gradients without colours, patterns without lines.
  const unusable = { curve_type: 4, degree: 3, control_points: [], fitpts: [p(1, 1)] };
  assert.throws(() => map(decoded(78, { is_solid_fill: 1, scale_spacing: 1, num_paths: 1, paths: [{ flag: 0, num_segs_or_paths: 1, segs: [unusable] }] })), /unusable spline edge/);
  assert.throws(() => map(decoded(78, { is_gradient_fill: 1, num_paths: 1, paths: [squarePath] })), /gradient hatch without colours/);
  assert.throws(() => map(decoded(78, { scale_spacing: 1, num_paths: 1, paths: [squarePath] })), /without pattern lines/);
});

// Spline edges go as the file holds them, control net or fit points, between the runs of points
// of the other edges; the program samples them as its DXF import does.
test('HATCH spline edges are staged as their nets or fit points; a gradient fills with its first colour', () => {
  const arc = { curve_type: 4, degree: 2, is_rational: 1, knots: [0, 0, 0, 0.5, 0.5, 1, 1, 1], control_points: [
    { x: 1, y: 0, w: 1 }, { x: 1, y: 1, w: Math.SQRT1_2 }, { x: 0, y: 1, w: 1 }, { x: -1, y: 1, w: Math.SQRT1_2 }, { x: -1, y: 0, w: 1 },
  ] };
  const closing = { curve_type: 1, first_endpoint: p(-1, 0), second_endpoint: p(1, 0) };
  const fitted = { curve_type: 4, degree: 3, control_points: [], fitpts: [p(1, 0), p(0, 1), p(-1, 0)], start_tangent: p(0, 1), end_tangent: p(0, -1) };
  const [hatch] = map(decoded(78, { is_solid_fill: 1, scale_spacing: 1, num_paths: 2, paths: [
    { flag: 0, num_segs_or_paths: 2, segs: [arc, closing] },
    { flag: 0, num_segs_or_paths: 2, segs: [closing, fitted] },
  ] }));
  assert.deepEqual(hatch.loops, [
    [{ net: { degree: 2, control: [[1, 0], [1, 1], [0, 1], [-1, 1], [-1, 0]], weights: [1, Math.SQRT1_2, 1, Math.SQRT1_2, 1], knots: arc.knots } },
      { points: [[-1, 0], [1, 0]] }],
    [{ points: [[-1, 0], [1, 0]] }, { fit: { points: [[1, 0], [0, 1], [-1, 0]], start: [0, 1], end: [0, -1] } }],
  ]);

  const notes = [];
  const gradient = decoded(78, { is_gradient_fill: 1, name: 'LINEAR', num_paths: 1, paths: [squarePath], num_colors: 2,
    colors: [{ shift_value: 0, color: { index: 5, rgb: 0xc2102030, method: 0xc2 } }, { shift_value: 1, color: { index: 1 } }] });
  const [filled] = mapEntity(dwg, tables, gradient, 78, notes);
  assert.equal(filled.solid, true);
  assert.equal(filled.patternName, 'SOLID');
  assert.equal(filled.colorByLayer, false);
  assert.deepEqual(stagedColour(filled), { trueColor: true, word: 0x102030 });
  assert.deepEqual(notes, ['gradient hatch filled with its first colour']);
});

test('WIPEOUT and IMAGE frames: clip polygon or whole frame, pixel centres on whole numbers', () => {
  const frame = { pt0: p(10, 20), uvec: p(2, 0), vvec: p(0, 3), image_size: { x: 4, y: 2 } };
  const [wipeout] = map(decoded(730, { ...frame, clipping: 1, num_clip_verts: 2, clip_verts: [{ x: -0.5, y: -0.5 }, { x: 1.5, y: 1.5 }] }));
  assert.equal(wipeout.type, 14);
  assert.equal(wipeout.frameShown, true);
  assert.deepEqual(wipeout.corners, [[10, 20], [14, 20], [14, 26], [10, 26]]);
  // A polygon whose last vertex repeats the first, on a wipeout switched invisible.
  const [hidden] = map(decoded(730, { ...frame, clipping: 1, num_clip_verts: 4, clip_verts: [{ x: -0.5, y: -0.5 }, { x: 3.5, y: -0.5 }, { x: -0.5, y: 1.5 }, { x: -0.5, y: -0.5 }] }, { invisible: true }));
  assert.equal(hidden.frameShown, false);
  assert.deepEqual(hidden.corners, [[10, 20], [18, 20], [10, 26]]);
  assert.throws(() => map(decoded(730, { ...frame, clip_mode: 1 })), /inverted WIPEOUT/);

  const [image] = map(decoded(647, { ...frame, pt0: p(10, 20, 0) }));
  assert.equal(image.type, 15);
  assert.deepEqual(image.loops, [[[10, 20], [18, 20], [18, 26], [10, 26]]]);
  assert.equal(image.source.kind, 6);
  const fields = sourceFields(image.source);
  assert.deepEqual(fields.get('InsertionPoint'), [10, 20, 0]);
  assert.deepEqual(fields.get('UVector'), [2, 0, 0]);
  assert.deepEqual(fields.get('ImageSize'), [4, 2]);
  assert.deepEqual(fields.get('Kalvenor.Planar'), [1]);
  // An image above the drawing plane keeps its z, which its source then shows.
  const [raised] = map(decoded(647, { ...frame, pt0: p(10, 20, 5) }));
  assert.deepEqual(sourceFields(raised.source).get('InsertionPoint'), [10, 20, 5]);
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
