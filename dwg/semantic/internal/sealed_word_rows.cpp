// Shards of 64-bit word rows in the sealed store, verified on every use.
#include "dwg/semantic/internal/sealed_word_rows.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "core/codec/little_endian.h"
#include "kalvdb/sealed_store/sealed_store.h"

namespace kv {
namespace {

// Stores rows of words as little-endian bytes under a sealed key and checks them by reading them
// back. verifyOrWriteSealedWordRows compares an existing file, or one it has just written, through
// the same sameWords, which relies on readSealedWordRows for the decoding.
std::span<const std::uint8_t> keyBytes(std::string_view key) {
  return {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()};
}

std::vector<std::uint8_t> encodeWords(std::span<const std::uint64_t> words) {
  std::vector<std::uint8_t> bytes(words.size() * 8);
  for (std::size_t i = 0; i < words.size(); ++i)
    storeU64Le(reinterpret_cast<std::byte*>(bytes.data()) + 8 * i, words[i]);
  return bytes;
}

// A shard that cannot be read counts as different, so the caller reports both cases with one
// message. The four-iterator std::equal also compares the lengths.
bool sameWords(const std::filesystem::path& path, std::string_view key, std::size_t wordsPerRow,
               std::span<const std::uint64_t> words) {
  std::vector<std::uint64_t> stored;
  if (!readSealedWordRows(path, key, wordsPerRow, stored)) return false;
  return std::equal(stored.begin(), stored.end(), words.begin(), words.end());
}

}  // namespace

std::string sealedShardKey(std::string_view prefix, const std::filesystem::path& path) {
  // Only the file name enters the key, so the same shard in another directory keeps its key.
  const std::u8string name = path.filename().u8string();
  std::string key(prefix);
  key.append(reinterpret_cast<const char*>(name.data()), name.size());
  return key;
}

bool readSealedWordRows(const std::filesystem::path& path, std::string_view key,
                        std::size_t wordsPerRow, std::vector<std::uint64_t>& words) {
  std::vector<std::uint8_t> bytes;
  if (!SealedStore::read(path, keyBytes(key), bytes)) return false;
  const std::size_t rowBytes = wordsPerRow * 8;
  // With 3 words a row, 48 bytes are two rows and 40 are refused. An empty shard passes as no
  // rows. rowBytes is tested first because a remainder by 0 is undefined.
  if (rowBytes == 0 || bytes.size() % rowBytes != 0) return false;
  words.resize(bytes.size() / 8);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = loadU64Le(reinterpret_cast<const std::byte*>(bytes.data()) + 8 * i);
  return true;
}

bool verifyOrWriteSealedWordRows(const std::filesystem::path& path, std::string_view key,
                                 std::size_t wordsPerRow, std::span<const std::uint64_t> words,
                                 const SealedShardMessages& messages) {
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  // exists also returns false when the test itself fails; without this throw that would be taken
  // for a missing file and written over.
  if (error) throw std::filesystem::filesystem_error("exists", path, error);
  if (exists) {
    if (!sameWords(path, key, wordsPerRow, words)) throw std::runtime_error(messages.mismatch);
    return true;
  }
  const std::vector<std::uint8_t> bytes = encodeWords(words);
  if (!SealedStore::write(path, keyBytes(key), bytes) || !sameWords(path, key, wordsPerRow, words))
    throw std::runtime_error(messages.commitFailed);
  return false;
}

}  // namespace kv
