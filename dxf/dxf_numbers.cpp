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

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

struct StrtodResult {
  bool converted = false;
  bool rangeError = false;
  double value = 0.0;
};

StrtodResult strtodC(std::string_view text) {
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
  while (i < text.size() && isCSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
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
  while (i < text.size() && isCSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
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
    throw std::runtime_error("non-finite DXF coordinate in group " + std::to_string(code));
  // An underflow is as good as zero.
  if (result.rangeError) return 0.0;
  return result.value;
}

double parseScaledDxfCoordinate(std::string_view text, std::int32_t code, double scale) {
  const double value = parseDxfCoordinate(text, code) * scale;
  if (!std::isfinite(value))
    throw std::runtime_error("non-finite DXF coordinate in group " + std::to_string(code));
  return value;
}

}  // namespace kv
