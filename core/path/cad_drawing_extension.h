// Classification of a file name as a drawing (DWG, DXF, native) by its extension.
#pragma once

#include <filesystem>

namespace kv {

inline constexpr int kCadDrawingNone = 0;
inline constexpr int kCadDrawingDwg = 1;
inline constexpr int kCadDrawingDxf = 2;

// 1 for ".dwg", 2 for ".dxf" (ASCII letters compared without case), 0 otherwise.
int isCadDrawingExtension(const std::filesystem::path& path);

// True for the drawings the program opens: ".dwg", ".dxf" and ".kvbin", A-Z compared without case.
bool isDrawingFileExtension(const std::filesystem::path& path);

}  // namespace kv
