// libFuzzer target for the DWG staging reader: any file is refused or read into a document
// whose indexes and strings keep the reader's invariants.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/codec/crc32.h"
#include "core/encoding/utf8.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"

namespace {

std::filesystem::path scratchFile() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-staging-fuzz-XXXXXX");
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern) / "document.kvdwg";
  }();
  return path;
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

// The payload CRC is set right before the file is written, so mutations reach the records
// instead of stopping at the checksum.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= 56) {
    std::uint32_t crc = 0xFFFFFFFFu;
    kv::crc32Update(crc, bytes.data() + 56, bytes.size() - 56);
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
      bytes[48 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  }
  const std::filesystem::path path = scratchFile();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  kv::DwgStagingDocument document;
  std::string error;
  if (!kv::readDwgStagingFile(path, document, &error)) return 0;
  const auto blocks = document.blocks.size();
  for (const kv::DwgStagedLayer& layer : document.layers) {
    require(!layer.name.empty() && kv::isValidUtf8(layer.name));
  }
  for (const kv::DwgStagedEntity& e : document.entities) {
    require(e.layerIndex < document.layers.size());
    require(e.ownerDefinition < 0 || static_cast<std::size_t>(e.ownerDefinition) < blocks);
    require(kv::isValidUtf8(e.handle));
    if (e.type == 8) {
      require(e.definitionIndex >= 0 && static_cast<std::size_t>(e.definitionIndex) < blocks);
      require(e.dynamicRoot != e.definitionIndex);
    }
    if (e.type == 6 || e.type == 7) require(e.height > 0.0);
  }
  return 0;
}
