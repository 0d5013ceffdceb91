// The evaluator's special forms, user functions, scoping and limits.
#include <gtest/gtest.h>

#include <string>

#include "lisp/worker/lisp_evaluator.h"
#include "tests/lisp/lisp_eval_test_support.h"

namespace kv {
namespace {

using test::runLisp;

struct EvalCase {
  const char* source;
  const char* outcome;
};

void runCases(const EvalCase* begin, const EvalCase* end) {
  for (const EvalCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->source);
    LispEvaluator evaluator;
    EXPECT_EQ(runLisp(evaluator, c->source), c->outcome);
  }
}

TEST(LispEvaluator, SpecialForms) {
  const EvalCase cases[] = {
      {"", "nil"},
      {"; nothing", "nil"},
      {"1 2 3", "3"},
      {"T", "T"},
      {"\"s\"", "\"s\""},
      {"()", "nil"},
      {"'()", "()"},
      {"(QUOTE (A B))", "(A B)"},
      {"(QUOTE)", "2: quote expects one argument"},
      {"(QUOTE A B)", "2: quote expects one argument"},
      {"(SETQ A 1 B (+ A 1)) (LIST A B)", "(1 2)"},
      {"(SETQ A)", "2: setq expects symbol/value pairs"},
      {"(SETQ A 1 B)", "2: setq expects symbol/value pairs"},
      {"(SETQ 1 2)", "2: setq target must be a symbol"},
      {"(IF NIL 1)", "nil"},
      {"(IF () 1 2)", "2"},
      {"(IF '() 1 2)", "1"},
      {"(IF 0 1 2)", "1"},
      {"(IF \"\" 1 2)", "1"},
      {"(IF T)", "2: if expects condition, true and optional false expression"},
      {"(IF T 1 2 3)", "2: if expects condition, true and optional false expression"},
      {"(PROGN)", "nil"},
      {"(PROGN 1 2)", "2"},
      {"(SETQ I 0) (WHILE (< I 3) (SETQ I (+ I 1)) (* I 10))", "30"},
      {"(WHILE NIL 1)", "nil"},
      {"(WHILE)", "2: while expects a condition"},
      {"(AND 1 2)", "2"},
      {"(AND)", "T"},
      {"(AND 1 NIL 2)", "nil"},
      {"(OR)", "nil"},
      {"(OR NIL 3)", "3"},
      {"(OR NIL NIL)", "nil"},
      {"(NOT NIL)", "T"},
      {"(NULL 0)", "nil"},
      {"(NOT)", "2: NOT expects one argument"},
      {"(NULL 1 2)", "2: NULL expects one argument"},
      {"(1 2)", "2: first list item must be a function symbol"},
      {"(FOO)", "2: unsupported LISP function: FOO"},
      {"FOO", "2: unbound symbol: FOO"},
      // An error inside an argument wins over the unknown function.
      {"(FOO BAR)", "2: unbound symbol: BAR"},
      {"(FOO (BAR))", "2: unsupported LISP function: BAR"},
      {"(SETQ A 1) (", "1: unterminated list"},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST(LispEvaluator, UserFunctions) {
  const EvalCase cases[] = {
      {"(DEFUN F (A / B) B)", "F"},
      {"(DEFUN F (A / B) B) (F 1)", "nil"},
      {"(DEFUN F (A / B) B) (F)", "2: wrong argument count for F"},
      {"(DEFUN F () 1) (F)", "1"},
      {"(DEFUN F NIL 1)", "2: defun syntax error"},
      {"(DEFUN F (A))", "2: defun syntax error"},
      {"(DEFUN \"F\" (A) 1)", "2: defun syntax error"},
      {"(DEFUN F (A 1) 1)", "2: defun parameter must be symbol"},
      {"(DEFUN SQ (X) (* X X)) (SQ (SQ 3))", "81"},
      // Parameters are the callee's copies; SETQ of other names goes to the globals.
      {"(SETQ X 1) (DEFUN F (X) (SETQ X 5) (SETQ G 7) X) (LIST (F 2) X G)", "(5 1 7)"},
      // A callee sees its caller's locals.
      {"(DEFUN INNER () Y) (DEFUN OUTER (Y) (INNER)) (OUTER 4)", "4"},
      {"(DEFUN INNER () Y) (INNER)", "2: unbound symbol: Y"},
      // A user function shadows a built-in, host built-ins included.
      {"(DEFUN GETPOINT () '(9 9)) (GETPOINT)", "(9 9)"},
      {"(DEFUN CAR (L) 42) (CAR '(1))", "42"},
      // Redefining the running function keeps the running body intact.
      {"(DEFUN F () (DEFUN F () 2) 1) (LIST (F) (F))", "(1 2)"},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST(LispEvaluator, StepAndDepthLimits) {
  LispEvaluator evaluator;
  const LispEvalResult runaway = evaluator.runSession("(WHILE T)", {}, nullptr);
  EXPECT_EQ(runaway.evalStatus, kLispEvalStepLimit);
  EXPECT_EQ(runaway.message, "LISP evaluation step limit exceeded");
  EXPECT_EQ(runaway.steps, kLispStepLimit + 1);
  EXPECT_TRUE(runaway.value.isNil());

  EXPECT_EQ(runLisp(evaluator, "(DEFUN R () (R)) (R)"), "2: LISP evaluation depth exceeded");

  // Every evaluation counts, atoms included: (+ 1 2) is three steps.
  const LispEvalResult counted = evaluator.runSession("(+ 1 2)", {}, nullptr);
  EXPECT_EQ(counted.steps, 3u);
  EXPECT_EQ(test::describe(evaluator.runSession("(+ 1 2)", {3, 128}, nullptr)), "3");
  EXPECT_EQ(test::describe(evaluator.runSession("(+ 1 2)", {2, 128}, nullptr)),
            "3: LISP evaluation step limit exceeded");

  // Depth: a list at depth d evaluates its items at d + 1; 2 nested calls need depth 2.
  EXPECT_EQ(test::describe(evaluator.runSession("(+ (+ 1))", {100, 2}, nullptr)), "1");
  EXPECT_EQ(test::describe(evaluator.runSession("(+ (+ (+ 1)))", {100, 2}, nullptr)),
            "2: LISP evaluation depth exceeded");
}

// Copies used to be free, so (WHILE T (SETQ L (CONS 1 L))) ran for minutes inside the step
// limit; copying is now charged by size.
TEST(LispEvaluator, CopyingIsBoundedPerRun) {
  LispEvaluator evaluator;
  // QUOTE copies a list of three (8 + 3), SETQ stores a copy (11 more): 22 units.
  const std::string program = "(SETQ A '(1 2 3))";
  LispEvalLimits limits;
  limits.work = 22;
  EXPECT_EQ(test::describe(evaluator.runSession(program, limits, nullptr)), "(1 2 3)");
  limits.work = 21;
  const LispEvalResult over = evaluator.runSession(program, limits, nullptr);
  EXPECT_EQ(over.evalStatus, kLispEvalStepLimit);
  EXPECT_EQ(over.message, "LISP evaluation work limit exceeded");
  EXPECT_TRUE(over.value.isNil());

  // Text counts one unit per 64 bytes on top of the atom.
  limits.work = 3;
  EXPECT_EQ(
      test::describe(evaluator.runSession("\"" + std::string(128, 'x') + "\"", limits, nullptr)),
      "\"" + std::string(128, 'x') + "\"");
  limits.work = 2;
  EXPECT_EQ(
      test::describe(evaluator.runSession("\"" + std::string(128, 'x') + "\"", limits, nullptr)),
      "3: LISP evaluation work limit exceeded");

  // A user-function call copies the caller's locals.
  limits.work = 1000;
  EXPECT_EQ(test::describe(evaluator.runSession("(DEFUN F (N) (IF (> N 0) (F (1- N)) 'DONE)) (F 3)",
                                                limits, nullptr)),
            "DONE");
  EXPECT_EQ(test::describe(evaluator.runSession(
                "(DEFUN G (L N) (IF (> N 0) (G L (1- N)) 'DONE)) (G '(1 2 3 4 5 6 7 8) 40)", limits,
                nullptr)),
            "3: LISP evaluation work limit exceeded");

  // The default limit lets a loop build a list of 500 items with CONS.
  EXPECT_EQ(runLisp(evaluator,
                    "(SETQ L NIL I 0) (WHILE (< I 500) (SETQ L (CONS I L) I (1+ I))) (LENGTH L)"),
            "500");
}

TEST(LispEvaluator, CommitCopiesOnlyWhatTheRunAssigned) {
  LispEvaluator global;
  ASSERT_EQ(runLisp(global, "(SETQ KEEP 1) (DEFUN G () 1)"), "G");
  LispEvaluator run = global;
  ASSERT_EQ(runLisp(run, "(SETQ NEW 2) (DEFUN H () 2) (DEFUN LOC (/ X) (SETQ X 3))"), "LOC");
  ASSERT_EQ(runLisp(global, "(SETQ KEEP 5)"), "5");
  run.commitChangesTo(global);
  ASSERT_TRUE(global.global("KEEP"));
  EXPECT_EQ(global.global("KEEP")->numberOr(0), 5.0);
  ASSERT_TRUE(global.global("NEW"));
  // Lookup prefers a local binding over the global one.
  LispLocalEnv locals;
  locals["KEEP"] = LispValue::makeString("local");
  EXPECT_EQ(printLispValue(*global.lookup("KEEP", locals)), "\"local\"");
  EXPECT_EQ(printLispValue(*global.lookup("KEEP", {})), "5");
  EXPECT_FALSE(global.lookup("MISSING", locals));
  EXPECT_FALSE(global.global("X"));
  EXPECT_TRUE(global.hasFunction("G"));
  EXPECT_TRUE(global.hasFunction("H"));
}

}  // namespace
}  // namespace kv
