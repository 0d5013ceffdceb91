// Commits and their "KALGIT2" text record: serialising, parsing, ids and branch-file content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::kalvgit {

inline constexpr char kCommitMagic[] = "KALGIT2";
// Longest commit message in bytes; also the most a record's message field may decode to.
inline constexpr std::size_t kMaxCommitMessageBytes = 4096;

struct CommitFile {
  std::string path;    // portable, project-relative, always a safe relative path
  std::string sha256;  // 64 lower-case hex digits of the content
  std::uint64_t size = 0;

  bool operator==(const CommitFile&) const = default;
};

struct Commit {
  std::string id;      // 64 lower-case hex digits
  std::string parent;  // empty for the first commit of a branch
  std::string branch;
  std::string message;            // 1 to 4096 bytes, no NUL
  std::string nonce;              // 64 lower-case hex digits
  std::uint64_t when = 0;         // milliseconds since 1970 UTC
  std::vector<CommitFile> files;  // strictly ascending by path, bytewise
};

// The record text of the fields as they are; no validation, no sorting.
std::string serializeCommit(const Commit& commit);

// Absent when the text breaks any rule of the record.
std::optional<Commit> parseCommit(std::string_view text);

// SHA-256 of the record with the id field written as 64 zeros.
std::string computeCommitId(const Commit& commit);

// The id is 64 lower-case hex digits and equals computeCommitId.
bool verifyCommitId(const Commit& commit);

// Branch-file content: the id and a line feed, or "-\n" for a branch without commits.
std::string formatBranchHead(std::string_view commitId);

}  // namespace kv::kalvgit
