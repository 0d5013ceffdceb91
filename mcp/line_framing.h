// Cuts the incoming bytes of a transport into request lines at line feeds, bounded by the
// server's frame limit while reading, and answers each line through the server. A CR that ends a
// line (before its LF or the end of input) is dropped; any other CR stays in the request.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "mcp/mcp_server.h"

namespace kv {

class McpLineFramer {
 public:
  // writeReply receives one reply text (without its line end) and returns false when it could
  // not be written, which stops the framer. onOversized, when given, hears of each line that
  // outgrew the limit.
  McpLineFramer(McpServer& server, std::function<bool(std::string_view)> writeReply,
                std::function<void()> onOversized = {});

  // Handles every byte; false once a reply could not be written (the rest is not looked at).
  bool feed(std::string_view bytes);
  // The end of input: answers a last line that has no line feed.
  bool finish();

 private:
  void append(char byte);
  // Appends a byte of the line, or marks the line oversized when the frame is full.
  void keep(char byte);
  bool endLine();

  McpServer* server_;
  std::function<bool(std::string_view)> writeReply_;
  std::function<void()> onOversized_;
  std::string frame_;
  bool oversized_ = false;
  // The line's last byte so far was a CR, not yet in the frame.
  bool heldCarriageReturn_ = false;
  bool failed_ = false;
};

}  // namespace kv
