// The reader of the record stream the 3DM bridge writes from a model: magic "KV3DMMOD", version,
// little-endian counts, UTF-8 texts and doubles. The stream is outside input: every count is
// checked against the bytes left and every text must be valid UTF-8.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "exchange/threedm/threedm_model.h"

namespace kv {

inline constexpr char kThreeDmModelStreamMagic[] = "KV3DMMOD";
// Version 2 added the cached meshes of BRep faces and the brep forms of surfaces.
inline constexpr std::uint32_t kThreeDmStreamVersion = 2;
// Names and ids are short; a longer text is corruption.
inline constexpr std::uint32_t kMaxThreeDmTextBytes = 4096;
// Evaluation keeps one span's control points in fixed storage.
inline constexpr std::uint32_t kMaxThreeDmNurbsOrder = 64;

// Reads the stream where it lies: `size` is the size the caller declared, `bytes` what is at
// hand (a shorter stream fails where it ends). Throws as below.
ThreeDmModel readThreeDmModelStream(std::string_view bytes, std::uint64_t size);

// Reads `size` bytes of stream into a model. Throws std::runtime_error
// "3DM bridge stream is malformed: <what>" naming the byte offset.
ThreeDmModel readThreeDmModelStream(std::istream& in, std::uint64_t size);

// The same, returning false with the reason and leaving *model untouched on failure.
bool parseThreeDmModelStream(std::string_view bytes, ThreeDmModel* model,
                             std::string* reason = nullptr);
bool parseThreeDmModelStream(std::istream& in, std::uint64_t size, ThreeDmModel* model,
                             std::string* reason = nullptr);

}  // namespace kv
