// libFuzzer target for binder draft files: whatever is accepted holds at most 1024 sheets with
// safe, distinct paths and fields within their limits, and writes back to the same sheets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/hash/sha256.h"
#include "kalvgit/binder_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kv::drawing_binder::DraftText;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DraftText parsed = kv::drawing_binder::parseDraftText(text);
  if (parsed.outcome != DraftText::Outcome::kSheets) {
    if (!parsed.sheets.empty()) std::abort();
    return 0;
  }
  if (parsed.sheets.size() > kv::drawing_binder::kMaxDraftSheets) std::abort();
  std::set<std::string> paths;
  for (const kv::drawing_binder::Sheet& sheet : parsed.sheets) {
    if (sheet.path.empty() || sheet.path.front() == '/' || !paths.insert(sheet.path).second)
      std::abort();
    if (sheet.sheetNumber.empty() ||
        sheet.sheetNumber.size() > kv::drawing_binder::kMaxSheetNumberBytes)
      std::abort();
  }
  std::string written = kv::drawing_binder::serializeDraft(parsed.sheets);
  written += "checksum " + kv::sha256Hex(written) + "\n";
  const DraftText again = kv::drawing_binder::parseDraftText(written);
  if (again.outcome != DraftText::Outcome::kSheets || again.sheets != parsed.sheets) std::abort();
  return 0;
}
