// libFuzzer target for the "OSTXREF1" reference database reader: any image is refused or read,
// and whatever reads writes back to an image that reads and writes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "xref/reference_paths.h"
#include "xref/xref_tree.h"

namespace {

void checkImage(std::vector<std::byte> image) {
  kv::XrefTreeDb db;
  db.image = std::move(image);
  kv::XrefTree tree;
  if (!db.decode(tree)) return;
  kv::XrefTreeDb first;
  if (!first.encode(tree)) std::abort();
  kv::XrefTree again;
  if (!first.decode(again) || again.nodes.size() != tree.nodes.size()) std::abort();
  kv::XrefTreeDb second;
  if (!second.encode(again) || second.image != first.image) std::abort();
}

}  // namespace

// The image is tried as given and, so that the payload hash does not hide the readers, again
// with the hash made to match.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  std::vector<std::byte> image(bytes.begin(), bytes.end());
  checkImage(image);
  if (size >= 64) {
    kv::storeU64Le(image.data() + 40,
                   kv::fnv1a64Update(kv::kXrefHashSeed, std::span(image).subspan(64)));
    checkImage(std::move(image));
  }
  return 0;
}
