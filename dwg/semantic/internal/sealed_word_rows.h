// Shards of fixed-size rows of 64-bit little-endian words kept in the sealed store: written once,
// read back and compared, or verified against the rows when the file already exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The sealed record key of a shard: prefix followed by the file name's UTF-8 bytes.
std::string sealedShardKey(std::string_view prefix, const std::filesystem::path& path);

// Reads a shard into words; false when the read fails or its length is not a whole number of
// rows of wordsPerRow words.
bool readSealedWordRows(const std::filesystem::path& path, std::string_view key,
                        std::size_t wordsPerRow, std::vector<std::uint64_t>& words);

// What a shard check found and why it can fail.
struct SealedShardMessages {
  const char* mismatch;      // an existing file that cannot be read or differs
  const char* commitFailed;  // a new file that cannot be written, read back or differs
};

// Makes the shard at path hold exactly words. An existing file is only verified (the result is
// true then); a new one is written and read back (false). Throws std::runtime_error with one of
// the messages, or std::filesystem::filesystem_error "exists" when existence cannot be tested.
bool verifyOrWriteSealedWordRows(const std::filesystem::path& path, std::string_view key,
                                 std::size_t wordsPerRow, std::span<const std::uint64_t> words,
                                 const SealedShardMessages& messages);

}  // namespace kv
