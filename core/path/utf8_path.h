// Strict conversion between UTF-8 text (possibly recorded on Windows) and file-system paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// Longest text accepted; the length of a path text is a signed 32-bit count where paths are
// exchanged with Windows tools.
inline constexpr std::size_t kMaxUtf8PathBytes = 2147483647u;

// Why a file name holding a NUL byte is refused: the system would see only the part before it,
// another file than the one named.
inline constexpr char kNulInFileNameReason[] = "file name contains a NUL byte";

bool holdsNulByte(std::string_view text);

// The path named by UTF-8 text, with '\\' read as a separator like '/'. Throws std::system_error
// (std::errc::illegal_byte_sequence) for invalid UTF-8, std::invalid_argument for text longer
// than kMaxUtf8PathBytes and std::invalid_argument(kNulInFileNameReason) for text holding a NUL
// byte; nothing is ever repaired or replaced.
std::filesystem::path utf8ToPath(std::string_view text);

// The path as UTF-8 text, separators as stored. Throws std::system_error (EILSEQ) when its bytes
// are not UTF-8.
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace kv
