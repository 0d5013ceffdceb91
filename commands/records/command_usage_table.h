// Per-drawing command usage (CMDSTATS): token counts and smoothed token times per command, and
// which command followed which. Kept in memory with the document and copied with it; never
// written to a file.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/hash/fnv1a.h"

namespace kv {

struct CommandUsageEntry {
  std::uint64_t calls = 0;            // handled tokens, refused ones included
  double smoothedMicroseconds = 0.0;  // moving average of one token's time
};

struct CommandUsageRecord {
  std::string name;
  std::uint64_t calls = 0;
  double smoothedMicroseconds = 0.0;
};

struct CommandNameHash {
  std::size_t operator()(const std::string& name) const {
    return static_cast<std::size_t>(fnv1a64(std::string_view(name)));
  }
};

struct CommandUsageTable {
  std::uint64_t counter = 0;
  std::unordered_map<std::string, CommandUsageEntry, CommandNameHash> entries;
  // Command name to the counts of the commands that followed it.
  std::unordered_map<std::string, std::unordered_map<std::string, std::uint64_t>> transitions;

  CommandUsageTable() = default;
  CommandUsageTable(const CommandUsageTable&) = default;
  CommandUsageTable& operator=(const CommandUsageTable&) = default;
  CommandUsageTable& operator=(CommandUsageTable&&) noexcept = default;
  // Copies the counter and takes over the maps, leaving empty maps in the source.
  CommandUsageTable(CommandUsageTable&& other) noexcept
      : counter(other.counter),
        entries(std::exchange(other.entries, {})),
        transitions(std::exchange(other.transitions, {})) {}

  // Counts one token of `name` that took `microseconds`; the first sample is the average, each
  // later one weighs 0.15.
  void record(const std::string& name, double microseconds) {
    CommandUsageEntry& entry = entries[name];
    entry.smoothedMicroseconds =
        entry.calls == 0 ? microseconds : 0.85 * entry.smoothedMicroseconds + 0.15 * microseconds;
    ++entry.calls;
  }

  // One record per command, most calls first; ties in no promised order.
  std::vector<CommandUsageRecord> ranked() const {
    std::vector<CommandUsageRecord> records;
    records.reserve(entries.size());
    for (const auto& [name, entry] : entries) {
      records.push_back({name, entry.calls, entry.smoothedMicroseconds});
    }
    std::sort(
        records.begin(), records.end(),
        [](const CommandUsageRecord& a, const CommandUsageRecord& b) { return a.calls > b.calls; });
    return records;
  }
};

// Times one token of one command into a table; stops when it goes out of scope, so every way
// out of the token handler is counted.
class CommandUsageTimer {
 public:
  CommandUsageTimer(CommandUsageTable& table, std::string name)
      : table_(&table), name_(std::move(name)), start_(std::chrono::steady_clock::now()) {}
  CommandUsageTimer(const CommandUsageTimer&) = delete;
  CommandUsageTimer& operator=(const CommandUsageTimer&) = delete;
  ~CommandUsageTimer() { stop(); }

  // Records the elapsed time once; later calls do nothing.
  void stop() {
    if (table_ == nullptr) return;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const double microseconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
        1000.0;
    table_->record(name_, microseconds);
    table_ = nullptr;
  }

 private:
  CommandUsageTable* table_;
  std::string name_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kv
