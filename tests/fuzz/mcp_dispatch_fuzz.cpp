// libFuzzer target for what an MCP client sends: the bytes are cut into lines and every line is
// dispatched against a small drawing without commit permission. Nothing may throw, every reply
// must be one line that our own reader takes back, and a number id in a reply is a token the
// client wrote, never one the server rounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json/json_reader.h"
#include "core/json/json_value.h"
#include "document/document.h"
#include "document_io/session/document_session_manager.h"
#include "mcp/command_bridge.h"
#include "mcp/line_framing.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_service.h"

namespace {

// Small enough that the fuzzer reaches the oversized-line path too.
constexpr std::uint64_t kFrameLimit = 2048;

struct Host {
  Host() {
    kv::Vec2 a{0, 0}, b{3, 4}, c{3, 0};
    document.store.addLine(a, b, kv::EntityStyle{});
    document.store.addLine(b, c, kv::EntityStyle{});
    if (!sessions.initialize("Kalvenor MCP", "", kv::TabView{})) std::abort();
  }
  kv::Document document;
  kv::DocumentSessionManager sessions{document, 96};
  kv::McpCommandBridge bridge{document, sessions};
  kv::McpToolService service{bridge};
  kv::McpServer server{service, kv::McpServerConfig{false, kFrameLimit, {}}};
};

// The reply is one JSON object line; a number id in it occurs in the input as written.
bool isOneJsonLine(std::string_view reply, std::string_view input) {
  if (reply.find('\n') != std::string_view::npos) return false;
  kv::JsonValue value;
  std::string_view id;
  kv::JsonReader reader{reply, reply.size() + 1, 64, 1'000'000, 0, 0};
  if (!reader.parseKeepingMember(value, "id", &id) || value.kind() != kv::JsonValue::kObject)
    return false;
  const kv::JsonValue* idValue = kv::JsonValue::find(&value, "id");
  return !idValue || idValue->kind() != kv::JsonValue::kNumber ||
         input.find(id) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kv::McpLineFramer framer(host.server, [input](std::string_view reply) {
    if (!isOneJsonLine(reply, input)) std::abort();
    return true;
  });
  framer.feed(input);
  framer.finish();
  return 0;
}
