// Counts and reals of the packed entity records, written and read.
#include "document_io/kvbin/packed_values.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/codec/little_endian.h"
#include "document_io/kvbin/kvbin_layout.h"

namespace kv {

namespace {

// Slack kept past the written bytes so that a real's payload is stored as one whole word.
constexpr std::size_t kWordSlack = 8;
// Bytes a buffer starts with; a record body rarely needs more.
constexpr std::size_t kInitialBytes = 256;

[[noreturn]] void failOverrun() {
  throw std::runtime_error("KVBIN06 packed record overrun");
}

struct RealCode {
  std::uint8_t code = 0;
  std::size_t bytes = 0;
  std::uint64_t payload = 0;
};

// The shorter of the two forms of the residual; the low form when both are as short.
RealCode codeOf(std::uint64_t residual) {
  if (residual == 0) return {};
  // Each count is 8 less the whole zero bytes at one end. For 1.0 against 0.0 the residual is
  // 0x3FF0000000000000: low is 8, high is 8 - 52 / 8 = 2, so it goes out as code 10 with payload
  // 0x3FF0.
  const std::size_t low = 8 - static_cast<std::size_t>(std::countl_zero(residual)) / 8;
  const std::size_t high = 8 - static_cast<std::size_t>(std::countr_zero(residual)) / 8;
  // The strict comparison keeps high at 7 or less here, so the code stays within 15 and fits its
  // four bits.
  if (high < low) {
    return {static_cast<std::uint8_t>(kPackedRealHighCodes + high), high,
            residual >> (64 - 8 * high)};
  }
  return {static_cast<std::uint8_t>(low), low, residual};
}

// Doubles as integers in the order of their values, so that neighbouring doubles are
// neighbouring integers across signs and binades; the map is its own inverse.
std::uint64_t inValueOrder(std::uint64_t bits) {
  // Only patterns with the sign bit set change: their low 63 bits flip, so that, read as signed,
  // -0.0 becomes -1 and sits next to 0.0 at 0.
  return bits ^ (static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 63) >> 1);
}

// A difference (wrapping) as an unsigned value that is small when the difference is: a step
// back of n is 2n - 1, a step on 2n.
std::uint64_t zigzag(std::uint64_t difference) {
  return (difference << 1) ^ (0 - (difference >> 63));
}

std::uint64_t unzigzag(std::uint64_t value) {
  return (value >> 1) ^ (0 - (value & 1));
}

std::uint64_t predictionResidual(double value, double prediction) {
  return zigzag(inValueOrder(std::bit_cast<std::uint64_t>(value)) -
                inValueOrder(std::bit_cast<std::uint64_t>(prediction)));
}

std::uint64_t stepsResidual(std::int64_t value, std::int64_t reference) {
  return zigzag(static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(reference));
}

std::uint64_t xorResidual(double value, double reference) {
  return std::bit_cast<std::uint64_t>(value) ^ std::bit_cast<std::uint64_t>(reference);
}

}  // namespace

std::optional<std::int64_t> kvbinGridSteps(double value) {
  // Within 2^51 steps, adding and taking away 1.5 * 2^52 rounds to a whole number. The
  // product's rounding may leave it one off near 2^51; whichever number is tried, the value is
  // on the grid only if that number of steps gives it back.
  constexpr double kMaxSteps = 2251799813685248.0;
  // With this added, the sum lies from 2^52 to 2^53, where neighbouring doubles are 1 apart, so
  // the addition itself does the rounding. Relaxed floating-point settings that cancel the two
  // operations would break it.
  constexpr double kRoundingShift = 6755399441055744.0;
  const double scaled = value * (1.0 / kKvbinGridStep);
  // Written as a negated less-than so that NaN is turned away too, before the cast to an integer,
  // which is undefined for it.
  if (!(std::fabs(scaled) < kMaxSteps)) return std::nullopt;
  const auto nearest = static_cast<std::int64_t>((scaled + kRoundingShift) - kRoundingShift);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  for (const std::int64_t steps : {nearest, nearest - 1, nearest + 1}) {
    // Bits are compared because -0.0 == 0.0 would let -0.0 pass as zero steps and lose its sign.
    if (std::bit_cast<std::uint64_t>(kvbinGridValue(steps)) == bits) return steps;
  }
  return std::nullopt;
}

