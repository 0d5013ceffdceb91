// The font files that ship beside the program and draw CAD text on screen: NanumGothic for text
// and osifont for the technical symbols it lacks. No font installed on the machine is used.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace kv::ui {

// The main display family; the user-interface text uses the same font.
inline constexpr std::string_view kMainDisplayFamily = "NanumGothic";
inline constexpr std::string_view kTechnicalFamily = "osifont";
// How the interface family's files and family name read, lower-cased.
inline constexpr std::string_view uiFamilyFilePrefix = "nanumgothic";
inline constexpr std::string_view uiFamilyNameText = "nanumgothic";

// A ".ttf", ".otf" or ".ttc" file (any letter case) whose lower-cased name starts with
// uiFamilyFilePrefix or is "osifont-lgpl3fe.ttf".
bool isProgramFontFile(const std::filesystem::path& file);

// From the lower-cased file name, first match wins: "regular" 0, "light" 1, "bold" 2, else 3.
int fontFileStyleRank(const std::filesystem::path& file);

// Smaller style rank first; equal ranks by lower-cased file name, byte by byte.
bool fontFileOrder(const std::filesystem::path& a, const std::filesystem::path& b);

// The program's font files from the six folders beside programFolder, in this order:
// assets/fonts/win-linux, assets/fonts, fonts/win-linux, fonts, and ../assets/fonts/win-linux,
// ../assets/fonts. The first file of each lower-cased name wins; the list is absolute and sorted
// by fontFileOrder. A folder that is missing, or whose listing fails part-way, is skipped.
std::vector<std::filesystem::path> findProgramFontFiles(const std::filesystem::path& programFolder);

}  // namespace kv::ui
