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
  while (!failed_ && !bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t lineEnd =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
              : bytes.size();
    for (std::size_t i = 0; i < lineEnd && !oversized_; ++i)
      append(bytes[i]);
    if (!found) break;
    if (!endLine()) return false;
    bytes.remove_prefix(lineEnd + 1);
  }
  return !failed_;
}

bool McpLineFramer::finish() {
  if (failed_) return false;
  // A CR at the very end ends the last line as one before a line feed does.
  heldCarriageReturn_ = false;
  if (oversized_ || !frame_.empty()) return endLine();
  return true;
}

void McpLineFramer::append(char byte) {
  // A CR is part of the request unless the line ends right after it; only the next byte tells.
  if (heldCarriageReturn_) {
    heldCarriageReturn_ = false;
    keep('\r');
    if (oversized_) return;
  }
  if (byte == '\r') {
    heldCarriageReturn_ = true;
    return;
  }
  keep(byte);
}

void McpLineFramer::keep(char byte) {
  if (frame_.size() < server_->maxFrameBytes()) {
    frame_.push_back(byte);
    return;
  }
  // The rest of the line is dropped unread; only its end matters now.
  oversized_ = true;
  frame_.clear();
  frame_.shrink_to_fit();
  frame_.reserve(4096);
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
  heldCarriageReturn_ = false;
  if (!written) failed_ = true;
  return written;
}

}  // namespace kv
