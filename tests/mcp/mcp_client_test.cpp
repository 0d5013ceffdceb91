// kalvenor_mcp driven by the MCP SDK's stock client (tests/mcp/peer, pinned by its lock file):
// the handshake, schemas of every answer, a commit, a load of 20,000 requests with a bounded
// resident size, and a clean end.
#include <gtest/gtest.h>

#include <string>

#include "document/document.h"
#include "tests/mcp/mcp_child.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

TEST(McpClient, StockSdkClientSpeaksWithTheServer) {
  test::TempDir folder;
  Document document;
  Vec2 start{0, 0}, end{3, 4};
  const std::uint64_t line = document.store.addLine(start, end, EntityStyle{});
  std::string error;
  ASSERT_TRUE(document.saveKvbinFile(folder / "f.kvbin", &error)) << error;
  const test::ToolResult result =
      test::runTool({KV_NODE_EXECUTABLE, KV_SOURCE_DIR "/tests/mcp/peer/mcp_client_check.mjs",
                     test::kMcpProgram, (folder / "f.kvbin").string(), std::to_string(line)},
                    240);
  EXPECT_TRUE(result.started && !result.timedOut) << "run npm ci in tests/mcp/peer first";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "ok\n");
}

}  // namespace
}  // namespace kv