double kvbinGridValue(std::int64_t steps) {
  return static_cast<double>(steps) * kKvbinGridStep;
}

std::size_t packedRealBytes(double value, double reference) {
  // Sized with the same codeOf that the writer uses, so the estimate equals the payload bytes that
  // real() will append.
  return codeOf(xorResidual(value, reference)).bytes;
}

std::size_t packedPredictedBytes(double value, double prediction) {
  return codeOf(predictionResidual(value, prediction)).bytes;
}

std::size_t packedStepsBytes(std::int64_t value, std::int64_t reference) {
  return codeOf(stepsResidual(value, reference)).bytes;
}

void PackedWriter::clear() {
  if (bytes_.size() < front_ + kInitialBytes) bytes_.resize(front_ + kInitialBytes);
  size_ = front_;
  // The index belongs to the record before; if kept, it would send the next real's code into a
  // byte of that old place.
  control_ = kNoControl;
}

std::span<const std::byte> PackedWriter::body() const {
  return {bytes_.data() + front_, size_ - front_};
}

std::span<const std::byte> PackedWriter::framed(std::span<const std::byte> header) {
  if (header.size() > front_) throw std::logic_error("packed record header exceeds its room");
  // The header ends where the body begins: with 16 bytes free and a header of 12, the frame starts
  // at byte 4.
  std::byte* start = bytes_.data() + front_ - header.size();
  std::memcpy(start, header.data(), header.size());
  return {start, size_ - front_ + header.size()};
}

std::byte* PackedWriter::room(std::size_t n) {
  if (bytes_.size() - size_ < n + kWordSlack) {
    // Doubling keeps reallocations few; the second size covers a text larger than that. Growth
    // moves the buffer, so a pointer from an earlier call no longer holds.
    bytes_.resize(std::max(bytes_.size() * 2, size_ + n + kWordSlack));
  }
  return bytes_.data() + size_;
}

void PackedWriter::u8(std::uint8_t value) {
  *room(1) = static_cast<std::byte>(value);
  size_ += 1;
}

void PackedWriter::u16(std::uint16_t value) {
  storeU16Le(room(2), value);
  size_ += 2;
}

void PackedWriter::u32(std::uint32_t value) {
  storeU32Le(room(4), value);
  size_ += 4;
}

