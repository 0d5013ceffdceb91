// The peer of the DWG bridge benchmark: the bridge package's own DWG-to-DXF conversion of the
// same file. node libredwg_dxf_peer.mjs <dwg> <dxf> <stats>
// The stats file receives the seconds from the process start until the DXF is written, and the
// peak resident bytes. The time is taken here, not around the child: after a conversion the
// process stays some ten seconds longer while the engine finishes optimising the decoder
// module, which is not the conversion's cost.
import fs from 'node:fs';
import { performance } from 'node:perf_hooks';

const { LibreDwg } = await import('../../dwg/bridge/node_modules/@mlightcad/libredwg-web/dist/libredwg-web.js');
const [dwg, dxf, stats] = process.argv.slice(2);
const lib = await LibreDwg.create();
const converted = lib.dwg_write_dxf(fs.readFileSync(dwg));
if (!converted) process.exit(1);
fs.writeFileSync(dxf, converted);
const seconds = performance.now() / 1000;
fs.writeFileSync(stats, `${seconds} ${process.resourceUsage().maxRSS * 1024}\n`);
process.exit(0);
