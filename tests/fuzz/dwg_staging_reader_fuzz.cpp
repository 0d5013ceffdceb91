// libFuzzer target for the DWG staging reader: any file is refused or read into a document
// whose indexes and strings keep the reader's invariants.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/encoding/utf8.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "tests/fuzz/staging_fuzz_file.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = kv::fuzz::writeStagingFuzzFile(data, size);
  kv::DwgStagingDocument document;
  std::string error;
  if (!kv::readDwgStagingFile(path, document, &error)) return 0;
  const auto blocks = document.blocks.size();
  for (const kv::DwgStagedLayer& layer : document.layers) {
    require(!layer.name.empty() && kv::isValidUtf8(layer.name));
  }
  for (const kv::DwgStagedEntity& e : document.entities) {
    // Records that stand for what they draw (leaders) never reach the document themselves.
    require(e.type >= 1 && e.type <= 15);
    require(e.layerIndex < document.layers.size());
    // Matching is done once the file is read: no attribute keeps the text it stood for.
    for (const kv::DwgStagedAttribute& a : e.attributes)
      require(!a.text);
    require(e.ownerDefinition < 0 || static_cast<std::size_t>(e.ownerDefinition) < blocks);
    require(kv::isValidUtf8(e.handle));
    if (e.type == 8) {
      require(e.definitionIndex >= 0 && static_cast<std::size_t>(e.definitionIndex) < blocks);
      require(e.dynamicRoot != e.definitionIndex);
    }
    if (e.type == 6 || e.type == 7) require(e.height > 0.0);
    if (e.type == 10) {
      for (const std::vector<kv::Vec2>& loop : e.paths)
        for (const kv::Vec2& p : loop)
          require(std::isfinite(p.x) && std::isfinite(p.y));
    }
  }
  return 0;
}
