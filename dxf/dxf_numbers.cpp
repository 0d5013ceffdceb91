// Locale-free number reading of DXF values.
#include "dxf/dxf_numbers.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace kv {
namespace {

// DXF numbers are short; longer texts are copied to the heap only to be terminated.
constexpr std::size_t kStackNumberBytes = 128;

bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Steps over the leading white space and an optional sign, as the C readers do; true for "-".
bool skipSpaceAndSign(std::string_view text, std::size_t& i) {
  while (i < text.size() && isCSpace(text[i]))
    ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return text[i++] == '-';
  return false;
}

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

struct StrtodResult {
  bool converted = false;
  bool rangeError = false;
  double value = 0.0;
};

// Exact powers of ten: every one up to 10^22 is a double.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The plain decimals that DXF files are made of ("-1234.567", "1e-05"), read without the C
// library: when the digits form an integer of at most 2^53 and the power of ten lies within
// 10^22 either way, both are exact doubles, and one multiplication or division rounds the
// decimal's value once, to the nearest double, as strtod does. False for anything else (more
// digits, larger exponents, hexadecimal, "inf", characters after the number), which the C
// library reads instead.
bool readPlainDecimal(std::string_view text, double& value) {
  std::size_t i = 0;
  const bool negative = skipSpaceAndSign(text, i);
  std::uint64_t mantissa = 0;
  int power = 0;
  bool anyDigit = false;
  const auto addDigit = [&mantissa](char c) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (mantissa > (kMaxExactMantissa - digit) / 10) return false;
    mantissa = mantissa * 10 + digit;
    return true;
  };
  for (; i < text.size() && isDigit(text[i]); ++i, anyDigit = true) {
    if (!addDigit(text[i])) return false;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i, anyDigit = true, --power) {
      if (!addDigit(text[i]) || power == -kMaxExactPower) return false;
    }
  }
  if (!anyDigit) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    if (i == text.size()) return false;
    int exponent = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 2 * kMaxExactPower) return false;
    }
    power += negativeExponent ? -exponent : exponent;
  }
  if (i != text.size() || power > kMaxExactPower || power < -kMaxExactPower) return false;
  const auto exact = static_cast<double>(mantissa);
  const double magnitude =
      power >= 0 ? exact * kExactPowersOfTen[power] : exact / kExactPowersOfTen[-power];
  value = negative ? -magnitude : magnitude;
  return true;
}

// The C library reads "0x10" as 16; a DXF number is decimal, so a hexadecimal one is no number.
bool startsHexadecimal(std::string_view text) {
  std::size_t i = 0;
  skipSpaceAndSign(text, i);
  return text.size() - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
}

StrtodResult strtodC(std::string_view text) {
  if (startsHexadecimal(text)) return {};
  StrtodResult fast;
  if (readPlainDecimal(text, fast.value)) {
    fast.converted = true;
    return fast;
  }
  char stack[kStackNumberBytes];
  std::string heap;
  const char* terminated = nullptr;
  if (text.size() < kStackNumberBytes) {
    text.copy(stack, text.size());
    stack[text.size()] = '\0';
    terminated = stack;
  } else {
    heap.assign(text);
    terminated = heap.c_str();
  }
  StrtodResult result;
  char* end = nullptr;
  errno = 0;
  result.value = strtod_l(terminated, &end, cLocale());
  result.converted = end != terminated;
  result.rangeError = errno == ERANGE;
  return result;
}

}  // namespace

std::string_view trimDxfLine(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0) {
    const char c = line[end - 1];
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') break;
    --end;
  }
  std::size_t begin = 0;
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
    ++begin;
  return line.substr(begin, end - begin);
}

std::int32_t parseIntOr(std::string_view text, std::int32_t fallback) {
  std::size_t i = 0;
  const bool negative = skipSpaceAndSign(text, i);
  const std::size_t digitsStart = i;
  std::int64_t magnitude = 0;
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;  // |INT32_MIN|
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kLimit) return fallback;
    ++i;
  }
  if (i == digitsStart) return fallback;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return fallback;
  return static_cast<std::int32_t>(value);
}

double parseDoubleOr(std::string_view text, double fallback) {
  const StrtodResult result = strtodC(text);
  if (!result.converted || result.rangeError) return fallback;
  return result.value;
}

std::optional<std::uint32_t> parseU32(std::string_view text) {
  std::size_t i = 0;
  const bool negative = skipSpaceAndSign(text, i);
  const std::size_t digitsStart = i;
  std::uint64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++i;
  }
  if (i == digitsStart) return std::nullopt;
  // A negated non-zero number wraps to 2^64 - value, far above 2^32.
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

double parseDxfCoordinate(std::string_view text, std::int32_t code) {
  return parseFiniteDxfNumberOr(text, code, 0.0);
}

double parseFiniteDxfNumberOr(std::string_view text, std::int32_t code, double fallback) {
  const StrtodResult result = strtodC(text);
  if (!result.converted) return fallback;
  if (!std::isfinite(result.value) || (result.rangeError && std::fabs(result.value) > 1.0))
    throw std::runtime_error("non-finite number in DXF group " + std::to_string(code));
  // An underflow is as good as zero.
  if (result.rangeError) return 0.0;
  return result.value;
}

double parseScaledDxfCoordinate(std::string_view text, std::int32_t code, double scale) {
  const double value = parseDxfCoordinate(text, code) * scale;
  if (!std::isfinite(value))
    throw std::runtime_error("non-finite number in DXF group " + std::to_string(code));
  return value;
}

}  // namespace kv
