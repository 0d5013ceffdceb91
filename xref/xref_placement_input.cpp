// Reading and checking the placement of an attach.
#include "xref/xref_placement_input.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <system_error>
#include <vector>

namespace kv {
namespace {

// Rotations this large have lost every fractional degree to rounding.
constexpr double kMaxRotationDegrees = 1e12;

// A comma separates just as a blank does, and splitTokens() skips runs of either, so "10, 20 2"
// gives the three tokens "10", "20" and "2".
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ',';
}

// The tokens are views into text, not copies, so they stay valid only as long as the caller's
// characters do.
std::vector<std::string_view> splitTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i]))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i]))
      ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// The whole token as a finite decimal number; a leading '+' is read as the C library reads it.
std::optional<double> readNumber(std::string_view token) {
  // std::from_chars does not accept a leading '+', so it is dropped first. A lone "+", "+-5" and
  // "++5" keep theirs and are refused below.
  if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+')
    token.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The end test refuses trailing characters, as in "12abc". from_chars also reads "inf" and
  // "nan", which is why finiteness is tested separately.
  if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

void setError(std::string* error, const char* message) {
  if (error != nullptr) *error = message;
}

}  // namespace

bool XrefPlacementInput::isValid() const {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(scale) && scale > 0.0 &&
         std::isfinite(rotation) && std::fabs(rotation) < kMaxRotationDegrees;
}

AffineFunction2D XrefPlacementInput::transform() const {
  // std::remainder keeps the sign of the nearer turn: 450 becomes 90 and 270 becomes -90. The
  // reduction comes before the conversion to radians, so whole turns add no rounding error from
  // pi.
  const double radians = std::remainder(rotation, 360.0) * std::numbers::pi / 180.0;
  const double c = std::cos(radians) * scale;
  const double s = std::sin(radians) * scale;
  return {x, y, c, s, -s, c};
}

bool parseXrefPlacement(std::string_view text, Vec2 defaultPoint, XrefPlacementInput& out,
                        std::string* error) {
  // Values are gathered in a local copy that reaches out only after all checks pass, which keeps
  // out unchanged on failure.
  XrefPlacementInput input;
  input.x = defaultPoint.x;
  input.y = defaultPoint.y;
  const std::vector<std::string_view> tokens = splitTokens(text);
  if (text.empty()) {
    if (!input.isValid()) return false;
    out = input;
    return true;
  }
  if (tokens.size() < 2 || tokens.size() > 4) {
    setError(error, "Enter X,Y [scale] [rotation-degrees]");
    return false;
  }
  // The position of a token picks its field: "10,20 2" sets x, y and scale to 10, 20 and 2 and
  // leaves rotation at 0.
  double* fields[4] = {&input.x, &input.y, &input.scale, &input.rotation};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::optional<double> value = readNumber(tokens[i]);
    if (!value) {
      setError(error, "Invalid numeric XREF placement input");
      return false;
    }
    *fields[i] = *value;
  }
  if (!input.isValid()) {
    setError(error, "XREF coordinates/angle must be finite and scale positive");
    return false;
  }
  out = input;
  return true;
}

}  // namespace kv
