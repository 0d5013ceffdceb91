// The built-in functions the worker computes itself, and their failure messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lisp/lisp_reader.h"

#include "lisp/lisp_context.h"
#include "lisp/worker/lisp_evaluator.h"
#include "tests/lisp/lisp_eval_test_support.h"

namespace kv {
namespace {

using test::runLisp;

// Runs LISP text through an evaluator and compares the outcome as text: the printed value of the
// last form, or "2: " and a message when evaluation fails. Most tests are tables of such pairs
// handed to runCases, which uses one evaluator for the whole table. Globals therefore last from
// row to row and run to run, and some rows depend on it. The remaining tests cover the nesting
// limit, coordinate frames and calls that only the CAD host can answer.
struct Case {
  const char* source;
  const char* outcome;
};

// Runs the rows in order on the caller's evaluator, so reordering a table can break rows that use
// an earlier SETQ. The trace names the source of a failing row, and the rows after it still run.
void runCases(LispEvaluator& evaluator, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->source);
    EXPECT_EQ(runLisp(evaluator, c->source), c->outcome);
  }
}

TEST(LispBuiltins, Arithmetic) {
  // Without arguments, + and * give their neutral values while - and / fail. One operand is
  // negated by - but returned unchanged by /. Longer calls work from the left: 10 - 1 - 2 is 7 and
  // 8 / 2 / 2 is 2. A divisor as tiny as 1e-301 counts as zero too.
  const Case cases[] = {
      {"(+)", "0"},
      {"(*)", "1"},
      {"(+ 1 2 3.5)", "6.5"},
      {"(- 5)", "-5"},
      {"(- 10 1 2)", "7"},
      {"(-)", "2: - expects numbers"},
      {"(* 2 3 4)", "24"},
      {"(/ 8)", "8"},
      {"(/ 8 2 2)", "2"},
      {"(/ 1 0)", "2: division by zero"},
      {"(/ 1 1e-301)", "2: division by zero"},
      {"(/)", "2: / expects numbers"},
      {"(+ 1 \"2\")", "2: + expects numbers"},
      {"(* 1 'A)", "2: * expects numbers"},
      {"(1+ 1)", "2"},
      {"(1- 1)", "0"},
      {"(1+)", "2: 1+ expects one number"},
      {"(1- \"x\")", "2: 1- expects one number"},
  };
  LispEvaluator evaluator;
  runCases(evaluator, std::begin(cases), std::end(cases));
}

TEST(LispBuiltins, ListsAndComparisons) {
  // NIL and the empty list are different values: they print as "nil" and "()", and LENGTH accepts
  // only the second. CAR is lenient and answers nil even for a number. CONS onto a non-list makes
  // a two-element list, as there are no dotted pairs here. EQ compares strings by content, and
  // PRIN1 returns its last argument.
  const Case cases[] = {
      {"(LIST)", "()"},
      {"(LIST 1 \"a\" 'B)", "(1 \"a\" B)"},
      {"(CAR '(1 2))", "1"},
      {"(CAR NIL)", "nil"},
      {"(CAR '())", "nil"},
      {"(CAR 5)", "nil"},
      {"(CDR NIL)", "nil"},
      {"(CDR '(1))", "()"},
      {"(CDR '(1 2 3))", "(2 3)"},
      {"(CONS 1 '(2 3))", "(1 2 3)"},
      {"(CONS 1 2)", "(1 2)"},
      {"(CONS 1 NIL)", "(1)"},
      {"(CONS 1)", "2: cons expects two arguments"},
      {"(LENGTH NIL)", "2: length expects list"},
      {"(LENGTH '())", "0"},
      {"(LENGTH '(1 2 3))", "3"},
      {"(EQ \"a\" \"a\")", "T"},
      {"(EQUAL '(1 (2)) '(1 (2)))", "T"},
      {"(EQUAL 1 \"1\")", "nil"},
      {"(EQ 1)", "2: EQ expects two arguments"},
      {"(= 1 1)", "T"},
      {"(/= 1 1)", "nil"},
      {"(< 1 2)", "T"},
      {"(> 1 2)", "nil"},
      {"(<= 2 2)", "T"},
      {"(>= 1 2)", "nil"},
      {"(< 1 \"2\")", "2: < expects two numbers"},
      {"(= 1)", "2: = expects two numbers"},
      {"(PRINC)", "nil"},
      {"(PRIN1 1 \"x\")", "\"x\""},
  };
  LispEvaluator evaluator;
  runCases(evaluator, std::begin(cases), std::end(cases));
  // Comparisons follow the doubles: NaN makes everything but /= false.
  EXPECT_EQ(runLisp(evaluator, "(SETQ N (- (* 1e300 1e300) (* 1e300 1e300))) (= N N)"), "nil");
  // N is still the value set by the run before: 1e300 * 1e300 overflows to infinity, and infinity
  // minus infinity is NaN.
  EXPECT_EQ(runLisp(evaluator, "(/= N N)"), "T");
}

