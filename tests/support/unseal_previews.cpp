// Prints the plain record of a recent previews file, opened with the key of the user whose data
// folder the environment names (XDG_DATA_HOME, else HOME), for tests that check the file the
// program wrote. Exits 1 when the file cannot be read or opened, 2 on bad arguments.
//
// Usage: unseal_previews <recent-previews.dpapi>
#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/recent_preview_store.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/protect/protected_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: unseal_previews <recent-previews.dpapi>\n");
    return 2;
  }
  std::string sealed;
  if (kv::platform::readRegularFile(argv[1], kv::kMaxRecentPreviewsFileBytes, &sealed) !=
      kv::platform::BoundedReadResult::kRead)
    return 1;
  std::vector<std::uint8_t> plain;
  if (!kv::platform::unprotectForUser(
          kv::kRecentPreviewsPurpose,
          {reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()}, plain))
    return 1;
  return std::fwrite(plain.data(), 1, plain.size(), stdout) == plain.size() ? 0 : 1;
}
