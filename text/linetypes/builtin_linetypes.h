// The built-in linetypes: the 35-entry table looked up by name, the 23 of them that an entity's
// 16-bit linetype code names, and the linetypes of plot-style linetype codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kv {

// A non-owning view of one linetype. Pattern lengths are millimetres: positive a dash, negative a
// gap of its absolute length, 0 a dot; an empty pattern is a continuous line.
struct LinetypeDefinition {
  std::string_view name;
  std::string_view description;
  std::span<const double> pattern;
};

// The highest code that names a built-in linetype; codes 0 to this are valid in stored styles.
constexpr std::int16_t kMaxLinetypeCode = 22;

// Plot-style linetype codes 0..30 name a linetype; 31 keeps the object's own.
constexpr std::uint32_t kMaxPlotStyleLinetypeCode = 30;

// Linetype names compare byte for byte after ASCII upper-casing, without trimming.
bool linetypeNamesEqual(std::string_view a, std::string_view b);

// The built-in of that name; "", BYLAYER, BYBLOCK and CONTINUOUS give CONTINUOUS. Null when no
// built-in has the name. Results are static and stay valid for the life of the process.
const LinetypeDefinition* findStandardLinetype(std::string_view name);

// Codes 1..22 give their built-in linetype, every other code CONTINUOUS. Never null.
const LinetypeDefinition* linetypeByCode(std::int16_t code);

// The built-in linetype of a plot-style linetype code; null outside 0..30.
const LinetypeDefinition* linetypeByPlotStyleCode(std::uint32_t code);

// The code of a built-in linetype name; none for BYLAYER, BYBLOCK, the CTB_* linetypes and
// unknown names.
std::optional<std::uint16_t> linetypeCodeByName(std::string_view name);

}  // namespace kv
