// libFuzzer target for typed command lines: each input line goes through one runtime.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/commands/command_input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!kv::test::checkTypedLines(text).empty()) std::abort();
  return 0;
}
