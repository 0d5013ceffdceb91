// Text from drawings and LISP sources made valid for display: whatever the bytes, the strict,
// lenient and code page 949 readings give valid UTF-8, and a non-empty text never shows as
// nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/encoding/utf8.h"
#include "render/chrome/text_conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string widened = kv::ui::widenUtf8(text);
  const std::string script = kv::ui::widenScriptText(text);
  const std::string strict = kv::ui::utf8ToWideStrict(text);
  if (!kv::isValidUtf8(widened) || !kv::isValidUtf8(script) || !kv::isValidUtf8(strict))
    __builtin_trap();
  if (!text.empty() && (widened.empty() || script.empty())) __builtin_trap();
  if (!strict.empty() && strict != text) __builtin_trap();
  return 0;
}
