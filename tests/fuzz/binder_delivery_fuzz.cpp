// libFuzzer target for binder delivery records. The input is taken as a record whose id line
// holds 64 zeros: its hash becomes the id written there, so well-formed inputs reach the end of
// the reader. Whatever is accepted carries the requested id and at least one safe sheet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/hash/sha256.h"
#include "kalvgit/binder_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string id = kv::sha256Hex(input);
  std::string record(input);
  const std::size_t zeros = record.find(std::string(64, '0'));
  if (zeros != std::string::npos) record.replace(zeros, 64, id);
  const std::optional<kv::drawing_binder::Delivery> delivery =
      kv::drawing_binder::parseDeliveryText(record, id);
  if (!delivery) return 0;
  if (delivery->id != id || delivery->sheets.empty()) std::abort();
  for (const kv::drawing_binder::Sheet& sheet : delivery->sheets) {
    if (sheet.path.empty() || sheet.path.front() == '/' || sheet.commitId.size() != 64)
      std::abort();
  }
  return 0;
}
