// The worker's LISP evaluator: program runs, the step and depth limits, symbol lookup, special
// forms and user functions.
#include "lisp/worker/lisp_evaluator.h"

#include <utility>

#include "lisp/lisp_reader.h"

namespace kv {

// Sets no status: it relies on a new LispEvalResult starting out as kLispEvalOk.
LispEvalResult lispOk(LispValue value) {
  LispEvalResult result;
  result.value = std::move(value);
  return result;
}

LispEvalResult lispFailure(std::string message) {
  LispEvalResult result;
  result.evalStatus = kLispEvalError;
  result.message = std::move(message);
  return result;
}

// Shares its status with the step limit, so the message is what tells the two apart.
LispEvalResult lispWorkLimitExceeded() {
  LispEvalResult result;
  result.evalStatus = kLispEvalStepLimit;
  result.message = "LISP evaluation work limit exceeded";
  return result;
}

namespace {

// An atom counts 1 and text 1 more per 64 bytes; a list head, which allocates, counts 8.
// Lists nest at most 512 deep, which bounds the recursion.
std::uint64_t copyCost(const LispValue& value) {
  if (const std::vector<LispValue>* items = value.listOrNull()) {
    // For example, (1 2 "abc") costs 8 + 1 + 1 + 1 = 11, and a text of 130 bytes costs 1 + 2 = 3.
    std::uint64_t cost = 8;
    for (const LispValue& item : *items)
      cost += copyCost(item);
    return cost;
  }
  if (const std::string* text = value.textOrNull()) return 1 + text->size() / 64;
  return 1;
}

}  // namespace

LispValue lispTrue() {
  return LispValue::makeSymbol("T");
}

// Keeps its own copy of the record, so a later change in the caller's record has no effect until
// this is called again. Null removes the context, after which TRANS fails.
void LispEvaluator::setContext(const LispWorkerContext* context) {
  if (context) {
    context_ = *context;
  } else {
    context_.reset();
  }
}

const LispValue* LispEvaluator::global(const std::string& name) const {
  const auto found = globals_.find(name);
  return found == globals_.end() ? nullptr : &found->second;
}

bool LispEvaluator::hasFunction(const std::string& name) const {
  return functions_.count(name) != 0;
}

// Call this before making the copy and give up with lispWorkLimitExceeded when it returns false.
// The steps alone would not bound the run, because one step can copy a very large list. The total
// adds up over the whole run.
bool LispEvaluator::chargeCopy(const LispValue& value) {
  work_ += copyCost(value);
  return work_ <= limits_.work;
}

// Copies just the names this evaluator's latest run assigned or defined, so other globals and
// functions in target keep their values. It must be called before the next runSession, which
// clears both name sets.
void LispEvaluator::commitChangesTo(LispEvaluator& target) const {
  for (const std::string& name : assignedGlobals_)
    target.globals_[name] = globals_.at(name);
  for (const std::string& name : definedFunctions_)
    target.functions_[name] = functions_.at(name);
}

// Reads the whole source, then evaluates its forms in order and returns the value of the last one.
// Counters, transcript position and change records start afresh, while globals and functions from
// earlier runs remain.
LispEvalResult LispEvaluator::runSession(std::string_view source, const LispEvalLimits& limits,
                                         const LispHostTranscript* transcript) {
  limits_ = limits;
  steps_ = 0;
  work_ = 0;
  transcript_ = transcript;
  transcriptPosition_ = 0;
  assignedGlobals_.clear();
  definedFunctions_.clear();

  // Nothing runs unless the whole text reads.
  std::vector<LispValue> forms;
  LispReader reader(source.data(), source.size());
  while (reader.skipToForm()) {
    std::optional<LispValue> form = reader.readForm(0);
    if (!form) {
      LispEvalResult failed;
      failed.evalStatus = kLispEvalParseError;
      failed.message = reader.error();
      return failed;
    }
    forms.push_back(std::move(*form));
  }

  // Starts empty, so a SETQ at top level finds no local of that name and writes a global.
  LispLocalEnv env;
  LispEvalResult last = lispOk(LispValue());
  for (const LispValue& form : forms) {
    last = eval(form, env, 0);
    // A failure ends the run with its value dropped and its steps reported. Globals assigned
    // before it stay changed in this evaluator; passing them on is the separate step
    // commitChangesTo.
    if (last.evalStatus != kLispEvalOk) {
      last.value = LispValue();
      last.steps = steps_;
      return last;
    }
  }
  // Leftover answers mean that the replay made fewer host calls than were recorded, so its result
  // is replaced by an error.
  if (transcript_ && transcriptPosition_ < transcript_->size()) {
    last = lispFailure("LISP host replay transcript has unused answers");
  }
  last.steps = steps_;
  return last;
}

// Locals hide globals of the same name. Returning a pointer lets eval charge for the copy before
// making it.
const LispValue* LispEvaluator::find(const std::string& name, const LispLocalEnv& env) const {
  if (const auto local = env.find(name); local != env.end()) return &local->second;
  if (const auto global = globals_.find(name); global != globals_.end()) return &global->second;
  return nullptr;
}

std::optional<LispValue> LispEvaluator::lookup(const std::string& name,
                                               const LispLocalEnv& env) const {
  if (const LispValue* value = find(name, env)) return *value;
  return std::nullopt;
}

LispEvalResult LispEvaluator::eval(const LispValue& form, LispLocalEnv& env, std::uint32_t depth) {
  // Atoms count as well: (+ 1 2) takes three steps, one for the list and one for each number, as
  // the operator symbol is not evaluated. A limit of 3 lets it finish; a fourth step would fail.
  if (++steps_ > limits_.steps) {
    LispEvalResult result;
    result.evalStatus = kLispEvalStepLimit;
    result.message = "LISP evaluation step limit exceeded";
    return result;
  }
  // Depth grows with nested lists, including those reached through function bodies, which bounds
  // the recursion on the C++ stack.
  if (depth > limits_.depth) return lispFailure("LISP evaluation depth exceeded");
  switch (form.kind()) {
    case LispKind::Symbol: {
      const std::string& name = *form.textOrNull();
      // Tested before the lookup, so a variable named T cannot change what true means.
      if (name == "T") return lispOk(form);
      const LispValue* value = find(name, env);
      if (!value) return lispFailure("unbound symbol: " + name);
      if (!chargeCopy(*value)) return lispWorkLimitExceeded();
      return lispOk(*value);
    }
    case LispKind::List:
      return evalForm(form, env, depth + 1);
    case LispKind::Nil:
    case LispKind::Number:
    case LispKind::String:
      // Constants are charged too, since a loop may copy the same long string on each pass.
      if (!chargeCopy(form)) return lispWorkLimitExceeded();
      return lispOk(form);
  }
  return lispOk(LispValue());
}

LispEvalResult LispEvaluator::evalForm(const LispValue& form, LispLocalEnv& env,
                                       std::uint32_t depth) {
  const std::vector<LispValue>& items = *form.listOrNull();
  if (items.empty()) return lispOk(LispValue());
  if (items[0].kind() != LispKind::Symbol)
    return lispFailure("first list item must be a function symbol");
  // A reference into the form, so the form has to outlive the call.
  const std::string& name = *items[0].textOrNull();
  const std::size_t argCount = items.size() - 1;

  // Special forms are matched first, then user functions, then built-ins. A DEFUN can thus replace
  // CAR, but not QUOTE or IF.
  if (name == "QUOTE") {
    if (argCount != 1) return lispFailure("quote expects one argument");
    if (!chargeCopy(items[1])) return lispWorkLimitExceeded();
    return lispOk(items[1]);
  }
  if (name == "SETQ") return evalSetq(items, env, depth);
  if (name == "IF") {
    if (items.size() != 3 && items.size() != 4)
      return lispFailure("if expects condition, true and optional false expression");
    LispEvalResult condition = eval(items[1], env, depth);
    if (condition.evalStatus != kLispEvalOk) return condition;
    // Just the chosen branch is evaluated; the other one costs no steps and has no side effects.
    if (!condition.value.isNil()) return eval(items[2], env, depth);
    if (items.size() == 4) return eval(items[3], env, depth);
    return lispOk(LispValue());
  }
  if (name == "PROGN") {
    LispEvalResult last = lispOk(LispValue());
    for (std::size_t i = 1; i < items.size(); ++i) {
      last = eval(items[i], env, depth);
      if (last.evalStatus != kLispEvalOk) return last;
    }
    return last;
  }
  if (name == "WHILE") {
    if (argCount < 1) return lispFailure("while expects a condition");
    LispValue lastBody;
    // Has no pass limit of its own: the condition costs at least one step each time, so an endless
    // loop ends at the step limit.
    while (true) {
      LispEvalResult condition = eval(items[1], env, depth);
      if (condition.evalStatus != kLispEvalOk) return condition;
      if (condition.value.isNil()) return lispOk(std::move(lastBody));
      for (std::size_t i = 2; i < items.size(); ++i) {
        LispEvalResult body = eval(items[i], env, depth);
        if (body.evalStatus != kLispEvalOk) return body;
        lastBody = std::move(body.value);
      }
    }
  }
  if (name == "DEFUN") return evalDefun(items);
  if (name == "AND" || name == "OR") {
    const bool isAnd = name == "AND";
    // Starting values are the results without operands: (and) gives T and (or) gives nil.
    // Otherwise the deciding value itself is returned, so (and 1 2) gives 2 and (or nil 3) gives
    // 3. Operands after the deciding one are not evaluated.
    LispValue last = isAnd ? lispTrue() : LispValue();
    for (std::size_t i = 1; i < items.size(); ++i) {
      LispEvalResult part = eval(items[i], env, depth);
      if (part.evalStatus != kLispEvalOk) return part;
      if (isAnd && part.value.isNil()) return lispOk(LispValue());
      if (!isAnd && !part.value.isNil()) return part;
      last = std::move(part.value);
    }
    return lispOk(std::move(last));
  }
  if (name == "NOT" || name == "NULL") {
    if (argCount != 1) return lispFailure(name + " expects one argument");
    LispEvalResult operand = eval(items[1], env, depth);
    if (operand.evalStatus != kLispEvalOk) return operand;
    return lispOk(operand.value.isNil() ? lispTrue() : LispValue());
  }
  if (const auto function = functions_.find(name); function != functions_.end()) {
    // Holding a reference keeps the body alive if the function redefines itself while it runs.
    const std::shared_ptr<const LispUserFunction> callee = function->second;
    return callUserFunction(name, *callee, items, env, depth);
  }
  return callBuiltin(name, form, env, depth);
}

LispEvalResult LispEvaluator::evalSetq(const std::vector<LispValue>& items, LispLocalEnv& env,
                                       std::uint32_t depth) {
  // The count includes SETQ itself, so complete pairs make it odd: (setq a 1 b 2) has five items.
  if (items.size() < 3 || items.size() % 2 == 0)
    return lispFailure("setq expects symbol/value pairs");
  LispValue last;
  // Pairs take effect one after the other, so a later value can use an earlier target. If a later
  // pair fails, the earlier assignments stay.
  for (std::size_t i = 1; i + 1 < items.size(); i += 2) {
    if (items[i].kind() != LispKind::Symbol) return lispFailure("setq target must be a symbol");
    const std::string& target = *items[i].textOrNull();
    LispEvalResult value = eval(items[i + 1], env, depth);
    if (value.evalStatus != kLispEvalOk) return value;
    // Pays for the copy stored in the variable; the value itself is then moved on as the result.
    if (!chargeCopy(value.value)) return lispWorkLimitExceeded();
    if (const auto local = env.find(target); local != env.end()) {
      local->second = value.value;
    } else {
      globals_[target] = value.value;
      // Recorded for commitChangesTo. An assignment to a local is not recorded.
      assignedGlobals_.insert(target);
    }
    last = std::move(value.value);
  }
  return lispOk(std::move(last));
}

LispEvalResult LispEvaluator::evalDefun(const std::vector<LispValue>& items) {
  if (items.size() < 4 || items[1].kind() != LispKind::Symbol || items[2].kind() != LispKind::List)
    return lispFailure("defun syntax error");
  LispUserFunction function;
  bool inLocals = false;
  // The symbol "/" separates the two groups: (a b / c) gives the parameters a and b and the local
  // c.
  for (const LispValue& parameter : *items[2].listOrNull()) {
    if (parameter.kind() != LispKind::Symbol) return lispFailure("defun parameter must be symbol");
    const std::string& parameterName = *parameter.textOrNull();
    if (parameterName == "/") {
      inLocals = true;
      continue;
    }
    (inLocals ? function.locals : function.parameters).push_back(parameterName);
  }
  // The body is copied, so the function does not depend on the source forms, which are gone after
  // the run.
  function.body.assign(items.begin() + 3, items.end());
  const std::string& name = *items[1].textOrNull();
  // Replaces an earlier definition of the name, while a call already running keeps the old one
  // through its shared pointer.
  functions_[name] = std::make_shared<const LispUserFunction>(std::move(function));
  definedFunctions_.insert(name);
  return lispOk(items[1]);
}

LispEvalResult LispEvaluator::callUserFunction(const std::string& name,
                                               const LispUserFunction& function,
                                               const std::vector<LispValue>& items,
                                               LispLocalEnv& env, std::uint32_t depth) {
  if (items.size() - 1 != function.parameters.size())
    return lispFailure("wrong argument count for " + name);
  // The caller's whole environment is copied next, so its full cost is charged first; otherwise
  // deep recursion with large locals could copy far more than the steps show.
  for (const auto& binding : env)
    if (!chargeCopy(binding.second)) return lispWorkLimitExceeded();
  // The callee sees its caller's locals as well as its own. As it works on a copy, assignments to
  // them do not reach the caller.
  LispLocalEnv callee = env;
  for (std::size_t i = 0; i < function.parameters.size(); ++i) {
    // Evaluated in the caller's environment, not the half-filled new one. With x = 1 in the caller
    // and parameters x and y, (f 5 x) binds y to 1, not 5.
    LispEvalResult argument = eval(items[i + 1], env, depth);
    if (argument.evalStatus != kLispEvalOk) return argument;
    callee[function.parameters[i]] = std::move(argument.value);
  }
  // Locals start as nil, which hides a caller's variable of the same name. They are set after the
  // parameters, so a name in both groups ends up nil.
  for (const std::string& local : function.locals)
    callee[local] = LispValue();
  LispEvalResult last = lispOk(LispValue());
  // DEFUN demands at least one body form, so the result is the value of the last form that ran.
  for (const LispValue& form : function.body) {
    last = eval(form, callee, depth);
    if (last.evalStatus != kLispEvalOk) return last;
  }
  return last;
}

}  // namespace kv
