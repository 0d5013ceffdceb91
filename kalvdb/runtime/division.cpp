#include "kalvdb/runtime/division.h"

#include <bit>
#include <stdexcept>

namespace kalvdb::detail {
namespace {

std::uint64_t checkedDivisor(std::uint64_t d) {
  if (d == 0) throw std::invalid_argument("reciprocal divider divisor must be non-zero");
  return d;
}

}  // namespace

ReciprocalDivisor::ReciprocalDivisor(std::uint64_t divisor)
    : divisor_(checkedDivisor(divisor)), powerOfTwo_(std::has_single_bit(divisor)) {
  if (powerOfTwo_) {
    shift_ = static_cast<unsigned>(std::countr_zero(divisor));
  } else {
    reciprocal_ = static_cast<std::uint64_t>((static_cast<unsigned __int128>(1) << 64) / divisor);
  }
}

std::uint64_t ReciprocalDivisor::divide(std::uint64_t a) const {
  if (powerOfTwo_) return a >> shift_;
  auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(reciprocal_) * a) >> 64);
  // The reciprocal is rounded down, so the estimate is at most one too small.
  if (a - q * divisor_ >= divisor_) ++q;
  return q;
}

BalancedSplit::BalancedSplit(std::uint64_t total, std::uint64_t parts)
    : total_(total),
      parts_(parts),
      divisor_(parts),
      base_(divisor_.divide(total)),
      remainder_(total - base_ * parts) {}

std::uint64_t BalancedSplit::begin(std::uint64_t i) const {
  if (i >= parts_) return total_;
  // i < parts and remainder < parts, so i × remainder cannot overflow for parts below 2^32;
  // wider products go through 128 bits.
  const unsigned __int128 spread = static_cast<unsigned __int128>(i) * remainder_;
  const std::uint64_t extra = spread >> 64 == 0
                                  ? divisor_.divide(static_cast<std::uint64_t>(spread))
                                  : static_cast<std::uint64_t>(spread / parts_);
  return i * base_ + extra;
}

}  // namespace kalvdb::detail
