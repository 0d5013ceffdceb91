// The test that a relative path read from outside stays inside the folder it is joined to.
#pragma once

#include <filesystem>

namespace kv {

// True only for a non-empty path without root name (drive, network or device prefix) or root
// directory, whose elements are none of ".", ".." or empty (a trailing separator). Both '/' and
// '\\' separate elements, so paths recorded on Windows are judged as Windows would.
bool isSafeRelativePath(const std::filesystem::path& path);

}  // namespace kv
