#include "mcp/line_framing.h"

#include <cstring>
#include <utility>

namespace kv {

McpLineFramer::McpLineFramer(McpServer& server, std::function<bool(std::string_view)> writeReply,
                             std::function<void()> onOversized)
    : server_(&server), writeReply_(std::move(writeReply)), onOversized_(std::move(onOversized)) {
  frame_.reserve(4096);
}

bool McpLineFramer::feed(std::string_view bytes) {
  const std::uint64_t limit = server_->maxFrameBytes();
  while (!failed_ && !bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t lineEnd =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
              : bytes.size();
    for (std::size_t i = 0; i < lineEnd && !oversized_; ++i) {
      const char byte = bytes[i];
      if (byte == '\r') continue;
      if (frame_.size() >= limit) {
        // The rest of the line is dropped unread; only its end matters now.
        oversized_ = true;
        frame_.clear();
        frame_.shrink_to_fit();
        frame_.reserve(4096);
        break;
      }
      frame_.push_back(byte);
    }
    if (!found) break;
    if (!endLine()) return false;
    bytes.remove_prefix(lineEnd + 1);
  }
  return !failed_;
}

bool McpLineFramer::finish() {
  if (failed_) return false;
  if (oversized_ || !frame_.empty()) return endLine();
  return true;
}

bool McpLineFramer::endLine() {
  bool written = true;
  if (oversized_) {
    written = writeReply_(mcpOversizedFrameError(server_->maxFrameBytes()));
    if (onOversized_) onOversized_();
  } else if (!frame_.empty()) {
    if (const std::optional<std::string> reply = server_->dispatch(frame_)) {
      written = writeReply_(*reply);
    }
  }
  frame_.clear();
  oversized_ = false;
  if (!written) failed_ = true;
  return written;
}

}  // namespace kv
