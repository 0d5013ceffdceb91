// Serving the CAD requests of a running LISP program: SSGET and COMMAND at once, point and
// distance requests on the next canvas picks, any other request parked until Esc, and the
// guard that stops a runaway chain.
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/lisp_command_line.h"
#include "commands/selection/ssget/ssget.h"
#include "lisp/lisp_printer.h"

namespace kv::ui {

namespace {

// Host calls served at once in one chain before it is stopped.
constexpr int kMaxLispHostCallChain = 64;

// Seventeen significant digits are enough for a double to read back as the same value, at the
// price of text such as 0.10000000000000001 for 0.1; 2.5 stays "2.5". std::to_chars ignores the
// locale, so the decimal mark is a point and can't be confused with the comma that lispCommandLine
// puts between coordinates.
void appendLispCommandNumber(double number, std::string& out) {
  char buffer[64];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 17);
  out.append(buffer, written.ptr);
}

// True only for a list that starts with a selection set token and has at least one more item; a
// token on its own counts as an empty set.
bool holdsSelectedObject(const LispValue& value) {
  const std::vector<LispValue>* items = value.listOrNull();
  return items && items->size() > 1 && isSelectionSetToken(items->front());
}

}  // namespace

// Turns one COMMAND argument into the line handed to the command runtime. Nil becomes an empty
// line, a string is passed without quotes, and a list of two or three numbers becomes a
// coordinate, so (10 2.5) gives "10,2.5". Anything else, such as a list of four numbers or one
// holding a string, goes out as the printer writes it.
std::string lispCommandLine(const LispValue& argument) {
  if (argument.isNil()) return {};
  if (const std::string* text = argument.textOrNull()) return *text;
  if (const std::vector<LispValue>* items = argument.listOrNull();
      items && (items->size() == 2 || items->size() == 3)) {
    bool numbers = true;
    for (const LispValue& item : *items)
      numbers = numbers && item.kind() == LispKind::Number;
    if (numbers) {
      std::string line;
      for (const LispValue& item : *items) {
        // The number appender writes at least one character, so an empty line marks the first
        // coordinate and no comma leads.
        if (!line.empty()) line.push_back(',');
        appendLispCommandNumber(item.numberOr(0.0), line);
      }
      return line;
    }
  }
  return printLispValue(argument);
}

// Works through the worker's replies in a loop: each call served here resumes the worker, and what
// that returns is the next pass's input. The loop ends when the program completes, fails, asks for
// something that must be parked, or reaches the chain limit.
void AppWindow::continueLispHostCall(LispEvalResult result) {
  // The count belongs to this one run of the loop, so a program that goes on after a canvas pick
  // starts again from zero.
  for (int served = 0;;) {
    if (result.evalStatus == kLispEvalOk) {
      clearLispHostContinuation();
      statusText = "LISP completed: " + printLispValue(result.value);
      return;
    }
    if (result.evalStatus != kLispEvalHostCall || !result.hostCall) {
      clearLispHostContinuation();
      statusText = "LISP error: " + result.message;
      return;
    }
    // A reference into result: assigning the worker's next reply to result ends its use, so each
    // branch finishes reading the call before it resumes.
    const LispHostCall& call = *result.hostCall;
    std::string error;
    if (call.name == "SSGET") {
      std::string refusal;
      const LispValue selection = evaluateSsget(document, call.args, &refusal);
      const std::uint64_t session = result.sessionId;
      result = lispWorker.resume(session, selection, &error);
      // The refusal is shown only when no object was selected. A completion or error on a later
      // pass replaces this text.
      if (!refusal.empty() && !holdsSelectedObject(selection))
        statusText = "LISP SSGET: " + refusal;
    } else if (call.name == "COMMAND" || call.name == "COMMAND-S") {
      bool allOk = true;
      for (const LispValue& argument : call.args) {
        // Each argument is one line of input, in order, so a command name and its answers arrive
        // as if entered one after another.
        const CommandReply reply = runtime.execute(lispCommandLine(argument));
        applyCommandReply(reply);
        if (!reply.ok) {
          // The first refused line stops the rest from being run, and the program gets a default
          // LispValue instead of T.
          allOk = false;
          break;
        }
      }
      const LispValue answer = allOk ? LispValue::makeSymbol("T") : LispValue();
      const std::uint64_t session = result.sessionId;
      result = lispWorker.resume(session, answer, &error);
    } else {
      lispHost.lispPendingSession = result.sessionId;
      // The call is copied into the window's state because result ends with this function, while
      // the request waits for a later pick or Esc.
      lispHost.lispPendingHostCall = call;
      statusText = "LISP waiting for CAD host: " + call.name + " (Esc cancels)";
      return;
    }
    // Counted after the resume: the 64th call is still served, then the chain stops before the
    // reply to it is looked at.
    if (++served >= kMaxLispHostCallChain) {
      // The live session is the one of the latest reply; the parked one is none during a chain.
      if (result.sessionId != 0) lispWorker.cancel(result.sessionId);
      if (lispHost.lispPendingSession != 0 && lispHost.lispPendingSession != result.sessionId)
        lispWorker.cancel(lispHost.lispPendingSession);
      clearLispHostContinuation();
      statusText = "LISP host continuation guard exceeded";
      return;
    }
  }
}

