// Drives kalvenor_mcp with the MCP SDK's own client over standard streams, then loads it with
// 20,000 requests. Prints one line per failed check and "ok" at the end; exit 1 on any failure.
//   node mcp_client_check.mjs PROGRAM DOCUMENT LINE_ENTITY_ID
import { readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import {
  CallToolResultSchema,
  EmptyResultSchema,
  InitializeResultSchema,
  ListToolsResultSchema,
} from "@modelcontextprotocol/sdk/types.js";

const [program, document, lineId] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

const toolNames = [
  "get_document_info", "get_selection", "get_layers", "get_entity", "query_xrefs",
  "measure_distance", "measure_area", "select_entities", "set_current_layer", "create_layer",
  "move", "rotate", "mirror", "offset", "join", "arraycurve", "planarsrf", "commit_preview",
  "discard_preview",
];
const instructions =
  "Kalvenor is the geometry authority. Writes are preview-first and require explicit host commit policy.";
const readyLine = "Kalvenor MCP v1.5.50f ready; transport=stdio; commit=policy-enabled\n";

const transport = new StdioClientTransport({
  command: program,
  args: ["--document", document, "--allow-commit"],
  // Freed memory is given back at once, so the resident size shows what the server keeps.
  env: { ...process.env, ASAN_OPTIONS: "quarantine_size_mb=0" },
  stderr: "pipe",
});
let errors = "";
transport.stderr.on("data", (chunk) => (errors += chunk.toString()));
const client = new Client({ name: "kalvenor-test", version: "1.0.0" });
const clientErrors = [];
client.onerror = (error) => clientErrors.push(String(error));

const call = (name, args) =>
  client.request({ method: "tools/call", params: { name, arguments: args } }, CallToolResultSchema);
const textOf = (result) => result.content[0].text;

await client.connect(transport);
const info = client.getServerVersion();
check(info?.name === "Kalvenor Vintorela" && info?.version === "1.5.50f", "server info " + JSON.stringify(info));
check(client.getInstructions() === instructions, "instructions " + client.getInstructions());

for (const version of ["2025-11-25", "2025-06-18"]) {
  const result = await client.request(
    {
      method: "initialize",
      params: { protocolVersion: version, capabilities: {}, clientInfo: { name: "raw", version: "1" } },
    },
    InitializeResultSchema,
  );
  check(result.protocolVersion === version, "initialize " + version + " -> " + result.protocolVersion);
}
check(same(await client.ping(), {}), "ping");

const listed = await client.request({ method: "tools/list" }, ListToolsResultSchema);
check(same(listed.tools.map((tool) => tool.name), toolNames), "tool names");

const entity = await call("get_entity", { entity: Number(lineId) });
check(!entity.isError && JSON.parse(textOf(entity)).type === "line", "get_entity " + textOf(entity));
const missing = await call("get_entity", { entity: -1 });
check(missing.isError === true, "get_entity -1 " + JSON.stringify(missing));

const preview = JSON.parse(textOf(await call("select_entities", { entities: [Number(lineId)] })));
const committed = await call("commit_preview", { preview_id: preview.preview_id });
check(!committed.isError, "commit " + textOf(committed));
const selection = textOf(await call("get_selection", {}));
check(selection.includes(lineId), "selection " + selection);

// The load: 20,000 requests in bursts of 100, every reply checked.
const residentKiB = () => {
  const status = readFileSync(`/proc/${transport.pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
};
const kinds = [
  async () => check(same(await client.request({ method: "ping" }, EmptyResultSchema), {}), "load ping"),
  async () =>
    check((await client.request({ method: "tools/list" }, ListToolsResultSchema)).tools.length === 19, "load list"),
  async () => check(Array.isArray(JSON.parse(textOf(await call("get_layers", {})))), "load layers"),
  async () => check(textOf(await call("get_entity", { entity: Number(lineId) })).includes('"line"'), "load entity"),
  async () =>
    check(textOf(await call("measure_distance", { a: { x: 0, y: 0 }, b: { x: 3, y: 4 } })).includes("5"), "load distance"),
  async () =>
    check(JSON.parse(textOf(await call("select_entities", { entities: [Number(lineId)] }))).preview_id > 0, "load select"),
  async () => {
    const result = await call("set_current_layer", {
      inputs: [{ kind: "token", value: "NEW" }, { kind: "token", value: "Load" }],
    });
    check(!result.isError && JSON.parse(textOf(result)).summary.layers_after === 2, "load layer preview");
  },
  async () => check((await call("get_entity", { entity: 1e9 })).isError === true, "load missing entity"),
  async () => check((await call("no_such_tool", {})).isError === true, "load unknown tool"),
  async () => check((await call("discard_preview", { preview_id: 0 })).isError === true, "load bad discard"),
];
// Out of every 20 requests: four pings, two lists, five reads, three previews (one of them the
// costlier layer command) and six failing calls.
const mix = [0, 1, 2, 3, 4, 5, 7, 8, 9, 0, 0, 1, 2, 3, 5, 6, 7, 8, 9, 0].map((i) => kinds[i]);
let afterHalf = 0;
for (let sent = 0; sent < 20000; sent += 100) {
  await Promise.all(Array.from({ length: 100 }, (_, i) => mix[(sent + i) % mix.length]()));
  if (sent + 100 === 10000) afterHalf = residentKiB();
}
const afterAll = residentKiB();
check(afterAll - afterHalf <= 4096, `resident size grew from ${afterHalf} KiB to ${afterAll} KiB`);

const pid = transport.pid;
await client.close();
let alive = true;
try {
  process.kill(pid, 0);
} catch {
  alive = false;
}
check(!alive, "server still running after close");
check(errors === readyLine, "stderr " + JSON.stringify(errors));
check(clientErrors.length === 0, "client errors " + clientErrors.join("; "));

for (const failure of failures) console.log(failure);
console.log(failures.length === 0 ? "ok" : "failed");
process.exit(failures.length === 0 ? 0 : 1);
