// The LISP data both the desktop program and the worker hold: nil, numbers, strings, symbols
// and lists, with the small helpers the evaluator and the host share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kv {

enum class LispKind : std::uint8_t { Nil = 0, Number = 1, String = 2, Symbol = 3, List = 4 };

struct LispPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

class LispValue {
 public:
  LispValue() = default;
  LispValue(const LispValue&) = default;
  LispValue& operator=(const LispValue&) = default;
  // A moved-from value is nil, not an empty string or list of the old kind.
  LispValue(LispValue&& other) noexcept;
  LispValue& operator=(LispValue&& other) noexcept;

  static LispValue makeReal(double value);
  static LispValue makeString(std::string text);
  static LispValue makeSymbol(std::string name);
  static LispValue makeList(std::vector<LispValue> items);

  LispKind kind() const { return kind_; }
  bool isNil() const { return kind_ == LispKind::Nil; }

  double numberOr(double fallback) const;
  const std::string* textOrNull() const;
  const std::vector<LispValue>* listOrNull() const;
  std::vector<LispValue>* listOrNull();

  // (x, y[, z]) when the first two items of a list are numbers; z is 0 unless the third is one.
  static std::optional<LispPoint> asPoint(const LispValue& value);

 private:
  std::variant<std::monostate, double, std::string, std::vector<LispValue>> payload_;
  LispKind kind_ = LispKind::Nil;
};

// Structural equality: same kind, numbers equal as doubles, same bytes, equal items in order.
bool lispEqual(const LispValue& a, const LispValue& b);

LispValue makeLispPoint(double x, double y, double z);

// A number whose value truncated toward zero is 0 to 4.
std::optional<std::uint8_t> lispFrameCode(const LispValue& value);

// The head symbol of a selection set as the desktop program builds it for SSGET.
inline constexpr const char* kLispSelectionSetHead = "$KVSEL";

bool isSelectionSetToken(const LispValue& value);

}  // namespace kv
