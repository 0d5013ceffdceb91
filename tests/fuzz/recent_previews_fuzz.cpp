// libFuzzer target for the recent previews file: the bytes as a protected file opened with a
// fixed key, and as the plain record it holds. A record that reads must write back to exactly
// the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "app/shell/recent_preview_record.h"
#include "app/shell/recent_preview_store.h"
#include "platform/protect/protected_data.h"

namespace {

void checkRecord(std::span<const std::uint8_t> record) {
  const auto previews = kv::decodeRecentPreviews(record);
  if (!previews) return;
  const auto written = kv::encodeRecentPreviews(*previews);
  if (!written || written->size() != record.size() ||
      !std::equal(record.begin(), record.end(),
                  reinterpret_cast<const std::uint8_t*>(written->data())))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  checkRecord(bytes);
  static constexpr std::uint8_t kKey[kv::platform::kUserKeyBytes] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<std::uint8_t> plain;
  if (kv::platform::openWithKey(kKey, kv::kRecentPreviewsPurpose, bytes, plain))
    checkRecord(plain);
  return 0;
}
