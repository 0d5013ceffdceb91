// libFuzzer target for the store's verified index: every commit an entry yields carries the id it
// is filed under, and is one the record parser accepts from its own text, with the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "core/hash/hex.h"
#include "kalvgit/commit_record.h"
#include "kalvgit/internal/verified_index.h"

namespace {

bool sameCommit(const kv::kalvgit::Commit& a, const kv::kalvgit::Commit& b) {
  return a.id == b.id && a.parent == b.parent && a.branch == b.branch && a.message == b.message &&
         a.nonce == b.nonce && a.when == b.when && a.files == b.files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::unordered_map<std::string, kv::kalvgit::internal::IndexedRecord> entries;
  if (!kv::kalvgit::internal::readVerifiedIndex(bytes, entries)) return 0;
  for (const auto& [id, record] : entries) {
    if (!kv::isSha256Hex(id)) std::abort();
    const std::optional<kv::kalvgit::Commit> commit =
        kv::kalvgit::internal::decodeIndexedCommit(id, record.content);
    if (!commit) continue;
    if (commit->id != id || !kv::kalvgit::verifyCommitId(*commit)) std::abort();
    const std::optional<kv::kalvgit::Commit> parsed =
        kv::kalvgit::parseCommit(kv::kalvgit::serializeCommit(*commit));
    if (!parsed || !sameCommit(*parsed, *commit)) std::abort();
  }
  return 0;
}
