// Writing a drawing as a DWG R2000 ("AC1015") file: file header with its section locators,
// header variables, classes, the objects with their handle streams, and the object map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dwg/writer/dwg_drawing.h"

namespace kv::dwg {

// The file's bytes. Throws std::runtime_error naming what the drawing holds that R2000 cannot
// carry (an INSERT of a missing block, a text too long, a character above U+FFFF).
std::vector<std::uint8_t> encodeDwgR2000(const Drawing& drawing);

// Writes the encoded drawing to path (created or truncated). False with one line in reason.
bool writeDwgR2000File(const Drawing& drawing, const std::filesystem::path& path,
                       std::string* reason);

}  // namespace kv::dwg
