#include "dwg/materialize/dwg_export.h"

namespace kv {

bool exportDwg(const Document&, const std::filesystem::path&, std::string* reason) {
  if (reason) *reason = "DWG export is not available in this build";
  return false;
}

}  // namespace kv
