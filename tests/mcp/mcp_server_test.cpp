// The JSON-RPC dispatcher and the line framing in front of it: frames in, exact reply lines out.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/json/json_reader.h"
#include "mcp/argument_mappers.h"
#include "mcp/line_framing.h"
#include "mcp/mcp_server.h"
#include "tests/mcp/mcp_fixture.h"
#include "tests/mcp/ping_exchange.h"

namespace kv {
namespace {

using test::McpFixture;

using kv::test::kPing;
using kv::test::kPong;
// A bare member without braces around it, to be pasted into an expected result object. It has to
// match the server's own description, name and version exactly.
constexpr std::string_view kMeta =
    R"("_meta":{"io.modelcontextprotocol/serverInfo":{"description":"Deterministic CAD geometry authority for Kalvenor documents","name":"Kalvenor Vintorela","version":"1.5.50f"}})";
// Four times 1024 times 1024 bytes. The oversized error text quotes this number, so a new value
// here needs the expected strings changed too.
constexpr std::uint64_t kLimit = 4194304;

// A server over the base fixture's service, with commits off unless asked for and no writeback
// callback. The base is constructed before the server member, so the service exists when the
// server takes it. The one line added here is why previews report one entity.
struct McpServerFixture : McpFixture {
  explicit McpServerFixture(bool allowCommit = false)
      : server(service, McpServerConfig{allowCommit, kLimit, {}}) {
    Vec2 start{0, 0}, end{3, 4};
    document.store.addLine(start, end, EntityStyle{});
  }
  McpServer server;
};

// Replies to the bytes fed in the given pieces, then to the end of input.
std::vector<std::string> framed(McpServer& server, std::initializer_list<std::string_view> pieces,
                                int* oversized = nullptr) {
  // The pieces may cut the input anywhere, even inside a line. Returning true from the reply
  // callback tells the framer that the write worked and it may go on; the second callback runs for
  // an oversized line and counts it if the caller gave a counter.
  std::vector<std::string> replies;
  McpLineFramer framer(
      server,
      [&](std::string_view reply) {
        replies.emplace_back(reply);
        return true;
      },
      [&] {
        if (oversized) ++*oversized;
      });
  for (const std::string_view piece : pieces)
    EXPECT_TRUE(framer.feed(piece));
  // Needed for a last line without a line feed: its reply comes from this call.
  EXPECT_TRUE(framer.finish());
  return replies;
}

// The id is fixed at 9, which toolText expects in the reply. The arguments are pasted in as raw
// JSON.
std::string toolCall(std::string_view name, std::string_view arguments) {
  return R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")" + std::string(name) +
         R"(","arguments":)" + std::string(arguments) + "}}";
}

// The text has to be a complete JSON string with its own quotes, and a tool result that is itself
// JSON appears in it with escaped quotes. Members are in alphabetical order because the whole
// reply is compared.
std::string toolText(std::string_view text, bool isError = false) {
  std::string reply = R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":)";
  reply += std::string(text) + R"(,"type":"text"}])";
  if (isError) reply += R"(,"isError":true)";
  return reply + "}}";
}

