// The outside peer of the MCP server benchmark: the MCP TypeScript SDK's own McpServer over its
// StdioServerTransport, with one get_entity tool that answers a fixed text.
//   node sdk_peer_server.mjs PEER_PACKAGE_FOLDER   (the folder whose node_modules hold the SDK)
import { createRequire } from "node:module";
import { resolve } from "node:path";

const require = createRequire(resolve(process.argv[2], "package.json"));
const { McpServer } = require("@modelcontextprotocol/sdk/server/mcp.js");
const { StdioServerTransport } = require("@modelcontextprotocol/sdk/server/stdio.js");
const { z } = require("zod");

const entityText =
  '{"id":1,"type":"line","layer":"0","bounds":{"min":{"x":0,"y":0},"max":{"x":3,"y":4}}}';
const server = new McpServer({ name: "sdk-peer", version: "1.0.0" });
server.registerTool(
  "get_entity",
  { description: "Read one entity by id.", inputSchema: { entity: z.number().int().min(0) } },
  async () => ({ content: [{ type: "text", text: entityText }] }),
);
await server.connect(new StdioServerTransport());
