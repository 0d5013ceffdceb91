// Reads a DWG file with libdxfrw, a DWG reader independent of LibreDWG, and prints what it
// found, one item a line: "read ok" or "read failed", "layer NAME" for each layer, "block NAME"
// for each block, and "count KIND N" for the entities of model space and every block together,
// kinds by their DXF names. Usage: node read_dwg.mjs FILE
import fs from 'node:fs';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const createModule = require('@mlightcad/libdxfrw-web/dist/libdxfrw.js');

const lib = await createModule();
const kindNames = new Map(
    Object.entries(lib.DRW_ETYPE)
        .filter(([, v]) => v && typeof v.value === 'number')
        .map(([name, v]) => [v.value, name]),
);

function listOf(list) {
  const items = [];
  for (let i = 0, size = list.size(); i < size; i++)
    items.push(list.get(i));
  return items;
}

const database = new lib.DRW_Database();
const handler = new lib.DRW_FileHandler();
handler.database = database;
const reader = new lib.DRW_DwgR(new Uint8Array(fs.readFileSync(process.argv[2])));
const ok = reader.read(handler, false);
const counts = new Map();
const count = (entities) => {
  for (const e of listOf(entities)) {
    const name = kindNames.get(e.eType.value) ?? 'UNKNOWN';
    const kind = name === 'E3DFACE' ? '3DFACE' : name;
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
  }
};
count(database.mBlock.entities);
const blocks = listOf(database.blocks);
for (const block of blocks)
  count(block.entities);
// The library prints its own notes on standard output; ours follow them.
const lines = [ok ? 'read ok' : 'read failed'];
for (const layer of listOf(database.layers))
  lines.push(`layer ${layer.name}`);
for (const block of blocks)
  lines.push(`block ${block.name}`);
for (const [kind, n] of [...counts].sort())
  lines.push(`count ${kind} ${n}`);
console.log(lines.join('\n'));
reader.delete();
handler.delete();
database.delete();
