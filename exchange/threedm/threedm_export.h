// Writing the entities of a store as a flat 3DM model at z = 0 through the 3DM bridge.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_options.h"

namespace kv {

class GeometryStore;

inline constexpr char kThreeDmRequestStreamMagic[] = "KV3DMREQ";
inline constexpr std::uint32_t kThreeDmRequestStreamVersion = 1;
// Pattern hatch segments written per surface at most.
inline constexpr std::uint64_t kMaxExportedHatchSegments = 250000;

// The bridge's write request for the store: application name, millimetres, layers "Default" and
// Layer_1 to Layer_N (black), and one or more objects per entity in ascending id order.
std::string buildThreeDmWriteRequest(GeometryStore& store, const ThreeDmOptions& options,
                                     std::uint64_t outputLimit);

// False with "openNURBS failed to write 3DM" for an empty path, a failed write or output at or
// above outputLimit; a file already at the path is then left as it was.
bool exportThreeDmFile(GeometryStore& store, const std::filesystem::path& target,
                       const ThreeDmOptions& options, std::string* error = nullptr,
                       std::uint64_t outputLimit = kThreeDmWriteTruncationBytes);

}  // namespace kv
