// Running the 3DM bridge program (`kalvenor-3dm-bridge`, a Node.js program over the rhino3dm
// library) through the restricted launcher in a private request folder, with a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "exchange/threedm/threedm_model.h"

namespace kv {

inline constexpr char kThreeDmBridgeName[] = "kalvenor-3dm-bridge";
inline constexpr char kThreeDmBridgeVariable[] = "KALVENOR_3DM_BRIDGE";
// The library holds the whole file, its model and our stream in a 32-bit WebAssembly heap.
inline constexpr std::uint64_t kMaxThreeDmInputBytes = std::uint64_t{512} << 20;
// A stream larger than this cannot have come from a file the heap could hold.
inline constexpr std::uint64_t kMaxThreeDmStreamBytes = std::uint64_t{2} << 30;
// The library silently truncates written models at 128 MiB; output must stay below.
inline constexpr std::uint64_t kThreeDmWriteTruncationBytes = std::uint64_t{128} << 20;
// Generous for the largest models the heap can hold; a stuck bridge is ended.
inline constexpr std::chrono::milliseconds kThreeDmBridgeTimeLimit{std::chrono::minutes(5)};

// The bridge to run: KALVENOR_3DM_BRIDGE when set, else kalvenor-3dm-bridge beside the program.
std::filesystem::path threeDmBridgePath();

struct ThreeDmBridgeSettings {
  std::filesystem::path program = threeDmBridgePath();
  std::chrono::milliseconds timeLimit = kThreeDmBridgeTimeLimit;
};

// Reads a .3dm file into *model. A folder, a device or a pipe gives "not a regular file: <path>";
// a file the library cannot read gives "openNURBS failed to read 3DM"; a missing, stuck or
// crashed bridge and a malformed stream get a line naming the bridge.
bool readThreeDmFile(const std::filesystem::path& file, ThreeDmModel* model, std::string* reason,
                     const ThreeDmBridgeSettings& settings = {});

// Hands a write request (our stream) to the bridge and moves the model it wrote over target
// through a staged file beside it. The target stays as it was on any failure.
bool writeThreeDmFile(std::string_view request, std::uint64_t outputLimit,
                      const std::filesystem::path& target, std::string* reason,
                      const ThreeDmBridgeSettings& settings = {});

}  // namespace kv
