#include "core/text/parse_double.h"

#include <locale.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kv {
namespace {

// GTK sets the process locale, so the "C" rules are asked for explicitly. Created once and
// never freed: every thread reads it.
locale_t classicNumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

std::optional<double> parseDoubleText(std::string_view text, bool keepUnderflow) {
  if (text.empty()) return std::nullopt;
  // Plain decimal text, the bulk of every file, reads without a copy; both readers round
  // correctly, so the value is the same. Signs, blanks, hexadecimal forms, values near the
  // range limits (strtod calls subnormal ones a range error) and the rest go to strtod, which
  // decides.
  double fast = 0.0;
  const auto [fastEnd, fastError] = std::from_chars(text.data(), text.data() + text.size(), fast);
  if (fastError == std::errc() && fastEnd == text.data() + text.size() &&
      (std::isnormal(fast) || fast == 0.0))
    return fast;
  const std::string copy(text);  // strtod needs a terminated string; an inner NUL is trailing
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(copy.c_str(), &end, classicNumberLocale());
  if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  // An underflow also sets ERANGE; its result is the nearest representable value.
  if (errno == ERANGE && !(keepUnderflow && std::fabs(value) <= DBL_MIN)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
  return parseDoubleText(text, false);
}

std::optional<double> parseDoubleKeepingUnderflow(std::string_view text) {
  return parseDoubleText(text, true);
}

}  // namespace kv
