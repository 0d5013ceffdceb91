// The staged drawings of the references met during one import, each converted once.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "dwg/staging/dwg_staging_document.h"

namespace kv {

// Keyed by the source identity key of the referenced file.
using XrefStagingCache = std::unordered_map<std::string, std::shared_ptr<DwgStagingDocument>>;

}  // namespace kv
