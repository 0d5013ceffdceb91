// libFuzzer target for the review manifest reader. Every row it accepts is a valid capture, and
// the row a capture writes from it reads back as the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plot/review_archive/review_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kv::ReviewManifest manifest = kv::parseReviewManifest(bytes);
  if (manifest.duplicateIds > manifest.records.size()) std::abort();
  const std::string header = std::string(kv::kReviewManifestHeader) + "\n";
  for (const kv::ReviewCaptureRecord& record : manifest.records) {
    if (record.capture_id == 0 || record.entity_id == 0 || record.image.empty() ||
        !std::isfinite(record.min_x) || !std::isfinite(record.max_y) ||
        !(record.max_x >= record.min_x) || !(record.max_y >= record.min_y))
      std::abort();
    // The reader works line by line: no value it yields holds an LF.
    if (record.image.find('\n') != std::string::npos ||
        record.source_drawing.find('\n') != std::string::npos)
      std::abort();
    const kv::ReviewManifest back =
        kv::parseReviewManifest(header + kv::formatReviewManifestRow(record, true));
    if (back.records.size() != 1 || !(back.records[0] == record)) std::abort();
  }
  return 0;
}
