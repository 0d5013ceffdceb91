// Named print presets: a page setup with a printer, duplex code and copy count, kept in the
// per-user text file "print_presets.tsv".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kv {

// The most presets a file holds and the largest file read.
inline constexpr std::size_t kMaxPrintPresets = 128;
inline constexpr std::size_t kMaxPrintPresetFileBytes = 131072;
inline constexpr std::size_t kMaxPrintPresetNameBytes = 96;
inline constexpr std::size_t kMaxPrinterNameBytes = 1024;

// The first six fields are those of the window's page setup, in the same order and widths.
struct PrintPreset {
  std::uint8_t paper = 3;        // 0..4, ISO A0..A4
  std::uint8_t orientation = 1;  // 0 portrait, 1 landscape
  std::uint8_t scaleFixed = 0;   // 0 auto fit, 1 fixed scale
  double scaleDenominator = 100.0;
  double marginMm = 10.0;
  std::uint8_t drawingUnit = 1;  // 0 unspecified, 1 mm, 2 m, 3 inches, 4 feet
  std::string printer;           // UTF-8, may be empty
  std::int32_t duplex = 0;       // 0..2, stored and checked only
  std::int32_t copies = 1;       // 1..999

  // Every field within the ranges the file admits.
  bool isValid() const;

  friend bool operator==(const PrintPreset&, const PrintPreset&) = default;
};

// Names compare byte by byte, so the file lists presets in this order.
using PrintPresetSet = std::map<std::string, PrintPreset>;

// 1 to 96 bytes, none below 0x20, no 0x7F, '/' or '\'.
bool isValidPrintPresetName(std::string_view name);

// "print_presets.tsv" in the user's data folder; empty when the system names no such folder.
std::filesystem::path printPresetFilePath();

// A missing file is an empty set. On failure the set is untouched and reason holds the message.
bool readPrintPresets(const std::filesystem::path& path, PrintPresetSet& presets,
                      std::string* reason = nullptr);

// Writes the whole set as version 3 through path + ".partial", created exclusively; an existing
// ".partial" is never removed or reused.
bool writePrintPresets(const std::filesystem::path& path, const PrintPresetSet& presets,
                       std::string* reason = nullptr);

// Inserts or replaces the preset of that name; nothing changes on disk on failure.
bool savePrintPreset(const std::filesystem::path& path, const std::string& name,
                     const PrintPreset& preset, std::string* reason = nullptr);

bool deletePrintPreset(const std::filesystem::path& path, const std::string& name,
                       std::string* reason = nullptr);

}  // namespace kv
