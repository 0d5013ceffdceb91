#include "core/text/parse_double.h"

#include <locale.h>

#include <cerrno>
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

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);  // strtod needs a terminated string; an inner NUL is trailing
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(copy.c_str(), &end, classicNumberLocale());
  if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
  if (errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace kv
