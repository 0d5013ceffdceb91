// The layout of the verified index, little-endian throughout:
//   magic "KVGVIX1\n", then entries to the end of the file, each
//     id (32 bytes), device, inode, size, mtime ns, ctime ns (u64 each), content length (u32),
//     content: has-parent (u8) [parent (32 bytes)], nonce (32 bytes), when (u64),
//              branch length (u8) and bytes, message length (u16) and bytes, file count (u32),
//              per file: path length (u32) and bytes, digest (32 bytes), size (u64).
#include "kalvgit/internal/verified_index.h"

#include "core/codec/little_endian.h"
#include "core/hash/hex.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/repository_layout.h"

namespace kv::kalvgit::internal {
namespace {

constexpr std::size_t kDigestBytes = 32;
constexpr std::size_t kMagicBytes = sizeof kVerifiedIndexMagic - 1;
// The fixed part of a file in an entry's content: path length, digest and size.
constexpr std::size_t kFileFixedBytes = 4 + kDigestBytes + 8;

// Reads the fields of an entry in order; every read checks what remains first, and a failed one
// leaves the cursor failed for good.
class IndexCursor {
 public:
  explicit IndexCursor(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - at_; }

  std::string_view take(std::size_t count) {
    if (!ok_ || count > remaining()) {
      ok_ = false;
      return {};
    }
    const std::string_view piece = bytes_.substr(at_, count);
    at_ += count;
    return piece;
  }
  std::uint64_t u64() { return loadLittleEndianOf<std::uint64_t>(take(8)); }
  std::uint32_t u32() { return loadLittleEndianOf<std::uint32_t>(take(4)); }
  std::uint16_t u16() { return loadLittleEndianOf<std::uint16_t>(take(2)); }
  std::uint8_t u8() { return loadLittleEndianOf<std::uint8_t>(take(1)); }
  std::string digestHex() {
    const std::string_view raw = take(kDigestBytes);
    return ok_ ? hexEncodeLower(raw) : std::string();
  }

 private:
  template <typename T>
  static T loadLittleEndianOf(std::string_view piece) {
    if (piece.size() != sizeof(T)) return 0;
    return loadLittleEndian<T>(reinterpret_cast<const std::byte*>(piece.data()));
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

template <typename T>
void appendLittleEndian(std::string& out, T value) {
  std::byte bytes[sizeof(T)];
  storeLittleEndian(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
}

// The 32 bytes of a digest written as 64 lower-case hex digits, which every id and file digest
// of a verified commit is.
void appendDigest(std::string& out, std::string_view hex) {
  if (hex.size() != 2 * kDigestBytes || !appendDecodedHex(out, hex)) out.append(kDigestBytes, '\0');
}

void appendStamp(std::string& out, const RecordStamp& stamp) {
  appendLittleEndian(out, stamp.device);
  appendLittleEndian(out, stamp.inode);
  appendLittleEndian(out, stamp.size);
  appendLittleEndian(out, static_cast<std::uint64_t>(stamp.mtimeNs));
  appendLittleEndian(out, static_cast<std::uint64_t>(stamp.ctimeNs));
}

}  // namespace

bool readVerifiedIndex(std::string_view bytes,
                       std::unordered_map<std::string, IndexedRecord>& entries) {
  entries.clear();
  if (bytes.size() < kMagicBytes || bytes.substr(0, kMagicBytes) != kVerifiedIndexMagic)
    return false;
  IndexCursor cursor(bytes.substr(kMagicBytes));
  while (!cursor.atEnd()) {
    std::string id = cursor.digestHex();
    IndexedRecord record;
    record.stamp.device = cursor.u64();
    record.stamp.inode = cursor.u64();
    record.stamp.size = cursor.u64();
    record.stamp.mtimeNs = static_cast<std::int64_t>(cursor.u64());
    record.stamp.ctimeNs = static_cast<std::int64_t>(cursor.u64());
    record.content = cursor.take(cursor.u32());
    if (!cursor.ok()) break;
    entries.insert_or_assign(std::move(id), record);
  }
  return true;
}

std::optional<Commit> decodeIndexedCommit(std::string_view id, std::string_view content) {
  IndexCursor cursor(content);
  Commit commit;
  commit.id = std::string(id);
  const std::uint8_t hasParent = cursor.u8();
  if (hasParent > 1) return std::nullopt;
  if (hasParent == 1) commit.parent = cursor.digestHex();
  commit.nonce = cursor.digestHex();
  commit.when = cursor.u64();
  commit.branch = std::string(cursor.take(cursor.u8()));
  commit.message = std::string(cursor.take(cursor.u16()));
  const std::uint32_t fileCount = cursor.u32();
  // A record's message line carries at least one digit pair, so an empty message is no record.
  if (!cursor.ok() || !isValidBranchName(commit.branch) || commit.message.empty() ||
      commit.message.size() > kMaxCommitMessageBytes ||
      fileCount > cursor.remaining() / kFileFixedBytes)
    return std::nullopt;
  commit.files.reserve(fileCount);
  for (std::uint32_t f = 0; f < fileCount; ++f) {
    const std::string_view path = cursor.take(cursor.u32());
    std::string digest = cursor.digestHex();
    const std::uint64_t size = cursor.u64();
    if (!cursor.ok()) return std::nullopt;
    if (!commit.files.empty() && !(commit.files.back().path < path)) return std::nullopt;
    if (!isAcceptableRecordPath(path)) return std::nullopt;
    commit.files.push_back({std::string(path), std::move(digest), size});
  }
  if (!cursor.atEnd() || !verifyCommitId(commit)) return std::nullopt;
  return commit;
}

std::string startVerifiedIndex() {
  return std::string(kVerifiedIndexMagic, kMagicBytes);
}

void appendIndexEntry(std::string& index, const Commit& commit, const RecordStamp& stamp) {
  appendDigest(index, commit.id);
  appendStamp(index, stamp);
  const std::size_t lengthAt = index.size();
  appendLittleEndian(index, std::uint32_t{0});
  const std::size_t contentAt = index.size();
  appendLittleEndian(index, static_cast<std::uint8_t>(commit.parent.empty() ? 0 : 1));
  if (!commit.parent.empty()) appendDigest(index, commit.parent);
  appendDigest(index, commit.nonce);
  appendLittleEndian(index, commit.when);
  appendLittleEndian(index, static_cast<std::uint8_t>(commit.branch.size()));
  index += commit.branch;
  appendLittleEndian(index, static_cast<std::uint16_t>(commit.message.size()));
  index += commit.message;
  appendLittleEndian(index, static_cast<std::uint32_t>(commit.files.size()));
  for (const CommitFile& file : commit.files) {
    appendLittleEndian(index, static_cast<std::uint32_t>(file.path.size()));
    index += file.path;
    appendDigest(index, file.sha256);
    appendLittleEndian(index, file.size);
  }
  const auto length = static_cast<std::uint32_t>(index.size() - contentAt);
  storeLittleEndian(reinterpret_cast<std::byte*>(index.data() + lengthAt), length);
}

void appendIndexEntry(std::string& index, std::string_view id, const IndexedRecord& record) {
  appendDigest(index, id);
  appendStamp(index, record.stamp);
  appendLittleEndian(index, static_cast<std::uint32_t>(record.content.size()));
  index += record.content;
}

}  // namespace kv::kalvgit::internal
