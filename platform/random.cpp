/*
 * Draws bytes from the kernel's generator through getrandom and spells them as hexadecimal text.
 */
#include "platform/random.h"

#include <sys/random.h>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kv::platform {

bool fillRandomBytes(std::span<std::byte> out, std::string* reason) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may return fewer bytes than asked, so filled advances until the span is full; an
    // empty span succeeds without a call.
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (reason) *reason = std::string("random generator failed: ") + std::strerror(errno);
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

std::string randomHex(std::size_t byteCount) {
  std::vector<std::byte> bytes(byteCount);
  if (!fillRandomBytes(bytes)) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(byteCount * 2);
  for (std::byte b : bytes) {
    const auto value = std::to_integer<unsigned>(b);
    // The high half comes first: 0xAF gives a, then f.
    text.push_back(kDigits[value >> 4]);
    text.push_back(kDigits[value & 0xF]);
  }
  return text;
}

}  // namespace kv::platform
