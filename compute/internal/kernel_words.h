// How the software kernels touch their buffers: word loads past the end give 0 and stores past
// the end are dropped, as a device with robust buffer access does, and records are copied in and
// out word by word. Float-to-integer conversions clamp NaN and huge values instead of leaving
// them undefined.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace kv::compute {

inline std::uint32_t loadWord(std::span<const std::uint32_t> words, std::uint64_t index) {
  return index < words.size() ? words[index] : 0u;
}

inline float loadFloat(std::span<const std::uint32_t> words, std::uint64_t index) {
  return std::bit_cast<float>(loadWord(words, index));
}

inline std::uint32_t floatWord(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

inline void storeWord(std::span<std::uint32_t> words, std::uint64_t index, std::uint32_t value) {
  if (index < words.size()) words[index] = value;
}

template <class Record>
inline constexpr std::size_t kRecordWords = sizeof(Record) / sizeof(std::uint32_t);

// Record index of a buffer, or the zero record when it lies (partly) past the end.
template <class Record>
Record loadRecord(std::span<const std::uint32_t> words, std::uint64_t index) {
  static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) % 4 == 0);
  Record record{};
  const std::uint64_t first = index * kRecordWords<Record>;
  if (index < words.size() && first + kRecordWords<Record> <= words.size())
    std::memcpy(static_cast<void*>(&record), words.data() + first, sizeof(Record));
  return record;
}

template <class Record>
void storeRecord(std::span<std::uint32_t> words, std::uint64_t index, const Record& record) {
  const std::uint64_t first = index * kRecordWords<Record>;
  if (index < words.size() && first + kRecordWords<Record> <= words.size())
    std::memcpy(words.data() + first, &record, sizeof(Record));
}

// The words of max(records, minimum) records, zero-filled past the given ones.
template <class Record>
std::vector<std::uint32_t> recordWords(std::span<const Record> records, std::size_t minimum = 1) {
  std::vector<std::uint32_t> words(std::max(records.size(), minimum) * kRecordWords<Record>, 0u);
  if (!records.empty()) std::memcpy(words.data(), records.data(), records.size() * sizeof(Record));
  return words;
}

// Round to nearest, ties away from zero, clamped to lo..hi; NaN gives lo.
inline std::int64_t clampedRound(float value, std::int64_t lo, std::int64_t hi) {
  if (!(value > static_cast<float>(lo))) return lo;
  if (!(value < static_cast<float>(hi))) return hi;
  return std::clamp<std::int64_t>(std::llround(value), lo, hi);
}

// Truncation toward zero, clamped to lo..hi; NaN gives lo.
inline std::int64_t clampedTruncate(float value, std::int64_t lo, std::int64_t hi) {
  if (!(value > static_cast<float>(lo))) return lo;
  if (!(value < static_cast<float>(hi))) return hi;
  return static_cast<std::int64_t>(value);
}

}  // namespace kv::compute
