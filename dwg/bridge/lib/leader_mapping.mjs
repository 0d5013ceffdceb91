// LEADER and MULTILEADER as the file holds them: vertices, leader lines, flags, sizes and the
// multileader's text. The program draws their lines and arrowheads with the builders its DXF
// import uses.
import { omit, planeOf, xy } from './entity_plane.mjs';

const LEADER = 45;
const MULTILEADER = 671;
// A LEADER's path type 1 is a spline through its vertices.
const SPLINE_PATH = 1;

function leaderMapper(dwg, tio, obj, tables) {
  const plane = planeOf(dwg, tio);
  const count = dwg.field(tio, 'num_points') ?? 0;
  const vertices = dwg.points3d(dwg.field(tio, 'points'), count).map((p) => plane.point([p.x, p.y]));
  if (vertices.length < 2) omit('LEADER with fewer than two vertices');
  const x = dwg.field(tio, 'x_direction');
  return [{
    type: 16,
    vertices,
    spline: dwg.field(tio, 'path_type') === SPLINE_PATH,
    arrowhead: (dwg.field(tio, 'arrowhead_on') ?? 1) !== 0,
    hook: !!dwg.field(tio, 'hookline_on'),
    // The hook line runs along the annotation's direction, or (flag 0) against it.
    hookAlong: !!dwg.field(tio, 'hookline_dir'),
    direction: plane.point(x ? [x.x ?? 1, x.y ?? 0] : [1, 0]),
    styleName: tables.dimStyleNames.get(dwg.refHandle(dwg.field(tio, 'dimstyle'))) ?? 'Standard',
  }];
}

// The text of a multileader's context, when it has one.
function multileaderText(dwg, content, tables) {
  const field = (name) => dwg.subclassField(content, 'MLEADER_Content_MText', name);
  return {
    content: dwg.subclassText(content, 'MLEADER_Content_MText', 'default_text'),
    location: xy(field('location')),
    direction: xy(field('direction')),
    rotation: field('rotation') ?? 0,
    width: field('width') ?? 0,
    spacingFactor: field('line_spacing_factor') ?? 1,
    alignment: field('alignment') ?? 1,
    styleName: tables.textStyleNames.get(dwg.refHandle(field('style'))) ?? '',
  };
}

function multileaderLeaders(dwg, context) {
  const count = dwg.subclassField(context, 'MLEADER_AnnotContext', 'num_leaders') ?? 0;
  const first = dwg.subclassField(context, 'MLEADER_AnnotContext', 'leaders');
  if (!(count > 0) || !first) return [];
  const leaders = [];
  for (let i = 0; i < count; i++) {
    const node = dwg.subclassElement(first, 'LEADER_Node', i);
    const field = (name) => dwg.subclassField(node, 'LEADER_Node', name);
    const lines = [];
    const lineCount = field('num_lines') ?? 0;
    const firstLine = field('lines');
    for (let j = 0; firstLine && j < lineCount; j++) {
      const line = dwg.subclassElement(firstLine, 'LEADER_Line', j);
      const points = dwg.subclassField(line, 'LEADER_Line', 'points');
      const pointCount = dwg.subclassField(line, 'LEADER_Line', 'num_points') ?? 0;
      lines.push(dwg.points3d(points, pointCount).map((p) => [p.x, p.y]));
    }
    leaders.push({
      lastPoint: xy(field('lastleaderlinepoint')),
      doglegDirection: xy(field('dogleg_vector')),
      doglegLength: field('dogleg_length') ?? 0,
      vertical: !!field('attach_dir'),
      lines,
    });
  }
  return leaders;
}

// A multileader's context as the DXF import reads it from the same file written as DXF: its
// scale, text height and arrow size, its text, whether it shows a block, whether it frames its
// text and the landing gap the frame keeps, and each leader.
function multileaderMapper(dwg, tio, obj, tables) {
  const context = dwg.fieldAddress(tio, 'ctx');
  const field = (name) => dwg.subclassField(context, 'MLEADER_AnnotContext', name);
  const hasText = !!field('has_content_txt');
  const content = dwg.subclassAddress(context, 'MLEADER_AnnotContext', 'content');
  return [{
    type: 17,
    scale: field('scale_factor') ?? 1,
    textHeight: field('text_height') ?? 0,
    arrowSize: field('arrow_size') ?? 0,
    leaderType: dwg.field(tio, 'type') ?? 1,
    dogleg: (dwg.field(tio, 'has_dogleg') ?? 1) !== 0,
    blockContent: !!field('has_content_blk'),
    textFrame: !!dwg.field(tio, 'has_text_frame'),
    landingGap: field('landing_gap') ?? 0,
    text: hasText ? multileaderText(dwg, content, tables) : null,
    leaders: multileaderLeaders(dwg, context),
  }];
}

export const LEADER_MAPPERS = { [LEADER]: leaderMapper, [MULTILEADER]: multileaderMapper };