// Offers a canvas pick to the parked request. False means that nothing is parked or that the
// request is not one a pick can answer; the request then stays parked. True means the pick was
// used, even if GETDIST still needs a second one.
bool AppWindow::answerLispCanvasPick(Vec2 pickPoint) {
  if (lispHost.lispPendingSession == 0 || !lispHost.lispPendingHostCall) return false;
  const LispWorkerContext context = buildLispContext();
  const std::string& name = lispHost.lispPendingHostCall->name;
  const std::uint64_t session = lispHost.lispPendingSession;
  LispValue answer;
  if (name == "GETPOINT" || name == "GETCORNER") {
    LispPoint user{pickPoint.x, pickPoint.y, 0.0};
    // The pick is taken from frame 0 to world and from there to frame 1. If either conversion
    // gives nothing, the pick is answered as it came, with z 0.
    const std::optional<LispPoint> world = lispFrameToWorld(user, 0, context);
    const std::optional<LispPoint> inFrame =
        world ? lispWorldToFrame(*world, 1, context) : std::nullopt;
    if (inFrame) user = *inFrame;
    answer = makeLispPoint(user.x, user.y, user.z);
  } else if (name == "GETDIST") {
    std::optional<Vec2> base;
    for (const LispValue& argument : lispHost.lispPendingHostCall->args) {
      const std::optional<LispPoint> point = LispValue::asPoint(argument);
      if (!point) continue;
      if (const std::optional<LispFramedPoint> converted =
              lispTransformPoint({point->x, point->y, point->z, 1}, 0, context))
        base = Vec2{converted->x, converted->y};
      // Only the first argument that is a point is considered; if it can't be converted, the
      // search still ends and the base comes from the steps below.
      break;
    }
    if (!base) base = lispHost.lispGetDistFirstPoint;
    // With no base yet, this pick becomes the base and the request stays parked for the next one.
    // With base 0,0 a pick at 3,4 answers 5.0.
    if (!base) {
      lispHost.lispGetDistFirstPoint = pickPoint;
      statusText = "LISP GETDIST: specify second point";
      invalidate();
      return true;
    }
    answer = LispValue::makeReal(std::hypot(pickPoint.x - base->x, pickPoint.y - base->y));
  } else {
    return false;
  }
  // Cleared before the resume, because the resumed program may park its next request in these same
  // fields and a later clear would wipe it. The session id was copied above for this reason.
  clearLispHostContinuation();
  std::string error;
  continueLispHostCall(lispWorker.resume(session, answer, &error));
  invalidate();
  return true;
}

// False when nothing is parked, so the caller can tell whether there was a request to cancel.
bool AppWindow::cancelLispHostContinuation() {
  if (lispHost.lispPendingSession == 0) return false;
  lispWorker.cancel(lispHost.lispPendingSession);
  clearLispHostContinuation();
  statusText = "LISP host continuation cancelled";
  invalidate();
  return true;
}

}  // namespace kv::ui
