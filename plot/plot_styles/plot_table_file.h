// The native plot table (".kvplot", magic "KVPLOT1") and the comma-separated HEX report of a
// plot-style table.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "plot/plot_styles/plot_style_table.h"

namespace kv {

// Layout of the native file: 16 header bytes, then one 22-byte record per ACI 1..255.
inline constexpr std::size_t kPlotTableHeaderBytes = 16;
inline constexpr std::size_t kPlotTableRecordBytes = 22;
inline constexpr std::size_t kPlotTableRecordCount = 255;
inline constexpr std::size_t kPlotTableFileBytes =
    kPlotTableHeaderBytes + kPlotTableRecordCount * kPlotTableRecordBytes;

// Writes entries 1 to 255, staged beside the destination and moved into place. Reasons:
// "cannot create plot table", "write failed".
bool writePlotTableFile(const PlotStyleTable& table, const std::filesystem::path& path,
                        std::string* reason = nullptr);

// Reads a native table; on success name is the file name and enabled is true. Reasons:
// "cannot open plot table", "not a regular file: <path>", "bad Kalvenor plot table" (table
// untouched) and "truncated plot table", after which the table holds the records read and zeros
// for the rest.
bool readPlotTableFile(PlotStyleTable& table, const std::filesystem::path& path,
                       std::string* reason = nullptr);

// The report text: a header line and one line per ACI 1..255, LF line ends.
std::string plotStyleHexReport(const PlotStyleTable& table);

// Writes plotStyleHexReport beside the destination and moves it into place; false on failure.
bool writePlotStyleHexReport(const PlotStyleTable& table, const std::filesystem::path& path);

}  // namespace kv
