// A drawing with its command runtime, driven by typed lines as a user types them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {

class StepTest : public ::testing::Test {
 protected:
  // Every token of the line in order; stops at the first refused one.
  CommandReply run(std::string_view line) { return runtime.execute(line); }
  CommandReply enter() { return runtime.handleToken(""); }
  // The reply of a step taken without a change: ok and the next prompt.
  static CommandReply promptReply(std::string prompt) {
    CommandReply reply;
    reply.message = std::move(prompt);
    return reply;
  }

  Document document;
  CommandRuntime runtime{document};
};

}  // namespace kv
