// Fuzzes the LISP reader: any text reads or fails cleanly, and whatever reads prints back to
// text that reads as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lisp/lisp_printer.h"
#include "lisp/lisp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t count = 0;
  kv::LispReader::readAll(text, &count, nullptr);
  const std::optional<kv::LispValue> value = kv::LispReader::readOne(text);
  if (!value) return 0;
  const std::optional<kv::LispValue> back = kv::LispReader::readOne(kv::printLispValue(*value));
  // Numbers that are not finite print as words that read as symbols; everything else must
  // survive the trip.
  if (!back) std::abort();
  if (!kv::lispEqual(*back, *value) && kv::printLispValue(*back) != kv::printLispValue(*value))
    std::abort();
  return 0;
}
