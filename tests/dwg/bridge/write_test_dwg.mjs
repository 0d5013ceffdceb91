// Writes one test drawing: node write_test_dwg.mjs <end-to-end|entities-N|garbage> <file>
import fs from 'node:fs';
import { drawingBytes } from './test_drawings.mjs';

const [kind, target] = process.argv.slice(2);
fs.writeFileSync(target, drawingBytes(kind));
