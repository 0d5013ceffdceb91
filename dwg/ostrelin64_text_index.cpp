// The trigram text index: folded texts, 256-bit signatures and posting lists per trigram key.
#include "dwg/ostrelin64_text_index.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/text/ascii_upper.h"

namespace kv {
namespace {

constexpr std::uint32_t kFnv1a32OffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t kFnv1a32Prime = 0x01000193u;

// Hashes three bytes with 32-bit FNV-1a and folds the halves into 16 bits. Different trigrams can
// share a key, so a matching key only suggests a text, and find confirms it with containsQuery.
std::uint16_t trigramKey(unsigned char a, unsigned char b, unsigned char c) {
  std::uint32_t h = kFnv1a32OffsetBasis;
  for (const unsigned char byte : {a, b, c}) {
    h ^= byte;
    h *= kFnv1a32Prime;
  }
  return static_cast<std::uint16_t>((h ^ (h >> 16)) & 0xFFFFu);
}

// True when each bit of the query is also set in the record. Record bits 1011 cover 0011 but not
// 0100.
bool covers(const std::array<std::uint64_t, 4>& record, const std::array<std::uint64_t, 4>& query) {
  for (std::size_t i = 0; i < query.size(); ++i) {
    if ((record[i] & query[i]) != query[i]) return false;
  }
  return true;
}

bool containsQuery(const std::string& text, std::string_view query) {
  return text.size() >= query.size() &&
         std::string_view(text).find(query) != std::string_view::npos;
}

}  // namespace

std::vector<std::uint16_t> textTrigramKeys(std::string_view bytes) {
  std::vector<std::uint16_t> keys;
  if (bytes.size() < 3) return keys;
  keys.reserve(bytes.size() - 2);
  // "ABCD" yields two keys, for ABC and BCD; a text of n bytes gives at most n - 2.
  for (std::size_t i = 0; i + 3 <= bytes.size(); ++i) {
    keys.push_back(trigramKey(static_cast<unsigned char>(bytes[i]),
                              static_cast<unsigned char>(bytes[i + 1]),
                              static_cast<unsigned char>(bytes[i + 2])));
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::array<std::uint64_t, 4> textTrigramSignature(std::span<const std::uint16_t> keys) {
  std::array<std::uint64_t, 4> signature{};
  for (const std::uint16_t key : keys) {
    const auto lo = static_cast<std::uint8_t>(key & 0xFFu);
    const auto hi = static_cast<std::uint8_t>(key >> 8);
    // The difference is computed as int and wraps modulo 256. Key 0x0201 has lo 1 and hi 2, so 53
    // - 198 = -145 becomes 111, and the key sets bits 1 and 111, the latter in word 1 at position
    // 47.
    const auto second = static_cast<std::uint8_t>(lo * 53 - hi * 99);
    signature[lo / 64] |= 1ull << (lo % 64);
    signature[second / 64] |= 1ull << (second % 64);
  }
  return signature;
}

// All parts are built in locals and moved in at the end, so an exception while indexing leaves the
// previous index usable.
bool Ostrelin64TextIndex::build(std::span<const Input> inputs, std::uint64_t key) {
  Header header;
  header.key = key;
  std::vector<Record> records;
  std::vector<std::string> folded;
  std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> postings;
  records.reserve(inputs.size());
  folded.reserve(inputs.size());
  std::uint64_t postingCount = 0;
  for (const Input& input : inputs) {
    if (input.reference == 0) continue;
    std::string text = asciiUpperCopy({input.text, input.length});
    const std::vector<std::uint16_t> keys = textTrigramKeys(text);
    // Positions count the kept records, not the inputs: references 7, 0, 9 get positions 0 and 1
    // for 7 and 9. This keeps records, folded texts and posting lists in step.
    const auto position = static_cast<std::uint32_t>(records.size());
    records.push_back({input.reference, textTrigramSignature(keys)});
    folded.push_back(std::move(text));
    for (const std::uint16_t k : keys)
      postings[k].push_back(position);
    postingCount += keys.size();
  }
  header.recordCount = records.size();
  header.postingCount = postingCount;
  header_ = header;
  records_ = std::move(records);
  foldedTexts_ = std::move(folded);
  postings_ = std::move(postings);
  built_ = true;
  return true;
}

// Texts and queries go through the same ASCII folding, so they can be compared byte by byte. An
// exception also gives false with out empty, which callers can tell from a search that found
// nothing.
bool Ostrelin64TextIndex::find(std::string_view query, std::vector<std::uint64_t>& out) const {
  out.clear();
  if (!built_) return false;
  try {
    const std::string folded = asciiUpperCopy(query);
    if (folded.empty()) return true;
    const std::vector<std::uint16_t> keys = textTrigramKeys(folded);
    // A query of one or two bytes has no trigram to look up, so each folded text is scanned.
    if (keys.empty()) {
      for (std::size_t i = 0; i < records_.size(); ++i) {
        if (containsQuery(foldedTexts_[i], folded)) out.push_back(records_[i].reference);
      }
    } else {
      const std::vector<std::uint32_t>* shortest = nullptr;
      for (const std::uint16_t key : keys) {
        const auto found = postings_.find(key);
        // A text containing the query has all of its keys, so one key without postings proves that
        // there is no match; that is a successful, empty result.
        if (found == postings_.end()) return true;
        // A match must appear in the list of each key, so scanning any one list is enough, and the
        // shortest has the fewest candidates.
        if (!shortest || found->second.size() < shortest->size()) shortest = &found->second;
      }
      const std::array<std::uint64_t, 4> signature = textTrigramSignature(keys);
      for (const std::uint32_t position : *shortest) {
        // Four word comparisons rule out many candidates before the costlier substring search.
        if (!covers(records_[position].signature, signature)) continue;
        if (containsQuery(foldedTexts_[position], folded))
          out.push_back(records_[position].reference);
      }
    }
    // Several texts may have been indexed under one reference, so the hits can repeat and need not
    // be in reference order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

}  // namespace kv
