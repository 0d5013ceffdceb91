// The column database's public value model: column types, schema columns and cell values.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kalvdb {

// Stored widened to a u64 in files; a Value's alternative index equals its column's type.
enum class ColumnType : std::uint8_t { Int64 = 0, UInt64 = 1, Double = 2 };

struct ColumnSpec {
  std::string name;  // 1 to 65,535 bytes, compared byte for byte
  ColumnType type = ColumnType::Int64;

  friend bool operator==(const ColumnSpec&, const ColumnSpec&) = default;
};

using Value = std::variant<std::int64_t, std::uint64_t, double>;

// Most columns a table may have.
inline constexpr std::size_t kMaxColumns = 1024;
// Longest column name: its length is stored in 16 bits by other formats built on this one.
inline constexpr std::size_t kMaxColumnNameBytes = 65535;

// The 64-bit pattern a value is stored as: two's complement, unsigned, or IEEE 754 bits.
std::uint64_t valueBits(const Value& value);

// The value of a column type from its stored 64-bit pattern.
Value valueFromBits(ColumnType type, std::uint64_t bits);

}  // namespace kalvdb
