// Command timing and transition statistics of the command runtime (CMDSTATS).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace kv {

// Timing of one command.
struct CommandTiming {
  std::uint64_t runs = 0;
  double totalSeconds = 0.0;
};

struct CommandStats {
  std::uint64_t counter = 0;
  std::unordered_map<std::string, CommandTiming> timings;
  // Command name to the counts of the commands that followed it.
  std::unordered_map<std::string, std::unordered_map<std::string, std::uint64_t>> transitions;

  CommandStats() = default;
  CommandStats(const CommandStats&) = default;
  CommandStats& operator=(const CommandStats&) = default;
  CommandStats& operator=(CommandStats&&) noexcept = default;
  // Copies the counter and takes over both maps, leaving empty maps in the source.
  CommandStats(CommandStats&& other) noexcept
      : counter(other.counter),
        timings(std::exchange(other.timings, {})),
        transitions(std::exchange(other.transitions, {})) {}
};

}  // namespace kv
