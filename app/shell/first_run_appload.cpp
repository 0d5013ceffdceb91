/*
 * Binds the first-start claim to its fixed marker name; the marker folder helper does the rest.
 */
#include "app/shell/first_run_appload.h"

#include "platform/fs/marker_folder.h"

namespace kv {

bool claimFirstRunAppload(const std::filesystem::path& folder) {
  return platform::claimMarkerFolder(folder, kFirstRunApploadMarker);
}

}  // namespace kv
