// libFuzzer target for the materialisation of staged DWG drawings read from staging files: a
// run succeeds with an acyclic block model whose instances all name a definition, or it fails
// (with a message, or with the store's exception) and leaves the target as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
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
  kv::DwgStagingDocument staging;
  if (!kv::readDwgStagingFile(path, staging, nullptr)) return 0;
  kv::Document target;
  kv::Vec2 a{1, 2};
  kv::Vec2 b{3, 4};
  const std::uint64_t marker = target.store.addLine(a, b, kv::EntityStyle{});
  std::vector<std::string> notes;
  std::string error;
  bool done = false;
  try {
    done = kv::DwgSemanticStore::materializeInto(staging, target, &notes, &error, {});
  } catch (const std::exception&) {
    done = false;
    error = "exception";
  }
  if (!done) {
    require(!error.empty());
    require(target.store.containsEntity(marker) && target.store.entityIndex.size() == 1);
    require(target.blocks.definitions().empty());
    return 0;
  }
  require(!notes.empty());
  require(target.blocks.definitions().size() == staging.blocks.size());
  require(target.blocks.definitionGraphIsAcyclic());
  for (const kv::BlockInstance& instance : target.blocks.instances())
    require(target.blocks.findDefinition(instance.definitionId) != nullptr);
  return 0;
}
