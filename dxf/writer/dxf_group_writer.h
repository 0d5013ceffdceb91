// The group pairs of the DXF export: a code line and a value line, each ended by one LF, with
// numbers written locale-independently.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace kv {

// Significant digits of the export's reals; the style groups keep a stream's default six.
inline constexpr int kDxfRealDigits = 17;
inline constexpr int kDxfStyleRealDigits = 6;
// DXF angles are degrees.
inline constexpr double kDxfDegreesPerRadian = 57.29577951308232;

void writeDxfGroup(std::ostream& out, int code, std::string_view value);
void writeDxfInt(std::ostream& out, int code, std::int64_t value);
// General notation with the given significant digits, as printf's %.Ng.
void writeDxfReal(std::ostream& out, int code, double value, int digits = kDxfRealDigits);
std::string dxfRealText(double value, int digits = kDxfRealDigits);
// Upper-case hexadecimal without leading zeros.
std::string dxfHandleText(std::uint64_t value);

}  // namespace kv
