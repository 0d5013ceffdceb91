// The colour-dependent plot-style table of a drawing and the ACI colour helpers it plots with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv {

// How objects of one ACI colour are plotted. Copied bytewise.
struct PlotStyleEntry {
  // True: the object keeps its own colour; false: it plots in rgb.
  bool useObjectColor = true;
  // 0xRRGGBB in the low 24 bits.
  std::uint32_t rgb = 0;
  double lineweightMm = 0.0;
  // Percent of colour intensity: 100 full colour, 0 white.
  std::int32_t screening = 100;
  bool grayscale = false;
  bool dithering = true;
  // 0 to 30 name a plot linetype; any other value keeps the object's linetype.
  std::int32_t linetype = 31;
  std::int32_t endStyle = 4;
  std::int32_t joinStyle = 5;
  std::int32_t fillStyle = 73;

  // The colour objects of this ACI plot in, after screening and grayscale.
  std::uint32_t plottedColor(int aci) const;

  friend bool operator==(const PlotStyleEntry&, const PlotStyleEntry&) = default;
};

inline constexpr std::size_t kPlotStyleEntryCount = 256;
using PlotStyleEntries = std::array<PlotStyleEntry, kPlotStyleEntryCount>;

struct PlotStyleTable {
  // Entry N belongs to ACI N; entry 0 is never looked up (ACI 0 uses entry 7).
  PlotStyleEntries entries{};
  // The file name the table was read from, with its extension; empty for a new table.
  std::string name;
  bool enabled = false;

  PlotStyleTable() = default;
  PlotStyleTable(const PlotStyleTable&) = default;
  PlotStyleTable& operator=(const PlotStyleTable&) = default;
  PlotStyleTable(PlotStyleTable&&) noexcept = default;
  PlotStyleTable& operator=(PlotStyleTable&&) noexcept = default;

  void reset();
  void assign(const PlotStyleEntries& newEntries, std::string newName, bool newEnabled);
  // Entry N for 1..255, entry 7 for 0.
  const PlotStyleEntry& entryForAci(std::uint8_t aci) const;
  PlotStyleEntry& entryForAci(std::uint8_t aci);

  friend bool operator==(const PlotStyleTable&, const PlotStyleTable&) = default;
};

// Writes the default entry into each of the 256 entries.
void resetPlotStyleEntries(PlotStyleEntries& entries);

// The 0xRRGGBB colour of an ACI; 0, 7, negative values and values above 255 give white.
std::uint32_t aciSourceColor(int aci);

// The plotted colour: grayscale first, then screening clamped to 0..100 (0 gives white).
std::uint32_t effectivePlotColor(std::uint32_t rgb, int screening, bool grayscale);

}  // namespace kv
