// libFuzzer target for the DWG semantic store over staging files: a read document is indexed
// (refused or summed, never crashing), every entity's local box is empty or ordered, every
// entity decodes into well-formed primitives, and the text index over its texts finds exactly
// what a plain scan finds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/ascii_upper.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/ostrelin64_text_index.h"
#include "dwg/semantic/dwg_box_functions.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "tests/fuzz/staging_fuzz_file.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// A store of nothing, only to reach the local-box function.
const kv::DwgSemanticStore& emptyStore() {
  static const std::shared_ptr<kv::DwgSemanticStore> store =
      kv::DwgSemanticStore::create(kv::DwgStagingDocument{}, {}, nullptr, {});
  return *store;
}

// Arcs end above their start, polylines have two points or more, fills have loops, and every
// primitive carries its entity's lane.
void checkDecode(const kv::DwgStagingDocument& document) {
  const std::vector<std::uint32_t> layerIds(document.layers.size(), 0);
  for (const kv::DwgStagedEntity& entity : document.entities) {
    std::shared_ptr<kv::DwgSemanticStore::CachedEntity> decoded;
    try {
      decoded = kv::decodeDwgStagedEntity(entity, document, layerIds);
    } catch (const std::runtime_error&) {
      continue;  // a malformed DIMENSION or text source payload, refused by its decoder
    }
    if (!decoded) continue;
    require(!decoded->primitives.empty() && decoded->approxBytes > 0);
    for (const kv::DwgSemanticPrimitive& p : decoded->primitives) {
      require(p.lane == (kv::isDwgLineworkType(entity.type) ? 1 : 0));
      switch (p.kind) {
        case kv::DwgPrimitiveKind::Arc:
          require(!(p.endAngle <= p.startAngle) || !std::isfinite(p.startAngle));
          break;
        case kv::DwgPrimitiveKind::Polyline:
          require(p.points.size() >= 2);
          break;
        case kv::DwgPrimitiveKind::Fill:
          require(!p.fillLoops.empty());
          break;
        default:
          break;
      }
    }
  }
}

void checkTextIndex(const kv::DwgStagingDocument& document) {
  std::vector<kv::Ostrelin64TextIndex::Input> inputs;
  std::vector<std::string> folded;
  for (std::size_t i = 0; i < document.entities.size(); ++i) {
    const std::string& text = document.entities[i].text;
    inputs.push_back({i + 1, text.data(), text.size()});
    folded.push_back(kv::asciiUpperCopy(text));
  }
  kv::Ostrelin64TextIndex index;
  index.build(inputs, 1);
  for (const kv::DwgStagedEntity& entity : document.entities) {
    for (const std::size_t length : {std::size_t{2}, std::size_t{4}}) {
      const std::string query = entity.text.substr(0, length);
      std::vector<std::uint64_t> found;
      require(index.find(query, found));
      std::vector<std::uint64_t> expected;
      const std::string needle = kv::asciiUpperCopy(query);
      for (std::size_t i = 0; i < folded.size() && !needle.empty(); ++i) {
        if (folded[i].find(needle) != std::string::npos) expected.push_back(i + 1);
      }
      require(found == expected);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = kv::fuzz::writeStagingFuzzFile(data, size);
  kv::DwgStagingDocument document;
  if (!kv::readDwgStagingFile(path, document, nullptr)) return 0;
  for (const kv::DwgStagedEntity& entity : document.entities) {
    try {
      const kv::Aabb2 box = emptyStore().entityLocalBounds(entity);
      require(box == kv::Aabb2::empty() || box.isValid());
    } catch (const std::runtime_error&) {
      // A malformed DIMENSION payload is refused with the source's own error.
    }
  }
  checkDecode(document);
  checkTextIndex(document);
  // Without a source hash no shard file is written, so runs leave the workspace as it was;
  // every step up to the shards still runs.
  document.sourceHash = 0;
  std::vector<std::uint32_t> layerIds(document.layers.size(), 0);
  std::string error;
  try {
    const auto store =
        kv::DwgSemanticStore::create(std::move(document), std::move(layerIds), &error, {});
    if (store) {
      // Without a source hash only a drawing with no roots can be indexed.
      require(store->roots().empty() && !store->worldBounds().isValid());
      require(store->spatialIndex()->cellsReady);
    } else {
      require(error.rfind("DWG ", 0) == 0);
    }
  } catch (const std::runtime_error&) {
    // As above: a DIMENSION whose payload is malformed ends the store's creation.
  }
  return 0;
}
