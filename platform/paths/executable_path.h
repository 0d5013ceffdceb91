// The path of the running program, from which data folders beside it are found.
#pragma once

#include <filesystem>

namespace kv::platform {

// The absolute path of the running executable; false when the system cannot tell.
bool executablePath(std::filesystem::path* path);

}  // namespace kv::platform

namespace kv {

// The folder of the running program; empty when the system cannot tell.
std::filesystem::path executableDirectory();

}  // namespace kv
