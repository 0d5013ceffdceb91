/*
 * Converts cell values to and from their stored 64-bit pattern without losing a bit: the signed
 * value -1 becomes 0xFFFFFFFFFFFFFFFF, and valueFromBits turns that back into -1 only when given
 * Int64.
 */
#include "kalvdb/schema.h"

#include <bit>

namespace kalvdb {

std::uint64_t valueBits(const Value& value) {
  switch (value.index()) {
    case 0:
      return static_cast<std::uint64_t>(std::get<0>(value));
    case 1:
      return std::get<1>(value);
    case 2:
      return std::bit_cast<std::uint64_t>(std::get<2>(value));
  }
  throw std::bad_variant_access();
}

Value valueFromBits(ColumnType type, std::uint64_t bits) {
  switch (type) {
    case ColumnType::Int64:
      return static_cast<std::int64_t>(bits);
    case ColumnType::UInt64:
      return bits;
    case ColumnType::Double:
      return std::bit_cast<double>(bits);
  }
  return bits;
}

}  // namespace kalvdb
