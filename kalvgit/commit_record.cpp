// Writing and strictly parsing "KALGIT2" commit records.
#include "kalvgit/commit_record.h"

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/repository_layout.h"

namespace kv::kalvgit {
namespace {

using internal::appendDecimal;
using internal::isAcceptableRecordPath;
using internal::parseUnsigned;
using internal::splitTokens;

// The record text with the given id in the id line.
std::string serializeWithId(const Commit& commit, std::string_view id) {
  std::string text;
  // Only an estimate to save reallocations: hex doubles the message, and 160 bytes hold a file
  // line with a path of about 34 bytes. Longer paths merely make the string grow.
  text.reserve(400 + commit.message.size() * 2 + commit.files.size() * 160);
  text += kCommitMagic;
  text += "\nid ";
  text += id;
  text += "\nnonce ";
  text += commit.nonce;
  text += "\nparent ";
  // The dash keeps the line at two tokens, which parseCommit requires, and is read back as an
  // empty parent.
  text += commit.parent.empty() ? std::string("-") : commit.parent;
  text += "\nbranch ";
  text += commit.branch;
  text += "\nwhen ";
  appendDecimal(text, commit.when);
  text += "\nmessage ";
  // Hex keeps spaces and line feeds in the message from being read as token or line breaks; file
  // paths are written in hex for the same reason.
  appendHexLower(text, commit.message);
  text += '\n';
  for (const CommitFile& file : commit.files) {
    text += "file ";
    appendHexLower(text, file.path);
    text += ' ';
    text += file.sha256;
    text += ' ';
    appendDecimal(text, file.size);
    text += '\n';
  }
  return text;
}

}  // namespace

std::string serializeCommit(const Commit& commit) {
  return serializeWithId(commit, commit.id);
}

std::optional<Commit> parseCommit(std::string_view text) {
  const std::vector<std::string_view> lines = internal::splitRecordLines(text);
  if (lines.empty() || lines[0] != kCommitMagic) return std::nullopt;

  static constexpr std::string_view kKeys[] = {"id",     "nonce", "parent",
                                               "branch", "when",  "message"};
  constexpr std::size_t kKeyCount = std::size(kKeys);
  Commit commit;
  std::size_t nextKey = 0;  // index into kKeys of the key expected next
  std::vector<std::string_view> tokens;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The vector is reused for each line, and its views are copied into strings wherever the
    // commit keeps them.
    splitTokens(lines[i], tokens);
    if (tokens.size() < 2) return std::nullopt;
    const std::string_view key = tokens[0];
    const std::string_view value = tokens[1];
    // The first six lines after the magic must carry the keys in exactly this order. A parent line
    // where nonce is due, or a repeated id, ends the parse.
    if (nextKey < kKeyCount) {
      if (key != kKeys[nextKey]) return std::nullopt;
      const std::size_t keyIndex = nextKey++;
      switch (keyIndex) {
        case 0:
          if (!isSha256Hex(value)) return std::nullopt;
          commit.id = std::string(value);
          break;
        case 1:
          if (!isSha256Hex(value)) return std::nullopt;
          commit.nonce = std::string(value);
          break;
        case 2:
          if (value != "-" && !isSha256Hex(value)) return std::nullopt;
          commit.parent = value == "-" ? std::string() : std::string(value);
          break;
        case 3:
          if (!isValidBranchName(value)) return std::nullopt;
          commit.branch = std::string(value);
          break;
        case 4: {
          const auto when = parseUnsigned(value);
          if (!when) return std::nullopt;
          commit.when = *when;
          break;
        }
        default: {
          auto message = decodeHex(value);
          // The limit applies to the decoded bytes, so up to 8192 hex digits are accepted.
          if (!message || message->size() > kMaxCommitMessageBytes) return std::nullopt;
          commit.message = std::move(*message);
          break;
        }
      }
      continue;
    }
    // A file line holds the keyword, the path in hex, the content hash and the size, in that
    // order.
    if (key != "file" || tokens.size() < 4) return std::nullopt;
    if (!isSha256Hex(tokens[2])) return std::nullopt;
    const auto size = parseUnsigned(tokens[3]);
    auto path = decodeHex(value);
    if (!size || !path || !isAcceptableRecordPath(*path)) return std::nullopt;
    // The strict comparison refuses duplicates as well as wrong order: after b, neither a nor a
    // second b is accepted. A given set of files therefore has one order in the record.
    if (!commit.files.empty() && !(commit.files.back().path < *path)) return std::nullopt;
    commit.files.push_back({std::move(*path), std::string(tokens[2]), *size});
  }
  // Catches a record that ends within its header. A complete header without file lines is
  // accepted.
  if (nextKey < kKeyCount) return std::nullopt;
  // The id has been checked for form only; whether it matches the content is for verifyCommitId to
  // tell.
  return commit;
}

// The stored id is ignored and zeros are hashed in its place, so this works both before the id is
// set and when checking it later.
std::string computeCommitId(const Commit& commit) {
  return sha256Hex(serializeWithId(commit, std::string(64, '0')));
}

bool verifyCommitId(const Commit& commit) {
  return isSha256Hex(commit.id) && commit.id == computeCommitId(commit);
}

std::string formatBranchHead(std::string_view commitId) {
  if (commitId.empty()) return "-\n";
  return std::string(commitId) + "\n";
}

}  // namespace kv::kalvgit
