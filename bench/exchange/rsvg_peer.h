// The SVG benchmarks' outside peer: rsvg-convert (librsvg2-bin) parsing a whole file and
// rendering it at 16 x 16 pixels, so its time includes that small render.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/process/restricted_process.h"

namespace kv::bench {

// Seconds one run took, or nothing when rsvg-convert did not run or failed.
inline std::optional<double> timeRsvgConvert(const std::filesystem::path& svg,
                                             const std::filesystem::path& folder) {
  const auto started = std::chrono::steady_clock::now();
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(process,
                                         {"/usr/bin/rsvg-convert", "--width=16", "--height=16",
                                          "-o", (folder / "small.png").string(), svg.string()},
                                         folder) ||
      process.wait(std::chrono::minutes(10)) != 0) {
    return std::nullopt;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace kv::bench