// Depth 2 gives [[]]. The innermost bracket opens at byte depth - 1, so with 34 levels the bracket
// that is too deep stands at byte 33, the position the parse error names.
std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// One server with commits off answers all rows in turn. No row creates a preview, so a row can be
// added, moved or removed without changing the others.
TEST(McpDispatcher, AnswersEachFrameExactly) {
  McpServerFixture mcp;
  // The protocol version inside params._meta makes the difference: the same ping without it gets
  // an empty result, with it the result carries the server description and resultType.
  const std::string metaPing =
      R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})";
  // Failures come in two forms. A broken frame, an unknown method or a malformed tools/call gets a
  // JSON-RPC error; once a tool is named and its arguments are an object, a refusal is a normal
  // result with isError set. Method and tool names are case-sensitive, so Ping and Move are
  // unknown.
  const struct {
    // Byte positions in parse errors count from 0. The ping has 40 bytes, so in the row with " x"
    // the blank is byte 40 and the x byte 41. A repeated key is reported after its value has been
    // read: the second "2.0" ends at byte 31, hence 32.
    std::string frame;
    // Without an id there is no reply, even for a wrong jsonrpc version, while an id of null does
    // get one. The initialized notification stays unanswered with an id of 4, but an array as id
    // is refused first. Where the id is unusable or the frame cannot be parsed, the error carries
    // null.
    std::string reply;  // empty: no reply
  } cases[] = {
      {std::string(kPing), std::string(kPong)},
      {metaPing, R"({"id":1,"jsonrpc":"2.0","result":{)" + std::string(kMeta) +
                     R"(,"resultType":"complete"}})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","id":4,"method":"notifications/initialized"})", ""},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})", ""},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"Invalid Request id"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":[1],"method":"notifications/initialized"})",
       R"({"error":{"code":-32600,"message":"Invalid Request id"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","id":"q","method":"ping"})",
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":"q","jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","id":2,"method":7})",
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":2,"jsonrpc":"2.0"})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
      {"7", R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
      {std::string(kPing) + " x",
       R"({"error":{"code":-32700,"message":"Parse error: trailing bytes after JSON value at byte 41"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","jsonrpc":"2.0","id":1,"method":"ping"})",
       R"({"error":{"code":-32700,"message":"Parse error: duplicate object key at byte 32"},"id":null,"jsonrpc":"2.0"})"},
      {nested(33),
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
      {nested(34),
       R"({"error":{"code":-32700,"message":"Parse error: JSON nesting limit exceeded at byte 33"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":"a\rb","method":"ping"})",
       R"({"id":"a\rb","jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":0.5,"method":"ping"})",
       R"({"id":0.5,"jsonrpc":"2.0","result":{}})"},
      // A number id comes back as written: 2^53 + 1 and 2^64 - 1 are no doubles.
      {R"({"jsonrpc":"2.0","id":9007199254740993,"method":"ping"})",
       R"({"id":9007199254740993,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"1.0","id":18446744073709551615,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":18446744073709551615,"jsonrpc":"2.0"})"},
      {R"({"id":-0, "jsonrpc":"2.0","method":"ping","params":{"id":2}})",
       R"({"id":-0,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"nope"})",
       R"({"error":{"code":-32601,"message":"Method not found"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"Ping"})",
       R"({"error":{"code":-32601,"message":"Method not found"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})",
       R"({"error":{"code":-32602,"message":"tools/call requires params object"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":5}})",
       R"({"error":{"code":-32602,"message":"tools/call requires params.name"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_layers","arguments":[]}})",
       R"({"error":{"code":-32602,"message":"tools/call arguments must be an object"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Kalvenor is the geometry authority. Writes are preview-first and require explicit host commit policy.","protocolVersion":"2025-06-18","serverInfo":{"description":"Deterministic CAD geometry authority for Kalvenor documents","name":"Kalvenor Vintorela","version":"1.5.50f"}}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})",
       R"({"id":1,"jsonrpc":"2.0","result":{)" + std::string(kMeta) +
           R"(,"cacheScope":"private","capabilities":{"tools":{}},"instructions":"Kalvenor is the geometry authority. Read tools are immediate. Write tools only create detached previews; commit_preview is advertised only when host policy explicitly enables commits.","resultType":"complete","supportedVersions":["2026-07-28"],"ttlMs":0}})"},
      {toolCall("commit_preview", R"({"preview_id":99})"),
       toolText(R"("commit_preview denied by Kalvenor host policy")", true)},
      {toolCall("Move", "{}"), toolText(R"("unknown Kalvenor tool")", true)},
      {toolCall("get_entity", R"({"entity":-1})"),
       toolText(R"("entity must be a non-negative integer id")", true)},
      {toolCall("measure_distance", R"({"a":{"x":0,"y":0},"b":{"x":3}})"),
       toolText(R"("measure_distance requires a={x,y} and b={x,y}")", true)},
      {toolCall("measure_distance", R"({"a":{"x":-1e308,"y":0},"b":{"x":1e308,"y":1}})"),
       toolText(R"("measure_distance: distance overflows")", true)},
      // The squares overflow, the distance does not.
      {toolCall("measure_distance", R"({"a":{"x":-1e200,"y":0},"b":{"x":1e200,"y":0}})"),
       toolText(R"("{\"distance\":1.9999999999999999e+200}")")},
      {toolCall("select_entities", R"({"entities":"1"})"),
       toolText(R"("select_entities requires entities array")", true)},
      {toolCall("select_entities", R"({"entities":[1,2.5]})"),
       toolText(R"("entities must contain integer native ids")", true)},
      {toolCall("move", R"({"inputs":{}})"), toolText(R"("inputs must be an array")", true)},
      {toolCall("move", R"({"inputs":[1]})"), toolText(R"("each input must be an object")", true)},
      {toolCall("move", R"({"inputs":[{"value":"x"}]})"),
       toolText(R"("input.kind is required")", true)},
      {toolCall("move", R"({"inputs":[{"kind":"token"}]})"),
       toolText(R"("token input requires string value")", true)},
      {toolCall("move", R"({"inputs":[{"kind":"point","x":1}]})"),
       toolText(R"("point input requires finite x and y")", true)},
      {toolCall("move", R"({"inputs":[{"kind":"block","id":-2}]})"),
       toolText(R"("block input requires integer id")", true)},
      {toolCall("move", R"({"inputs":[{"kind":"entity","id":1.5}]})"),
       toolText(R"("entity input requires integer id")", true)},
      {toolCall("move", R"({"inputs":[{"kind":"entity","id":1,"pick":{"y":2}}]})"),
       toolText(R"("entity pick requires x and y")", true)},
      {toolCall("move", R"({"inputs":[{"kind":"Token","value":"x"}]})"),
       toolText(R"("unsupported input.kind")", true)},
  };
  for (const auto& [frame, reply] : cases) {
    const std::optional<std::string> answer = mcp.server.dispatch(frame);
    if (reply.empty()) {
      // The message is evaluated when the expectation fails, which means that there is an answer,
      // so reading it here does not touch an empty optional.
      EXPECT_FALSE(answer) << frame << " -> " << *answer;
    } else {
      // The placeholder turns a missing reply into an ordinary mismatch that prints the frame,
      // instead of reading an empty optional.
      EXPECT_EQ(answer.value_or("<none>"), reply) << frame;
    }
  }
}

