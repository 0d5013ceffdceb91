// The update manifest's reader over arbitrary response bodies: it never crashes, and what it
// accepts parses again from its own version text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/feeds/updates.h"

namespace updates = kv::ui_common::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  updates::Manifest manifest;
  if (!updates::parseManifest(body, manifest)) return 0;
  updates::Version again;
  if (!updates::parseVersion(manifest.versionText, again) || again != manifest.version)
    std::abort();
  if (manifest.sha256.size() != 64 || manifest.notes.size() > updates::kMaxReleaseNotesBytes)
    std::abort();
  return 0;
}
