// The DXF colour wheel: nine named colours, 240 hue-value-saturation steps and six greys, the
// same wheel the program's DXF reader uses, so a drawing keeps its colours on either road.
const NAMED = [0xffffff, 0xff0000, 0xffff00, 0x00ff00, 0x00ffff, 0x0000ff, 0xff00ff, 0xffffff, 0x808080, 0xc0c0c0];
const GREYS = [0x33, 0x50, 0x69, 0x82, 0xbe, 0xff];
const VALUES = [1.0, 1.0, 0.65, 0.65, 0.5, 0.5, 0.3, 0.3, 0.15, 0.15];

// Rounds halves away from zero, as C's round does.
function channel(value) {
  const scaled = Math.sign(value * 255) * Math.round(Math.abs(value * 255));
  return Math.min(Math.max(scaled, 0), 255);
}

function wheelColor(j) {
  const hue = ((Math.trunc(j / 10) * 15) % 360);
  const k = j % 10;
  const v = VALUES[k];
  const s = k % 2 === 0 ? 1.0 : 0.5;
  const c = v * s;
  const h = hue / 60.0;
  const x = c * (1.0 - Math.abs((h % 2.0) - 1.0));
  const m = v - c;
  let r = 0;
  let g = 0;
  let b = 0;
  switch (Math.trunc(h)) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  return ((channel(m + r) << 16) | (channel(m + g) << 8) | channel(m + b)) >>> 0;
}

export function aciToRgb(index) {
  const a = Math.abs(index);
  if (a <= 9) return NAMED[a];
  if (a <= 249) return wheelColor(a - 10);
  if (a <= 255) return GREYS[a - 250] * 0x010101;
  return 0xffffff;
}
