// The LISP data both the desktop program and the worker hold, and the helpers on it.
#include "lisp/lisp_value.h"

#include <cmath>
#include <utility>

namespace kv {

// Holds a value as a variant payload plus a separate kind tag, which is needed because strings and
// symbols share the std::string alternative. The factories set both together and the accessors
// test the tag before std::get, which would throw if the two disagreed. Moves reset the source's
// payload and tag together to keep them paired. The free functions compare and classify values
// through these accessors.
LispValue::LispValue(LispValue&& other) noexcept
    : payload_(std::move(other.payload_)), kind_(other.kind_) {
  other.payload_ = std::monostate{};
  other.kind_ = LispKind::Nil;
}

LispValue& LispValue::operator=(LispValue&& other) noexcept {
  // Without this test a self-move would end by resetting the value to nil.
  if (this == &other) return *this;
  payload_ = std::move(other.payload_);
  kind_ = other.kind_;
  other.payload_ = std::monostate{};
  other.kind_ = LispKind::Nil;
  return *this;
}

LispValue LispValue::makeReal(double value) {
  LispValue v;
  v.payload_ = value;
  v.kind_ = LispKind::Number;
  return v;
}

LispValue LispValue::makeString(std::string text) {
  LispValue v;
  v.payload_ = std::move(text);
  v.kind_ = LispKind::String;
  return v;
}

LispValue LispValue::makeSymbol(std::string name) {
  LispValue v;
  v.payload_ = std::move(name);
  v.kind_ = LispKind::Symbol;
  return v;
}

LispValue LispValue::makeList(std::vector<LispValue> items) {
  LispValue v;
  v.payload_ = std::move(items);
  v.kind_ = LispKind::List;
  return v;
}

double LispValue::numberOr(double fallback) const {
  if (kind_ != LispKind::Number) return fallback;
  return std::get<double>(payload_);
}

// The pointer leads into this value, so it must not be used after the value is assigned, moved
// from or destroyed.
const std::string* LispValue::textOrNull() const {
  if (kind_ != LispKind::String && kind_ != LispKind::Symbol) return nullptr;
  return &std::get<std::string>(payload_);
}

const std::vector<LispValue>* LispValue::listOrNull() const {
  if (kind_ != LispKind::List) return nullptr;
  return &std::get<std::vector<LispValue>>(payload_);
}

// Lets a caller change the items or move them out in place; the kind stays List even when they
// have been taken.
std::vector<LispValue>* LispValue::listOrNull() {
  if (kind_ != LispKind::List) return nullptr;
  return &std::get<std::vector<LispValue>>(payload_);
}

std::optional<LispPoint> LispValue::asPoint(const LispValue& value) {
  const std::vector<LispValue>* items = value.listOrNull();
  if (!items || items->size() < 2) return std::nullopt;
  const LispValue& first = (*items)[0];
  const LispValue& second = (*items)[1];
  if (first.kind() != LispKind::Number || second.kind() != LispKind::Number) return std::nullopt;
  LispPoint point{first.numberOr(0.0), second.numberOr(0.0), 0.0};
  // A third item of another kind leaves z at 0 instead of rejecting the point, and items after the
  // third are ignored.
  if (items->size() >= 3 && (*items)[2].kind() == LispKind::Number)
    point.z = (*items)[2].numberOr(0.0);
  return point;
}

bool lispEqual(const LispValue& a, const LispValue& b) {
  // The string "A" and the symbol A differ here. Equal kinds also make the dereferences of b below
  // valid once a's kind is known.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case LispKind::Nil:
      return true;
    case LispKind::Number:
      // Exact, with no tolerance: 0.0 equals -0.0, and NaN does not equal even itself.
      return a.numberOr(0.0) == b.numberOr(0.0);
    case LispKind::String:
    case LispKind::Symbol:
      return *a.textOrNull() == *b.textOrNull();
    case LispKind::List: {
      const std::vector<LispValue>& left = *a.listOrNull();
      const std::vector<LispValue>& right = *b.listOrNull();
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i)
        if (!lispEqual(left[i], right[i])) return false;
      return true;
    }
  }
  return false;
}

LispValue makeLispPoint(double x, double y, double z) {
  std::vector<LispValue> items;
  items.reserve(3);
  items.push_back(LispValue::makeReal(x));
  items.push_back(LispValue::makeReal(y));
  items.push_back(LispValue::makeReal(z));
  return LispValue::makeList(std::move(items));
}

std::optional<std::uint8_t> lispFrameCode(const LispValue& value) {
  if (value.kind() != LispKind::Number) return std::nullopt;
  // 4.9 becomes 4 and -0.5 becomes -0.0, and both pass the test below; 5.0 and -1.0 do not.
  const double truncated = std::trunc(value.numberOr(0.0));
  // Written as a range test so that NaN falls through.
  if (!(truncated >= 0.0 && truncated <= 4.0)) return std::nullopt;
  return static_cast<std::uint8_t>(truncated);
}

bool isSelectionSetToken(const LispValue& value) {
  const std::vector<LispValue>* items = value.listOrNull();
  if (!items || items->empty()) return false;
  const LispValue& head = items->front();
  // The head is already upper-case, so it still matches after a trip through the printer and the
  // reader.
  return head.kind() == LispKind::Symbol && *head.textOrNull() == kLispSelectionSetHead;
}

}  // namespace kv
