// Our JSON text judged by outside implementations: Node's JSON.parse reads random trees back
// unchanged, the MCP TypeScript SDK accepts both tool lists, and ajv compiles every input schema
// and judges samples as the schemas mean them.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/json_reader.h"
#include "mcp/json_writer.h"
#include "mcp/tool_registry.h"
#include "tests/mcp/json_tree_samples.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

const std::string kChecker = KV_SOURCE_DIR "/tests/mcp/peer/check_mcp_peers.mjs";

// Splits at line feeds. A line feed at the very end adds no empty line, so the number of lines can
// be compared with the number of inputs.
std::vector<std::string> outputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

test::ToolResult runChecker(const std::string& mode, const std::filesystem::path& file) {
  // The mode picks the check to run: "parse" for the random trees, "lists" for the tool lists and
  // samples.
  test::ToolResult result = test::runTool({KV_NODE_EXECUTABLE, kChecker, mode, file.string()}, 60);
  // A failed run is recorded and the output is returned anyway; the callers' check of the line
  // count then stops the test before it indexes a missing line.
  EXPECT_TRUE(result.started && !result.timedOut && result.exitCode == 0)
      << "run npm ci in tests/mcp/peer first; output: " << result.output;
  return result;
}

TEST(McpPeers, NodeReadsRandomTreesBackUnchanged) {
  std::mt19937_64 random(0x6E6F6465ull);
  std::vector<JsonValue> trees;
  std::string lines;
  for (int i = 0; i < 200; ++i) {
    // The trees hold no -0, which matters here because JavaScript writes -0 as plain 0 and the
    // sign would be lost.
    trees.push_back(test::randomJsonTree(random, 4));
    // The writer escapes line feeds inside strings, so each tree fills exactly one line and line i
    // of the answer belongs to tree i.
    lines += test::jsonText(trees.back()) + "\n";
  }
  test::TempDir folder;
  test::writeFileBytes(folder / "trees.jsonl", lines);
  const std::vector<std::string> echoed =
      outputLines(runChecker("parse", folder / "trees.jsonl").output);
  ASSERT_EQ(echoed.size(), trees.size());
  for (std::size_t i = 0; i < trees.size(); ++i) {
    JsonValue read;
    std::string error;
    JsonReader reader{echoed[i], echoed[i].size(), 64, 1'000'000, 0, 0};
    ASSERT_TRUE(reader.parse(read, &error)) << error;
    // Trees are compared instead of texts, because another writer may spell the same number
    // differently, for example 0.1 where ours has 0.10000000000000001.
    EXPECT_TRUE(test::sameJsonTree(trees[i], read)) << echoed[i];
  }
}

// Many samples stand in pairs around one rule: an entity of 5 passes and -1 fails, a preview_id of
// 1 passes and 0 fails, and a point with both coordinates passes while one without y fails.
// Unknown members such as an extra x are refused too.
TEST(McpPeers, SdkAcceptsBothToolListsAndAjvJudgesSamples) {
  test::TempDir folder;
  std::string lists;
  // The list without commit is written first and the one with commit second; the verdicts are read
  // in that same order below.
  for (const bool allowCommit : {false, true}) {
    lists +=
        test::jsonText(makeJsonObject({{"tools", JsonValue(mcpToolList(allowCommit))}})) + "\n";
  }
  test::writeFileBytes(folder / "lists.jsonl", lists);
  // One sample per line: tool, tab, arguments, tab, the expected verdict.
  const std::vector<std::array<std::string, 3>> samples = {
      {"get_entity", R"({"entity":5})", "pass"},
      {"get_entity", R"({"entity":-1})", "fail"},
      {"get_entity", R"({"entity":5,"x":1})", "fail"},
      {"get_entity", R"({})", "fail"},
      {"measure_area", R"({"entity":5})", "pass"},
      {"get_layers", R"({})", "pass"},
      {"get_layers", R"({"x":1})", "fail"},
      {"measure_distance", R"({"a":{"x":0,"y":0},"b":{"x":3,"y":4}})", "pass"},
      {"measure_distance", R"({"a":{"x":0},"b":{"x":3,"y":4}})", "fail"},
      {"select_entities", R"({"entities":[1,2]})", "pass"},
      {"select_entities", R"({"entities":[1.5]})", "fail"},
      {"move", R"({"inputs":[{"kind":"point","x":1,"y":2}]})", "pass"},
      {"move", R"({"inputs":[{"kind":"point","x":1}]})", "fail"},
      {"move",
       R"({"inputs":[{"kind":"token","value":"ALL"},{"kind":"entity","id":3,"pick":{"x":1,"y":2}},{"kind":"block","id":4}]})",
       "pass"},
      {"move", R"({"inputs":[{"kind":"circle","x":1,"y":2}]})", "fail"},
      {"move", R"({})", "pass"},
      {"discard_preview", R"({"preview_id":1})", "pass"},
      {"discard_preview", R"({"preview_id":0})", "fail"},
  };
  std::string sampleText;
  for (const auto& sample : samples)
    sampleText += sample[0] + "\t" + sample[1] + "\n";
  // Only the path of lists.jsonl is passed to the checker; the samples lie beside it under the
  // same name with .samples added, so the two names must change together.
  test::writeFileBytes(folder / "lists.jsonl.samples", sampleText);

  const std::vector<std::string> verdicts =
      outputLines(runChecker("lists", folder / "lists.jsonl").output);
  // Every list yields one line for itself and one for each of the 18 samples, so two lists give 2
  // * 19 = 38 lines.
  ASSERT_EQ(verdicts.size(), 2 * (samples.size() + 1));
  for (int list = 0; list < 2; ++list) {
    // The block of the second list starts at 1 * 19 = 19, and its first sample is at 20.
    const std::size_t first = list * (samples.size() + 1);
    // Allowing commits adds one tool to the list, which takes the accepted count from 18 to 19. A
    // tool added to the registry changes these numbers.
    EXPECT_EQ(verdicts[first], std::string("list\t-\taccepted ") + (list == 0 ? "18" : "19"));
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Both lists must judge the samples alike: allowing commits may not alter the input schemas
      // of the tools tried here.
      EXPECT_EQ(verdicts[first + 1 + i],
                samples[i][0] + "\t" + samples[i][1] + "\t" + samples[i][2]);
    }
  }
}

}  // namespace
}  // namespace kv
