// Small text functions of the import report and the converter runs: JSON escaping and path text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/path/utf8_path.h"

namespace kv {

// Tab, line feed, carriage return, double quote and backslash become \t \n \r \" \\; every
// other byte, other control characters included, is copied unchanged.
std::string jsonEscape(std::string_view text);

// The path between double quotes. Throws std::system_error (EILSEQ) when it is not UTF-8 and
// (EINVAL) when it holds a double quote or a NUL, which no quoting could keep unambiguous.
std::string quotePathArgument(const std::filesystem::path& path);

}  // namespace kv
