// Judges the MCP server's JSON text with outside implementations. Reads one JSON text per line.
//   lists FILE    each line a tools/list result: checked with the MCP SDK's ListToolsResultSchema,
//                 then every inputSchema compiled with ajv and run on the samples of FILE.samples
//                 (lines of: tool name, a tab, a JSON sample); prints "<tool>\t<sample>\tpass|fail"
//   parse FILE    prints JSON.stringify(JSON.parse(line)) for every line
import { readFileSync } from "node:fs";
import Ajv from "ajv";
import { ListToolsResultSchema } from "@modelcontextprotocol/sdk/types.js";

const [mode, file] = process.argv.slice(2);
const lines = readFileSync(file, "utf8").split("\n").filter((line) => line.length > 0);

if (mode === "parse") {
  for (const line of lines) console.log(JSON.stringify(JSON.parse(line)));
} else if (mode === "lists") {
  const samples = readFileSync(file + ".samples", "utf8").split("\n").filter((l) => l.length > 0);
  for (const line of lines) {
    const result = ListToolsResultSchema.safeParse(JSON.parse(line));
    if (!result.success) {
      console.log("list\t-\trejected: " + JSON.stringify(result.error.issues));
      continue;
    }
    const ajv = new Ajv({ strict: true });
    const validators = new Map();
    for (const tool of result.data.tools) validators.set(tool.name, ajv.compile(tool.inputSchema));
    console.log("list\t-\taccepted " + result.data.tools.length);
    for (const sample of samples) {
      const [tool, json] = sample.split("\t");
      const validate = validators.get(tool);
      const verdict = validate === undefined ? "missing" : validate(JSON.parse(json)) ? "pass" : "fail";
      console.log(tool + "\t" + json + "\t" + verdict);
    }
  }
} else {
  console.error("unknown mode " + mode);
  process.exit(2);
}