void PackedWriter::count(std::uint64_t value) {
  std::byte* at = room(kPackedCountMaxBytes);
  std::size_t n = 0;
  // 300 goes out as 0xAC 0x02: its low seven bits, 0x2C, with the continuation bit, then 2.
  while (value >= 0x80) {
    at[n++] = static_cast<std::byte>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  at[n++] = static_cast<std::byte>(value);
  size_ += n;
}

void PackedWriter::integer(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  count((bits << 1) ^ (value < 0 ? 0xFFFFFFFFu : 0u));
}

void PackedWriter::text(std::string_view value) {
  requireKvbinStringFits(value.size());
  count(value.size());
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (value.empty()) return;
  std::memcpy(room(value.size()), value.data(), value.size());
  size_ += value.size();
}

void PackedWriter::real(double value, double reference) {
  residual(xorResidual(value, reference));
}

void PackedWriter::predicted(double value, double prediction) {
  residual(predictionResidual(value, prediction));
}

void PackedWriter::steps(std::int64_t value, std::int64_t reference) {
  residual(stepsResidual(value, reference));
}

void PackedWriter::residual(std::uint64_t value) {
  const RealCode code = codeOf(value);
  // The first real of a pair opens the control byte, the second fills its high half: 1.0 twice
  // against 0.0 gives 0xAA, F0 3F, F0 3F. Other values may be written between the two, since
  // control_ keeps the byte's place as an index, which also survives a growing buffer.
  if (control_ == kNoControl) {
    room(1 + code.bytes);
    control_ = size_;
    bytes_[size_++] = static_cast<std::byte>(code.code);
  } else {
    room(code.bytes);
    bytes_[control_] |= static_cast<std::byte>(code.code << 4);
    control_ = kNoControl;
  }
  // Eight bytes are stored whatever the code, within the slack that room() kept; size_ moves by
  // the payload alone, so the next write covers the excess.
  storeU64Le(bytes_.data() + size_, code.payload);
  size_ += code.bytes;
}

void PackedReader::require(std::uint64_t n) const {
  if (n > left()) failOverrun();
}

std::uint8_t PackedReader::u8() {
  require(1);
  return std::to_integer<std::uint8_t>(*at_++);
}

std::uint16_t PackedReader::u16() {
  require(2);
  const std::uint16_t value = loadU16Le(at_);
  at_ += 2;
  return value;
}

std::uint32_t PackedReader::u32() {
  require(4);
  const std::uint32_t value = loadU32Le(at_);
  at_ += 4;
  return value;
}

std::uint64_t PackedReader::count() {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kPackedCountMaxBytes; ++i) {
    require(1);
    const auto byte = std::to_integer<std::uint64_t>(*at_++);
    // The tenth group holds the 64th bit alone.
    if (i == kPackedCountMaxBytes - 1 && byte > 1) break;
    value |= (byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  throw std::runtime_error("invalid KVBIN06 packed count");
}

std::uint32_t PackedReader::count32(std::uint32_t limit, const char* message) {
  const std::uint64_t value = count();
  if (value > limit) throw std::runtime_error(message);
  return static_cast<std::uint32_t>(value);
}

std::int32_t PackedReader::integer() {
  const std::uint64_t value = count();
  if (value > 0xFFFFFFFFull) throw std::runtime_error("invalid KVBIN06 packed count");
  const auto bits = static_cast<std::uint32_t>(value);
  return static_cast<std::int32_t>((bits >> 1) ^ (0u - (bits & 1u)));
}

std::string PackedReader::text() {
  const std::uint64_t length = count();
  // Both checks come before the string is built, so a false length allocates nothing.
  if (length > kKvbinMaxStringBytes) throw std::runtime_error("invalid KVBIN06 string length");
  require(length);
  std::string value(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(length));
  at_ += length;
  return value;
}

std::uint64_t PackedReader::loadBytes(std::size_t n) {
  require(n);
  std::uint64_t value = 0;
  // The whole-word load touches eight bytes, so near the record's end the bytes are gathered one
  // by one instead. Callers pass n from 1 to 8; at 8 the mask is skipped, as a shift by 64 is
  // undefined.
  if (left() >= 8) {
    value = loadU64Le(at_);
    if (n < 8) value &= (std::uint64_t{1} << (8 * n)) - 1;
  } else {
    for (std::size_t i = 0; i < n; ++i)
      value |= std::to_integer<std::uint64_t>(at_[i]) << (8 * i);
  }
  at_ += n;
  return value;
}

double PackedReader::real(double reference) {
  return std::bit_cast<double>(residual() ^ std::bit_cast<std::uint64_t>(reference));
}

double PackedReader::predicted(double prediction) {
  const std::uint64_t step = unzigzag(residual());
  // The step is added in value order, then the self-inverse map returns the bits; the prediction
  // must match the writer's to the last bit.
  return std::bit_cast<double>(
      inValueOrder(inValueOrder(std::bit_cast<std::uint64_t>(prediction)) + step));
}

std::int64_t PackedReader::steps(std::int64_t reference) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(reference) + unzigzag(residual()));
}

// Takes the codes in the order they were paired in writing, so reals must be read in the same
// sequence, with endReals() at the same places.
std::uint64_t PackedReader::residual() {
  std::uint8_t code = 0;
  if (pending_) {
    code = pendingCode_;
    pending_ = false;
  } else {
    const std::uint8_t control = u8();
    code = control & 0x0F;
    pendingCode_ = static_cast<std::uint8_t>(control >> 4);
    pending_ = true;
  }
  std::uint64_t residual = 0;
  if (code > kPackedRealHighCodes) {
    const std::size_t n = code - kPackedRealHighCodes;
    residual = loadBytes(n) << (64 - 8 * n);
  } else if (code > 0) {
    residual = loadBytes(code);
  }
  return residual;
}

void PackedReader::endReals() {
  // After one real, a control byte of 0x0A passes; 0xAA throws, because it announces a second real
  // that was not read.
  if (pending_ && pendingCode_ != 0) throw std::runtime_error("invalid KVBIN06 packed real");
  pending_ = false;
}

}  // namespace kv
