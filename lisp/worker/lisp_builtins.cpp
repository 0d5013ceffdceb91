// The built-in functions the worker computes itself: arithmetic, lists, comparisons, points,
// TRANS and selection sets; host built-ins are passed on to the host-call path.
#include "lisp/worker/lisp_evaluator.h"

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "lisp/lisp_context.h"
#include "lisp/lisp_reader.h"

namespace kv {

namespace {

// Divisors this close to zero would give an infinity or a meaningless quotient.
constexpr double kDivisionLimit = 1e-300;

// Lists nest no deeper than the reader accepts, so every result the worker prints reads back,
// and copying, printing and freeing a value never recurse deeper than that.
constexpr std::size_t kMaxListLevels = kLispMaxReadDepth;

using Args = std::vector<LispValue>;
using Builtin = LispEvalResult (*)(const std::string& name, Args& args,
                                   const LispEvaluator& evaluator);

// True for an empty list, which is why (+) gives 0 and (*) gives 1; functions that need a first
// operand test for emptiness themselves.
bool allNumbers(const Args& args) {
  for (const LispValue& arg : args)
    if (arg.kind() != LispKind::Number) return false;
  return true;
}

// Callers check the kind first; the fallback of 0 would otherwise turn a wrong type into a number
// without any error.
double num(const LispValue& value) {
  return value.numberOr(0.0);
}

// Levels of lists in value (0 for an atom); stops counting once above kMaxListLevels.
std::size_t listLevels(const LispValue& value) {
  const std::vector<LispValue>* items = value.listOrNull();
  if (!items) return 0;
  std::size_t deepest = 0;
  for (const LispValue& item : *items) {
    if (item.kind() != LispKind::List) continue;
    const std::size_t levels = listLevels(item);
    if (levels > deepest) deepest = levels;
    // The exact depth no longer matters once the limit is reached, so the remaining items are not
    // walked.
    if (deepest >= kMaxListLevels) break;
  }
  // Adds this list's own level: (1 (2 3)) counts 2, one for the inner list and one for the outer.
  return deepest + 1;
}

// The levels of a new list holding items.
bool fitsAsItems(const Args& items) {
  // The new list adds one level of its own, so an item may have at most kMaxListLevels - 1.
  for (const LispValue& item : items)
    if (listLevels(item) >= kMaxListLevels) return false;
  return true;
}

LispEvalResult tooDeep() {
  return lispFailure("LISP value nesting limit exceeded");
}

// False is the default LispValue, nil, which IF, WHILE and AND test with isNil.
LispValue truth(bool condition) {
  return condition ? lispTrue() : LispValue();
}

LispEvalResult add(const std::string&, Args& args, const LispEvaluator&) {
  if (!allNumbers(args)) return lispFailure("+ expects numbers");
  double sum = 0.0;
  for (const LispValue& arg : args)
    sum += num(arg);
  return lispOk(LispValue::makeReal(sum));
}

LispEvalResult subtract(const std::string&, Args& args, const LispEvaluator&) {
  if (args.empty() || !allNumbers(args)) return lispFailure("- expects numbers");
  // One argument is negated, so (- 5) gives -5, while (- 10 3 2) subtracts from the left and gives
  // 5.
  if (args.size() == 1) return lispOk(LispValue::makeReal(-num(args[0])));
  double result = num(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i)
    result -= num(args[i]);
  return lispOk(LispValue::makeReal(result));
}

LispEvalResult multiply(const std::string&, Args& args, const LispEvaluator&) {
  if (!allNumbers(args)) return lispFailure("* expects numbers");
  double product = 1.0;
  for (const LispValue& arg : args)
    product *= num(arg);
  return lispOk(LispValue::makeReal(product));
}

// Divides from the left in floating point: (/ 20 2 5) gives 2 and (/ 7 2) gives 3.5. A single
// argument is returned as it is.
LispEvalResult divide(const std::string&, Args& args, const LispEvaluator&) {
  if (args.empty() || !allNumbers(args)) return lispFailure("/ expects numbers");
  double result = num(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Tested before each division, so a near-zero divisor ends the call with an error instead of
    // carrying a huge quotient into the next step.
    if (std::fabs(num(args[i])) <= kDivisionLimit) return lispFailure("division by zero");
    result /= num(args[i]);
  }
  return lispOk(LispValue::makeReal(result));
}

LispEvalResult increment(const std::string& name, Args& args, const LispEvaluator&) {
  if (args.size() != 1 || args[0].kind() != LispKind::Number)
    return lispFailure(name + " expects one number");
  // The table sends just "1+" and "1-" here, so whatever is not "1+" steps down.
  const double step = name == "1+" ? 1.0 : -1.0;
  return lispOk(LispValue::makeReal(num(args[0]) + step));
}

LispEvalResult list(const std::string&, Args& args, const LispEvaluator&) {
  // The depth is checked before the arguments are moved into the new list, which keeps values from
  // growing past what the recursive functions can walk.
  if (!fitsAsItems(args)) return tooDeep();
  return lispOk(LispValue::makeList(std::move(args)));
}

// A wrong argument count, an atom and an empty list all give nil rather than an error; cdr follows
// the same rule.
LispEvalResult car(const std::string&, Args& args, const LispEvaluator&) {
  if (args.size() != 1) return lispOk(LispValue());
  std::vector<LispValue>* items = args[0].listOrNull();
  if (!items || items->empty()) return lispOk(LispValue());
  // The arguments are values owned by this call, so the first item can be moved out without a
  // copy.
  return lispOk(std::move(items->front()));
}

LispEvalResult cdr(const std::string&, Args& args, const LispEvaluator&) {
  if (args.size() != 1) return lispOk(LispValue());
  std::vector<LispValue>* items = args[0].listOrNull();
  if (!items || items->empty()) return lispOk(LispValue());
  // Erasing changes the evaluated argument, not the variable the list was read from.
  items->erase(items->begin());
  return lispOk(std::move(args[0]));
}

// There are no dotted pairs: (cons 1 '(2 3)) gives (1 2 3), (cons 1 nil) gives (1), and (cons 1 2)
// gives the plain list (1 2).
LispEvalResult cons(const std::string&, Args& args, const LispEvaluator&) {
  if (args.size() != 2) return lispFailure("cons expects two arguments");
  // Just the head needs the check, since it moves one level down. The tail's items stay at the
  // level they already had inside their own list.
  if (listLevels(args[0]) >= kMaxListLevels) return tooDeep();
  std::vector<LispValue> items;
  items.push_back(std::move(args[0]));
  if (std::vector<LispValue>* tail = args[1].listOrNull()) {
    items.reserve(1 + tail->size());
    for (LispValue& item : *tail)
      items.push_back(std::move(item));
  } else if (!args[1].isNil()) {
    items.push_back(std::move(args[1]));
  }
  return lispOk(LispValue::makeList(std::move(items)));
}

LispEvalResult length(const std::string&, Args& args, const LispEvaluator&) {
  if (args.size() != 1 || !args[0].listOrNull()) return lispFailure("length expects list");
  return lispOk(LispValue::makeReal(static_cast<double>(args[0].listOrNull()->size())));
}

// Serves both EQ and EQUAL, which therefore give the same answer here.
LispEvalResult equal(const std::string& name, Args& args, const LispEvaluator&) {
  if (args.size() != 2) return lispFailure(name + " expects two arguments");
  return lispOk(truth(lispEqual(args[0], args[1])));
}

// One function for the six comparison names. The doubles are compared exactly, with no tolerance,
// and the last return serves ">=", the one table name not tested before it.
LispEvalResult compare(const std::string& name, Args& args, const LispEvaluator&) {
  if (args.size() != 2 || !allNumbers(args)) return lispFailure(name + " expects two numbers");
  const double a = num(args[0]);
  const double b = num(args[1]);
  if (name == "=") return lispOk(truth(a == b));
  if (name == "/=") return lispOk(truth(a != b));
  if (name == "<") return lispOk(truth(a < b));
  if (name == ">") return lispOk(truth(a > b));
  if (name == "<=") return lispOk(truth(a <= b));
  return lispOk(truth(a >= b));
}

// Works in the plane and ignores z: from (0 0 9) to (3 4 0) the distance is 5. ANGLE is in
// radians, from -pi to pi, and is 0 for two equal points.
LispEvalResult twoPoints(const std::string& name, Args& args, const LispEvaluator&) {
  if (args.size() != 2) return lispFailure(name + " argument count");
  const std::optional<LispPoint> from = LispValue::asPoint(args[0]);
  const std::optional<LispPoint> to = LispValue::asPoint(args[1]);
  if (!from || !to) return lispFailure(name + " expects point list");
  const double dx = to->x - from->x;
  const double dy = to->y - from->y;
  if (name == "DISTANCE") return lispOk(LispValue::makeReal(std::hypot(dx, dy)));
  return lispOk(LispValue::makeReal(std::atan2(dy, dx)));
}

LispEvalResult polar(const std::string& name, Args& args, const LispEvaluator&) {
  if (args.size() != 3) return lispFailure(name + " argument count");
  const std::optional<LispPoint> base = LispValue::asPoint(args[0]);
  if (!base) return lispFailure(name + " expects point list");
  if (args[1].kind() != LispKind::Number || args[2].kind() != LispKind::Number)
    return lispFailure("polar expects point, angle, distance");
  const double angle = num(args[1]);
  const double distance = num(args[2]);
  // The angle is in radians and z is carried over from the base: base (1 2 7), angle 0 and
  // distance 5 give (6 2 7).
  return lispOk(makeLispPoint(base->x + distance * std::cos(angle),
                              base->y + distance * std::sin(angle), base->z));
}

LispEvalResult trans(const std::string&, Args& args, const LispEvaluator& evaluator) {
  // The frames come from the context set on the evaluator, so without an earlier setContext the
  // call fails before its arguments are looked at.
  if (args.size() < 3 || args.size() > 4 || !evaluator.context())
    return lispFailure("trans requires point, source, target and registered context");
  const std::optional<LispPoint> point = LispValue::asPoint(args[0]);
  const std::optional<std::uint8_t> source = lispFrameCode(args[1]);
  const std::optional<std::uint8_t> target = lispFrameCode(args[2]);
  if (!point || !source || !target) return lispFailure("trans coordinate arguments invalid");
  // The source code travels with the point and the target is passed beside it; an empty result
  // means the conversion could not be done.
  const std::optional<LispFramedPoint> moved =
      lispTransformPoint({point->x, point->y, point->z, *source}, *target, *evaluator.context());
  if (!moved) return lispFailure("trans transform is singular");
  return lispOk(makeLispPoint(moved->x, moved->y, moved->z));
}

// Writes nothing; its effect is the value of the last argument, or nil without arguments. PRIN1
// shares it.
LispEvalResult princ(const std::string&, Args& args, const LispEvaluator&) {
  if (args.empty()) return lispOk(LispValue());
  return lispOk(std::move(args.back()));
}

LispEvalResult sslength(const std::string&, Args& args, const LispEvaluator&) {
  if (args.size() != 1) return lispFailure("sslength expects one selection set");
  if (!isSelectionSetToken(args[0])) return lispFailure("sslength expects a selection set");
  // Item 0 of a selection set list is not a member, so it is left out of the count.
  return lispOk(LispValue::makeReal(static_cast<double>(args[0].listOrNull()->size() - 1)));
}

LispEvalResult ssname(const std::string&, Args& args, const LispEvaluator&) {
  if (args.size() != 2 || args[1].kind() != LispKind::Number)
    return lispFailure("ssname expects selection set and index");
  if (!isSelectionSetToken(args[0])) return lispFailure("ssname expects a selection set");
  // Dereferencing is allowed because isSelectionSetToken has just accepted the value as a list.
  std::vector<LispValue>& items = *args[0].listOrNull();
  const double index = num(args[1]);
  // Negative, fractional and non-finite indices give nil, like an index past the end, so a loop
  // over a set can stop on nil.
  if (!std::isfinite(index) || index < 0.0 || std::trunc(index) != index)
    return lispOk(LispValue());
  // Compared as doubles first so that a huge index cannot overflow the conversion.
  if (index + 1.0 >= static_cast<double>(items.size())) return lispOk(LispValue());
  // Skips item 0. A set of three members has four items: index 2 passes the test above with 3 < 4
  // and reads item 3, while index 3 gives nil.
  return lispOk(std::move(items[static_cast<std::size_t>(index) + 1]));
}

// Built once, on the first call. The keys are views of string literals, which live as long as the
// program; names are matched exactly, in upper case.
const std::unordered_map<std::string_view, Builtin>& builtinTable() {
  static const std::unordered_map<std::string_view, Builtin> table = {
      {"+", add},           {"-", subtract},        {"*", multiply},    {"/", divide},
      {"1+", increment},    {"1-", increment},      {"LIST", list},     {"CAR", car},
      {"CDR", cdr},         {"CONS", cons},         {"LENGTH", length}, {"EQ", equal},
      {"EQUAL", equal},     {"=", compare},         {"/=", compare},    {"<", compare},
      {">", compare},       {"<=", compare},        {">=", compare},    {"DISTANCE", twoPoints},
      {"ANGLE", twoPoints}, {"POLAR", polar},       {"TRANS", trans},   {"PRINC", princ},
      {"PRIN1", princ},     {"SSLENGTH", sslength}, {"SSNAME", ssname},
  };
  return table;
}

bool isHostBuiltin(const std::string& name) {
  static const std::unordered_set<std::string_view> hostNames = {
      "GETPOINT", "GETCORNER", "GETDIST", "SSGET",     "ENTGET", "ENTMOD",
      "ENTMAKE",  "ENTMAKEX",  "COMMAND", "COMMAND-S", "OSNAP"};
  return hostNames.count(name) != 0;
}

}  // namespace

// Evaluates the arguments from left to right in the caller's environment and hands the values to
// the table function. The form must be a non-empty list headed by a symbol, as evalForm has
// checked; otherwise size() - 1 would wrap.
LispEvalResult LispEvaluator::callBuiltin(const std::string& name, const LispValue& form,
                                          LispLocalEnv& env, std::uint32_t depth) {
  // Tested before any argument is evaluated, because hostCall takes the form itself and not a list
  // of values.
  if (isHostBuiltin(name)) return hostCall(name, form, env, depth);
  const std::vector<LispValue>& items = *form.listOrNull();
  Args args;
  args.reserve(items.size() - 1);
  for (std::size_t i = 1; i < items.size(); ++i) {
    LispEvalResult argument = eval(items[i], env, depth);
    // The first failing argument ends the call with its own status, so a step limit is not turned
    // into an ordinary error.
    if (argument.evalStatus != kLispEvalOk) return argument;
    args.push_back(std::move(argument.value));
  }
  const auto& table = builtinTable();
  const auto found = table.find(name);
  // An unknown name is noticed after its arguments have run, so a SETQ among them has already
  // taken effect and an error in one of them is reported instead.
  if (found == table.end()) return lispFailure("unsupported LISP function: " + name);
  return found->second(name, args, *this);
}

}  // namespace kv
