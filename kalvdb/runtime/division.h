// Exact integer division by a reciprocal, and the even split of a range into parts.
#pragma once

#include <cstdint>

namespace kalvdb::detail {

// floor(a / d) by one multiply and one compare instead of a hardware division.
class ReciprocalDivisor {
 public:
  explicit ReciprocalDivisor(std::uint64_t divisor);
  std::uint64_t divide(std::uint64_t a) const;
  std::uint64_t divisor() const { return divisor_; }

 private:
  std::uint64_t divisor_;
  bool powerOfTwo_;
  unsigned shift_ = 0;
  std::uint64_t reciprocal_ = 0;  // floor(2^64 / d) when d is not a power of two
};

// n items in k parts whose sizes differ by at most one, the larger parts spread evenly.
class BalancedSplit {
 public:
  BalancedSplit(std::uint64_t total, std::uint64_t parts);
  // First index of part i; part i is [begin(i), begin(i + 1)).
  std::uint64_t begin(std::uint64_t i) const;

 private:
  std::uint64_t total_;
  std::uint64_t parts_;
  ReciprocalDivisor divisor_;
  std::uint64_t base_;
  std::uint64_t remainder_;
};

}  // namespace kalvdb::detail
