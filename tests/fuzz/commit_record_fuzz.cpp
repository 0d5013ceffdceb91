// libFuzzer target for commit records: whatever is accepted has well-formed ids, a bounded
// message, safe paths in strictly ascending order, and writes back to the same commit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/hash/hex.h"
#include "kalvgit/commit_record.h"
#include "kalvgit/repository_layout.h"

namespace {

// Compares field by field, so a field added to the commit must be added here too, or its loss in
// the round trip would go unnoticed.
bool sameCommit(const kv::kalvgit::Commit& a, const kv::kalvgit::Commit& b) {
  return a.id == b.id && a.parent == b.parent && a.branch == b.branch && a.message == b.message &&
         a.nonce == b.nonce && a.when == b.when && a.files == b.files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<kv::kalvgit::Commit> commit = kv::kalvgit::parseCommit(text);
  if (!commit) return 0;
  if (!kv::isSha256Hex(commit->id) || !kv::isSha256Hex(commit->nonce)) std::abort();
  // An empty parent is accepted; only a non-empty one must be a SHA-256 in hex.
  if (!commit->parent.empty() && !kv::isSha256Hex(commit->parent)) std::abort();
  if (!kv::kalvgit::isValidBranchName(commit->branch)) std::abort();
  if (commit->message.size() > kv::kalvgit::kMaxCommitMessageBytes) std::abort();
  for (std::size_t i = 0; i < commit->files.size(); ++i) {
    const kv::kalvgit::CommitFile& file = commit->files[i];
    // The empty test comes first because front() on an empty string is undefined.
    if (file.path.empty() || file.path.front() == '/' || !kv::isSha256Hex(file.sha256))
      std::abort();
    // Strict order also rules out duplicates: "a" followed by "a" aborts just as "b" followed by
    // "a" does.
    if (i > 0 && !(commit->files[i - 1].path < file.path)) std::abort();
  }
  // Compares parsed commits, not text, so the serialized form may differ from the input bytes.
  const std::optional<kv::kalvgit::Commit> again =
      kv::kalvgit::parseCommit(kv::kalvgit::serializeCommit(*commit));
  if (!again || !sameCommit(*again, *commit)) std::abort();
  return 0;
}
