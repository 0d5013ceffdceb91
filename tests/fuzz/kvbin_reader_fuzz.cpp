// libFuzzer target for the native drawing file reader: any input must be refused with an
// exception or read; whatever reads must write back, and that image must read and write back
// byte for byte, so the writer never produces a file the reader refuses.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/codec/little_endian.h"
#include "document_io/kvbin/kvbin_file.h"

namespace {

bool readImage(const std::string& image, kv::KvbinContent& content) {
  std::istringstream in(image, std::ios::binary);
  try {
    kv::readKvbinParts(in, content);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string writeImage(kv::KvbinContent& content) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  kv::writeKvbinParts(out, kv::KvbinSource{content.store, content.layers, content.blocks,
                                           content.linetypeScale, content.entityLinetypeScale,
                                           content.entitySolarHeights, content.blockSolarHeights});
  return out.str();
}

void checkImage(const std::string& image) {
  kv::KvbinContent content;
  if (!readImage(image, content)) return;
  const std::string first = writeImage(content);
  kv::KvbinContent again;
  if (!readImage(first, again)) std::abort();
  if (writeImage(again) != first) std::abort();
}

}  // namespace

// The input is a whole file. It is tried as given and, so that the CRC does not hide the
// record readers, again with the header's payload length and CRC made to match the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  checkImage(image);
  if (size >= 64) {
    auto* header = reinterpret_cast<std::byte*>(image.data());
    kv::storeU64Le(header + 48, size - 64);
    const auto* payload = reinterpret_cast<const Bytef*>(image.data() + 64);
    kv::storeU32Le(header + 56, static_cast<std::uint32_t>(crc32(0L, payload, size - 64)));
    checkImage(image);
  }
  return 0;
}
