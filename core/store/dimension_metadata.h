// The dimension-style values carried by a dimension record, with the limits the store enforces.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv {

// Lengths are in drawing units; -1 in an integer option means the option is not set.
struct DimensionMetadata {
  std::int32_t precision = -1;
  double linearScale = 1.0;
  double textHeight = 0.0;
  double arrowSize = 0.0;
  std::string textPrefix;
  std::string textSuffix;
  double textGap = 0.0;
  double extensionOffset = 0.0;
  double extensionOverrun = 0.0;
  double dimLineExtension = 0.0;
  double auxScale = 1.0;
  std::int32_t dimLineColor = -1;
  std::int32_t extLineColor = -1;
  std::int32_t textColor = -1;
  // 1 first dimension line, 2 second, 4 first extension line, 8 second extension line.
  std::int32_t suppressFlags = 0;
  std::string sourceFont;
  std::string textStyleName;
  std::string arrowBlockName;
  std::uint8_t hasTextRotation = 0;
  double textRotation = 0.0;  // radians
  double dimScale = 1.0;
  // Vertical placement, inside and outside horizontal, justification, movement, fit, zero
  // suppression, tolerances and limits, as the source drawing gave them.
  std::array<std::int32_t, 9> sourceOptions = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

  // Doubles compare by value, so a NaN makes two metadata values unequal.
  friend bool operator==(const DimensionMetadata&, const DimensionMetadata&) = default;

  // The limits a dimension must meet to be stored.
  bool isWithinLimits() const;
};

}  // namespace kv