// Without a bound, (WHILE T (SETQ X (LIST X))) nested lists tens of thousands deep, which the
// recursive copy, print and free could not survive.
TEST(LispBuiltins, ListsNestNoDeeperThanTheReaderReads) {
  LispEvaluator evaluator;
  // X starts as NIL and each of the 512 passes wraps it once more, giving 512 nested lists. LENGTH
  // counts only the outermost, hence 1.
  const std::string build =
      "(SETQ X NIL I 0) (WHILE (< I 512) (SETQ X (LIST X) I (1+ I))) (LENGTH X)";
  ASSERT_EQ(runLisp(evaluator, build), "1");
  const LispValue deepest = *evaluator.global("X");
  // Printing the deepest value allowed and reading it back ties the two limits together: whatever
  // the evaluator can build, the reader must accept.
  const std::optional<LispValue> back = LispReader::readOne(printLispValue(deepest));
  ASSERT_TRUE(back);
  EXPECT_TRUE(lispEqual(*back, deepest));
  EXPECT_EQ(runLisp(evaluator, "(LIST X)"), "2: LISP value nesting limit exceeded");
  EXPECT_EQ(runLisp(evaluator, "(CONS X NIL)"), "2: LISP value nesting limit exceeded");
  // Putting 1 in front of X lengthens its outer list without adding a level, so this is allowed at
  // the limit where the two calls above are not.
  EXPECT_EQ(runLisp(evaluator, "(LENGTH (CONS 1 X))"), "2");
  // The loop has no exit of its own; the nesting error is what ends it.
  EXPECT_EQ(runLisp(evaluator, "(SETQ Y NIL) (WHILE T (SETQ Y (LIST Y)))"),
            "2: LISP value nesting limit exceeded");
}

TEST(LispBuiltins, PointsAndSelectionSets) {
  // DISTANCE uses x and y only, so (3 4 9) is 5 away from the origin. ANGLE gives negative values
  // below the x axis, and POLAR keeps the z of its start point. A selection set is a list headed
  // by $KVSEL, and index 0 is the item after that head. A numeric index that fits no item gives
  // nil, but a string is an error. The SSNAME rows need the SS set by the first SSLENGTH row.
  const Case cases[] = {
      {"(DISTANCE '(0 0) '(3 4 9))", "5"},
      {"(ANGLE '(0 0) '(-1 0))", "3.1415926535897931"},
      {"(ANGLE '(0 0) '(0 -1))", "-1.5707963267948966"},
      {"(DISTANCE '(0 0))", "2: DISTANCE argument count"},
      {"(ANGLE '(0) '(1 1))", "2: ANGLE expects point list"},
      {"(POLAR '(1 2 5) 0 3)", "(4 2 5)"},
      {"(POLAR '(1 2) 0)", "2: POLAR argument count"},
      {"(POLAR 1 0 3)", "2: POLAR expects point list"},
      {"(POLAR '(1 2) \"0\" 3)", "2: polar expects point, angle, distance"},
      {"(SETQ SS '($KVSEL E1 E2)) (SSLENGTH SS)", "2"},
      {"(SSNAME SS 0)", "E1"},
      {"(SSNAME SS 1)", "E2"},
      {"(SSNAME SS 2)", "nil"},
      {"(SSNAME SS 1.5)", "nil"},
      {"(SSNAME SS -1)", "nil"},
      {"(SSNAME SS 1e300)", "nil"},
      {"(SSNAME SS \"0\")", "2: ssname expects selection set and index"},
      {"(SSNAME '(1 2) 0)", "2: ssname expects a selection set"},
      {"(SSLENGTH)", "2: sslength expects one selection set"},
      {"(SSLENGTH '(A))", "2: sslength expects a selection set"},
  };
  LispEvaluator evaluator;
  runCases(evaluator, std::begin(cases), std::end(cases));
}

TEST(LispBuiltins, TransNeedsAContext) {
  LispEvaluator evaluator;
  // The arguments are valid; the call fails only because no context has been set yet.
  EXPECT_EQ(runLisp(evaluator, "(TRANS '(1 2) 0 1)"),
            "2: trans requires point, source, target and registered context");
  LispWorkerContext context;
  // Frame 1 is shifted by 10 along x, so (1 2) in it is (11 2 0) in frame 0, with the missing z
  // taken as 0. Frame 2 has its z scale set to zero and cannot be converted into.
  context.frames[1].tx = 10.0;
  context.frames[2].zScale = 0.0;
  evaluator.setContext(&context);
  // TRANS takes three or four arguments; two or five give the same message as a missing context.
  // Frame 5 and a point with one coordinate are refused as invalid.
  const Case cases[] = {
      {"(TRANS '(1 2) 1 0)", "(11 2 0)"},
      {"(TRANS '(11 2 3) 0 1 T)", "(1 2 3)"},
      {"(TRANS '(1 2) 0 5)", "2: trans coordinate arguments invalid"},
      {"(TRANS '(1) 0 1)", "2: trans coordinate arguments invalid"},
      {"(TRANS '(1 2) 0 2)", "2: trans transform is singular"},
      {"(TRANS '(1 2) 0)", "2: trans requires point, source, target and registered context"},
      {"(TRANS '(1 2) 0 1 2 3)", "2: trans requires point, source, target and registered context"},
  };
  runCases(evaluator, std::begin(cases), std::end(cases));
}

TEST(LispBuiltins, HostBuiltinsStopTheRun) {
  LispEvaluator evaluator;
  // runSession is called directly because the test needs the pending host call itself, not just
  // the outcome as text.
  const LispEvalResult result =
      evaluator.runSession("(SETQ A 1) (SSGET \"X\" (+ A 1))", {}, nullptr);
  EXPECT_EQ(result.evalStatus, kLispEvalHostCall);
  EXPECT_EQ(result.message, "CAD host call required: SSGET");
  ASSERT_TRUE(result.hostCall);
  EXPECT_EQ(result.hostCall->name, "SSGET");
  ASSERT_EQ(result.hostCall->args.size(), 2u);
  // Arguments are evaluated before the run stops: with A at 1, (+ A 1) reaches the host as 2.
  EXPECT_EQ(printLispValue(result.hostCall->args[1]), "2");
  // An argument error comes before the host call.
  EXPECT_EQ(runLisp(evaluator, "(COMMAND \"LINE\" UNDEFINED)"), "2: unbound symbol: UNDEFINED");
}

}  // namespace
}  // namespace kv
