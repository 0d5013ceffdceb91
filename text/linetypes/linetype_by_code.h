// The built-in linetypes that an entity's 16-bit linetype code names.
#pragma once

#include <cstdint>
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

// Codes 1..22 give their built-in linetype, every other code CONTINUOUS. Never null; the result
// is static and stays valid for the life of the process.
const LinetypeDefinition* linetypeByCode(std::int16_t code);

}  // namespace kv
