// One layer of a drawing: its id, name, colour, linetype, visibility flags and the informative
// values carried over from the drawing it was imported from.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

struct LayerRecord {
  std::uint32_t id = 0;                 // 0 is layer "0"
  std::string name = "0";               // unique in its table after folding to upper case
  std::uint32_t color = 0xFFFFFF;       // 0xRRGGBB; the table stores only the low 24 bits
  std::string linetype = "Continuous";  // never empty once set through the table
  bool isOn = true;
  bool isFrozen = false;
  bool isLocked = false;
  bool isPlottable = true;
  std::int16_t sourceAci = -32768;  // -32768: unknown
  bool sourceTrueColor = false;
  std::int16_t sourceLineweight = -3;   // hundredths of a millimetre; -3 is DXF "default"
  std::uint8_t sourceTransparency = 0;  // alpha of the source layer's transparency
  std::string sourcePlotStyleHandle;    // empty: unknown

  friend bool operator==(const LayerRecord&, const LayerRecord&) = default;
};

}  // namespace kv
