// The library scan: the ".lsp" files under the library folder and the APPLOAD-approved folder,
// each read and inspected without running, with switches and shortcuts kept through their ids.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lisp/library/lisp_library.h"

namespace kv {

// Directory entries one scan counts over all roots before it stops walking.
inline constexpr std::uint64_t kMaxLispScanEntries = 20000;
// Entries at this depth or deeper (0 = a root's own entries) are neither examined nor entered.
inline constexpr int kLispScanDepth = 7;

// Rebuilds library from the roots (the library folder first). False with "LISP directory does
// not exist" when there is no first root or it is not a folder; the library is then unchanged.
bool scanLispFolder(LispLibrary& library, const std::vector<std::filesystem::path>& roots,
                    std::string* error);

}  // namespace kv