TEST(McpDispatcher, InitializeNegotiatesOnlyTheOlderVersionExplicitly) {
  McpServerFixture mcp;
  // The first text is pasted into the frame as raw JSON, so the quotes belong to it and 5 arrives
  // as a number. 2025-06-18 is echoed; the other three, among them the later 2026-07-28 and the
  // value that is no string, are answered with 2025-11-25.
  for (const auto& [requested, negotiated] : {std::pair{"\"2025-06-18\"", "2025-06-18"},
                                              {"\"2026-07-28\"", "2025-11-25"},
                                              {"\"1999-01-01\"", "2025-11-25"},
                                              {"5", "2025-11-25"}}) {
    const std::string frame =
        std::string(
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":)") +
        requested + "}}";
    const std::string reply = mcp.server.dispatch(frame).value_or("");
    EXPECT_NE(reply.find(std::string(R"("protocolVersion":")") + negotiated + "\""),
              std::string::npos)
        << reply;
  }
}

TEST(McpDispatcher, PreviewIdsMustBePositiveWholeNumbers) {
  // Commits are allowed here because otherwise commit_preview would be denied by policy before its
  // argument is looked at.
  McpServerFixture mcp(true);
  // Zero, a fraction, a negative number and a number written as a string: all four are refused by
  // both tools with the same sentence, which starts with the name of the tool.
  for (const char* id : {"0", "1.5", "-1", "\"3\""}) {
    for (const char* tool : {"discard_preview", "commit_preview"}) {
      EXPECT_EQ(mcp.server.dispatch(toolCall(tool, std::string(R"({"preview_id":)") + id + "}")),
                toolText(std::string(R"(")") + tool + R"( requires positive preview_id")", true));
    }
  }
  // 5 is a valid number without a preview behind it, so the call passes the argument check and
  // fails in the lookup. The two tools word this differently: the commit message has a prefix, the
  // discard message has none.
  EXPECT_EQ(mcp.server.dispatch(toolCall("discard_preview", R"({"preview_id":5})")),
            toolText(R"("preview id not found")", true));
  EXPECT_EQ(mcp.server.dispatch(toolCall("commit_preview", R"({"preview_id":5})")),
            toolText(R"("MCP service: preview id not found")", true));
}

TEST(McpDispatcher, CommitsAndDiscardsPreviews) {
  McpServerFixture mcp(true);
  // Sent twice below. The first preview is discarded, which leaves the document without the layer,
  // so the second call can create Walls again.
  const std::string walls =
      toolCall("set_current_layer",
               R"({"inputs":[{"kind":"token","value":"NEW"},{"kind":"token","value":"Walls"}]})");
  // The counts compare the document with the preview: the fixture's one line stays, and the layers
  // go from 1 to 2.
  EXPECT_EQ(
      mcp.server.dispatch(walls),
      toolText(
          R"("{\"preview_id\":1,\"summary\":{\"entities_before\":1,\"entities_after\":1,\"layers_before\":1,\"layers_after\":2,\"selection_before\":0,\"selection_after\":0,\"document_changed\":true,\"message\":\"Layer created: Walls\"}}")"));
  EXPECT_EQ(mcp.server.dispatch(toolCall("discard_preview", R"({"preview_id":1})")),
            toolText(R"("{\"discarded\":true,\"preview_id\":1}")"));
  ASSERT_TRUE(mcp.server.dispatch(walls));
  // The second preview is number 2 although the first was discarded: a number is not given out
  // again.
  EXPECT_EQ(mcp.server.dispatch(toolCall("commit_preview", R"({"preview_id":2})")),
            toolText(R"("{\"committed\":true,\"preview_id\":2}")"));
  // The reply alone would not prove the commit, so the layer is looked up in the document the
  // server works on.
  EXPECT_TRUE(mcp.document.layers.findIdByName("Walls"));
}

TEST(McpDispatcher, WritebackFailureBecomesTheToolError) {
  // The plain fixture is used because the server here needs its own configuration with a writeback
  // callback.
  McpFixture mcp;
  int calls = 0;
  // The callback plays three outcomes by call count: success, failure with a message, and failure
  // without one. In the last case the error string is left alone and the server supplies a general
  // text.
  McpServer server(mcp.service, McpServerConfig{true, kLimit, [&](std::string* error) {
                                                  ++calls;
                                                  if (calls == 1) return true;
                                                  if (calls == 2) *error = "disk full";
                                                  return false;
                                                }});
  // Even an empty selection yields a preview that can be committed, which makes it the smallest
  // write for this test.
  const std::string select = toolCall("select_entities", R"({"entities":[]})");
  for (const char* expected : {R"("{\"committed\":true,\"preview_id\":1}")", R"("disk full")",
                               R"("post-commit persistence policy failed")"}) {
    ASSERT_TRUE(server.dispatch(select));
    // Each round makes one preview and commits it, so the preview number is the count of earlier
    // commits plus one. In the first round calls is 0 and the number 1; the argument is built
    // before dispatch runs the callback that raises the count.
    const std::string reply =
        server
            .dispatch(
                toolCall("commit_preview", R"({"preview_id":)" + std::to_string(calls + 1) + "}"))
            .value_or("");
    // By now the callback has run, so calls is 1 after the successful round and 2 or 3 after the
    // failing ones, which are the rounds that expect isError.
    EXPECT_EQ(reply, toolText(expected, calls > 1));
  }
}

TEST(McpDispatcher, ListsToolsWithTheDiscoveryMarkersOnlyWhenAsked) {
  for (const bool allowCommit : {false, true}) {
    McpServerFixture mcp(allowCommit);
    const JsonValue plain = mcp.server.listTools(false);
    const JsonValue* tools = JsonValue::find(&plain, "tools");
    ASSERT_TRUE(tools);
    // Allowing commits adds exactly one tool to the list. A new tool in the server means raising
    // both numbers.
    EXPECT_EQ(std::get<JsonValue::Array>(tools->data).size(), allowCommit ? 19u : 18u);
    // The plain list has tools as its single member, so a discovery marker that slips in fails
    // here.
    EXPECT_EQ(std::get<JsonValue::Object>(plain.data).size(), 1u);
    const JsonValue marked = mcp.server.listTools(true);
    EXPECT_EQ(jsonStringMember(&marked, "resultType"), "complete");
    EXPECT_EQ(jsonStringMember(&marked, "cacheScope"), "private");
    const JsonValue* ttl = JsonValue::find(&marked, "ttlMs");
    // The type is checked before the value is read, because std::get throws when the variant holds
    // another type.
    ASSERT_TRUE(ttl && std::holds_alternative<double>(ttl->data));
    EXPECT_EQ(std::get<double>(ttl->data), 0.0);
    // Five members: tools, resultType, cacheScope, ttlMs and _meta. The count catches an extra one
    // that the separate lookups would miss.
    EXPECT_EQ(std::get<JsonValue::Object>(marked.data).size(), 5u);
    EXPECT_TRUE(
        JsonValue::find(JsonValue::find(&marked, "_meta"), "io.modelcontextprotocol/serverInfo"));
  }
}

TEST(McpDispatcher, TakesAtMost256CommandInputs) {
  McpServerFixture mcp;
  // The line picked, then points: the base point, the second point and the rest too many.
  const auto inputs = [](int count) {
    // The picked entity is the first input and the loop starts at 1, so the list has exactly count
    // entries: 257 gives one entity and 256 points.
    std::string list = R"([{"kind":"entity","id":1})";
    for (int i = 1; i < count; ++i)
      list += R"(,{"kind":"point","x":1,"y":2})";
    return R"({"inputs":)" + list + "]}";
  };
  // The limit is tested from both sides: 257 inputs are refused as too many, while 256 pass the
  // mapper below and fail later for a different reason.
  EXPECT_EQ(mcp.server.dispatch(toolCall("move", inputs(257))),
            toolText(R"("too many command inputs")", true));
  std::vector<McpCommandInput> mapped;
  std::string error;
  JsonValue arguments;
  const std::string text = inputs(256);
  // The mapper is called directly with parsed arguments, because a reply from the server would not
  // show how many inputs were mapped or in which order.
  ASSERT_TRUE((JsonReader{text, text.size(), 32, 100000, 0, 0}.parse(arguments)));
  ASSERT_TRUE(mapCommandInputs("move", &arguments, mapped, error)) << error;
  ASSERT_EQ(mapped.size(), 256u);
  // The ends of the list are checked for kind, which shows that the order was kept and that the
  // last input was not cut off.
  EXPECT_EQ(mapped.back().kind, kMcpInputPoint);
  EXPECT_EQ(mapped.back().point.y, 2.0);
  EXPECT_EQ(mapped.front().kind, kMcpInputEntity);
  // All 256 reach the bridge, which hands them to the command one by one: MOVE ends at the
  // third, so the fourth is one too many.
  EXPECT_EQ(mcp.server.dispatch(toolCall("move", text)),
            toolText(R"("MCP received extra input after command completed")", true));
}

TEST(McpDispatcher, AToolThatThrowsFailsOnlyItsCall) {
  McpFixture mcp;
  // The exception is thrown in the writeback callback, deep inside the commit call. It must come
  // back as a tool error with the exception's own text and must not leave dispatch.
  McpServer server(mcp.service, McpServerConfig{true, kLimit, [](std::string*) -> bool {
                                                  throw std::bad_alloc();
                                                }});
  ASSERT_TRUE(server.dispatch(toolCall("select_entities", R"({"entities":[]})")));
  EXPECT_EQ(server.dispatch(toolCall("commit_preview", R"({"preview_id":1})")),
            toolText(R"("std::bad_alloc")", true));
  // The same server object answers a ping afterwards, so the failed call has not left it unusable.
  EXPECT_EQ(server.dispatch(kPing), kPong);
}

TEST(McpFraming, CutsLinesDropsOnlyTheCarriageReturnEndingALineAndAnswersTheLastLine) {
  McpServerFixture mcp;
  const std::string ping(kPing);
  const std::string pong(kPong);
  // A CR inside the line reaches the JSON reader, which refuses it in a string and between
  // the digits of a number: neither request may be read as the one without the CR.
  const std::string idAB = R"({"jsonrpc":"2.0","id":"a)"
                           "\r"
                           R"(b","method":"ping"})";
  const std::string id9r9 = R"({"jsonrpc":"2.0","id":9)"
                            "\r"
                            R"(9,"method":"ping"})";
  // A lone CR LF gives no reply, which shows that the CR is removed before the line is tested for
  // being empty. The second ping in the row with two pieces has no line feed and is answered at
  // the end of input. The last row cuts two pings in the middle, after 10 and after 5 bytes, and
  // still gets three replies.
  const struct {
    std::vector<std::string> pieces;
    std::vector<std::string> replies;
  } cases[] = {
      {{"\r\n"}, {}},
      {{"\n\n"}, {}},
      {{ping + "\r\n"}, {pong}},
      {{ping + "\r", "\n" + ping + "\r"}, {pong, pong}},
      {{ping}, {pong}},
      // The first CR is not the line's last byte; JSON takes it as white space after the object.
      {{ping + "\r\r\n"}, {pong}},
      {{idAB + "\n"},
       {R"({"error":{"code":-32700,"message":"Parse error: unescaped control character in string at byte 24"},"id":null,"jsonrpc":"2.0"})"}},
      {{id9r9 + "\r\n"},
       {R"({"error":{"code":-32700,"message":"Parse error: expected ',' or '}' at byte 24"},"id":null,"jsonrpc":"2.0"})"}},
      {{ping.substr(0, 10), ping.substr(10) + "\n" + ping + "\n" + ping.substr(0, 5),
        ping.substr(5)},
       {pong, pong, pong}},
  };
  for (const auto& [pieces, replies] : cases) {
    std::vector<std::string> got;
    // A new framer for each row, so that bytes left over from one row cannot run into the next.
    // The callback for oversized lines is optional and left out here.
    McpLineFramer framer(mcp.server, [&](std::string_view reply) {
      got.emplace_back(reply);
      return true;
    });
    for (const std::string& piece : pieces)
      ASSERT_TRUE(framer.feed(piece));
    ASSERT_TRUE(framer.finish());
    // The whole list is compared, so an additional reply or a wrong order fails as well as a
    // missing one.
    EXPECT_EQ(got, replies) << pieces.front();
  }
}

TEST(McpFraming, RejectsAnOversizedLineAndGoesOn) {
  McpServerFixture mcp;
  const std::string oversized =
      R"j({"error":{"code":-32001,"message":"MCP frame exceeds configured byte limit (4194304)"},"id":null,"jsonrpc":"2.0"})j";
  // The framer and the dispatcher both have to produce this text, so the function that builds it
  // is checked on its own first.
  EXPECT_EQ(mcpOversizedFrameError(kLimit), oversized);
  std::string padded(kPing);
  // Blanks after the object are allowed in JSON, so the padded ping has exactly 4194304 bytes and
  // is still a valid request. One more blank makes it too long.
  padded.resize(kLimit, ' ');
  const std::string tooLong = padded + " ";
  int rejected = 0;
  // The oversized line and its line feed arrive as separate pieces. The line must be refused once
  // and skipped up to the line feed, and the ping of full length and the unpadded one after it
  // must be answered.
  EXPECT_EQ(framed(mcp.server, {tooLong, "\n", padded, "\n", kPing}, &rejected),
            (std::vector<std::string>{oversized, std::string(kPong), std::string(kPong)}));
  EXPECT_EQ(rejected, 1);
  // The CR that ends a line of the limit's length is no byte of it; one inside a line is, so
  // a request one byte short of the limit with a CR and a blank after it is one byte too long.
  EXPECT_EQ(framed(mcp.server, {padded + "\r\n", padded.substr(0, kLimit - 1) + "\r \n"}),
            (std::vector<std::string>{std::string(kPong), oversized}));
  // The same without a line end: the end of input closes the oversized line.
  EXPECT_EQ(framed(mcp.server, {"\n", tooLong}), std::vector<std::string>{oversized});
  // A frame handed to the dispatcher directly is measured too.
  EXPECT_EQ(mcp.server.dispatch(tooLong), oversized);
}

TEST(McpFraming, StopsAtTheFirstFailedWrite) {
  McpServerFixture mcp;
  int writes = 0;
  // The callback returns true for the first reply and false for the second, as a closed output
  // would.
  McpLineFramer framer(mcp.server, [&](std::string_view) { return ++writes < 2; });
  const std::string three =
      std::string(kPing) + "\n" + std::string(kPing) + "\n" + std::string(kPing) + "\n";
  EXPECT_FALSE(framer.feed(three));
  // The failure is kept: finish reports it again. The count below stays at 2, so neither the third
  // ping nor the end of input led to another write.
  EXPECT_FALSE(framer.finish());
  EXPECT_EQ(writes, 2);
}

}  // namespace
}  // namespace kv
