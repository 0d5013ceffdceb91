// The answer of every call into the command runtime.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kv {

// 1 to 20 ask the front end for something only it can do; the description is the message.
inline constexpr std::int32_t kReplyNothing = 0;
inline constexpr std::int32_t kReplyListOverlay = 21;

struct CommandReply {
  bool ok = true;
  bool changed = false;  // the drawing changed: journal and repaint
  std::string message;   // one status line
  std::int32_t kind = kReplyNothing;
  std::string payload;  // the list of a list overlay

  // A refusal; changes no state.
  static CommandReply failure(std::string message) {
    CommandReply reply;
    reply.ok = false;
    reply.message = std::move(message);
    return reply;
  }

  friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

}  // namespace kv
