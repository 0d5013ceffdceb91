// The store's index of verified commit records, "verified-commits" in the metadata folder: for
// each record once verified, the stamp its file had then and the commit it held, so that a new
// process reads one file instead of reading and parsing every record again. The index is a cache
// and untrusted input: an entry counts only while its record's file keeps that stamp, and only
// once its commit passes the rules of a record again and its id, worked out from it once more,
// is the one it is filed under. A forged entry can stand for no commit but the one its id is the
// digest of, and a damaged one for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kalvgit/commit_record.h"
#include "kalvgit/internal/record_stamp.h"

namespace kv::kalvgit::internal {

inline constexpr char kVerifiedIndexFileName[] = "verified-commits";
inline constexpr char kVerifiedIndexMagic[] = "KVGVIX1\n";
// The index is read whole; 1,000 commits of 100 drawings take 6.5 MB, so a file beyond this is
// not one of ours.
inline constexpr std::size_t kVerifiedIndexReadLimit = std::size_t{1} << 30;

// One entry: the stamp of the record's file when it was verified, and its commit's fields as
// the index holds them.
struct IndexedRecord {
  RecordStamp stamp;
  std::string_view content;
};

// The entries of an index file's bytes by commit id; false, with entries empty, when the bytes
// are not an index (an entry that breaks the layout ends the index).
bool readVerifiedIndex(std::string_view bytes,
                       std::unordered_map<std::string, IndexedRecord>& entries);

// The commit of an entry filed under id, checked as a parsed record is and against its id;
// absent when the content breaks a rule.
std::optional<Commit> decodeIndexedCommit(std::string_view id, std::string_view content);

// The index's first bytes, then one entry per verified commit.
std::string startVerifiedIndex();
void appendIndexEntry(std::string& index, const Commit& commit, const RecordStamp& stamp);
void appendIndexEntry(std::string& index, std::string_view id, const IndexedRecord& record);

}  // namespace kv::kalvgit::internal
