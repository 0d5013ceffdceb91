// The test a LISP file passes before APPLOAD copies it into the approved LISP folder.
#pragma once

#include <filesystem>

namespace kv {

// A regular file (not a link) of 1 byte to 4 MiB, not a protected binary, whose every form
// reads. Nothing is evaluated.
bool validateLispSource(const std::filesystem::path& path);

}  // namespace kv
