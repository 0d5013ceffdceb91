// Writes one test drawing:
//   node write_test_dwg.mjs <end-to-end|entities-N|framed-kinds|code-page-1251|code-page-undefined|garbage> <file> [<bridge program>]
// The bridge program converts the drawings written as DXF; without it, KALVENOR_DWG_BRIDGE names it.
import fs from 'node:fs';
import { drawingBytes } from './test_drawings.mjs';

const [kind, target, program] = process.argv.slice(2);
fs.writeFileSync(target, drawingBytes(kind, program));
