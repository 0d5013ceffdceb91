// A local file named as a "file://" address, the form in which the desktop opens files.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

// "file://" and the absolute path with every byte but A-Z, a-z, 0-9, "-", ".", "_", "~" and
// "/" percent-escaped (upper-case hex), so no character of the name can change the address.
// Empty for a relative path.
std::string fileUriOf(const std::filesystem::path& absolutePath);

}  // namespace kv
