/*
 * Runs the active command: each token goes to the branch registered under the command's name, and
 * the branch's reply goes back to the caller. A command ends through finishCommand or cancel,
 * which return the runtime to idle and clear the step state. Along the way the typed tokens are
 * gathered into one line, which a finished command leaves as the last line and a cancelled one
 * does not. The remaining methods answer from the active name and step what kind of input is
 * awaited.
 */
#include "commands/runtime/command_runtime.h"

#include <exception>

#include "commands/records/command_usage_table.h"
#include "commands/runtime/command_line_text.h"
#include "commands/runtime/steps/step_families.h"
#include "compute/compute_scheduler.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {

CommandRuntime::CommandRuntime(Document& document) : document(&document) {
  registerStepBranches(branches);
}

compute::ComputeScheduler& CommandRuntime::scheduler() {
  // The scheduler is created on first use, so a runtime that never asks for one does not pay for
  // it.
  if (!scheduler_) scheduler_ = std::make_shared<compute::ComputeScheduler>();
  return *scheduler_;
}

CommandReply CommandRuntime::handleToken(const std::string& token) {
  // Refused tokens are timed and counted too.
  CommandUsageTimer timer(document->commandUsage, activeName);
  const std::string name = activeName;  // a branch may end the command
  const auto branch = branches.find(name);
  // A missing branch and a branch without a handler get the same refusal, and the command stays
  // active.
  if (branch == branches.end() || !branch->second.handleToken) {
    return CommandReply::failure("Command state error: " + name);
  }
  try {
    return branch->second.handleToken(*this, token);
  } catch (const std::exception& error) {
    // The store and the block tree signal exhausted capacity and missing definitions by
    // throwing; the user sees a refused token, not a lost window.
    return CommandReply::failure(error.what());
  }
}

CommandReply CommandRuntime::stepReply(bool changed) {
  // The prompt is rebuilt first because it is also the message of the reply.
  updatePrompt();
  CommandReply reply;
  reply.changed = changed;
  reply.message = prompt;
  return reply;
}

CommandReply CommandRuntime::requestHost(std::int32_t kind, std::string description) {
  // The text must be committed before currentLine is cleared, or the last line would keep the
  // previous command. The step state is left as it is; finishCommand clears it.
  commitCommandText();
  activeName.clear();
  currentLine.clear();
  commandActive = 0;
  prompt = kIdlePrompt;
  CommandReply reply;
  reply.message = std::move(description);
  reply.kind = kind;
  return reply;
}

CommandReply CommandRuntime::finishCommand(std::string message, bool changed) {
  CommandReply reply = requestHost(kReplyNothing, std::move(message));
  resetStepState();
  reply.changed = changed;
  return reply;
}

CommandReply CommandRuntime::cancel() {
  // This asks for the active name, so it has to come before the name is cleared.
  if (isLineOrPolylineActive()) {
    document->lastLinePoint.reset();
    document->clearSelection();
  }
  activeName.clear();
  currentLine.clear();
  commandActive = 0;
  resetStepState();
  prompt = kIdlePrompt;
  CommandReply reply;
  reply.message = "*Cancel*";
  return reply;
}

void CommandRuntime::resetStepState() {
  step = 0;
  // Assigning a fresh base part resets all of its fields at once, so a field added to
  // CommandStepState needs no line here.
  static_cast<CommandStepState&>(*this) = CommandStepState{};
}

void CommandRuntime::noteCommandText(std::string_view token) {
  if (activeName.empty() || token.empty()) return;
  if (currentLine.empty()) currentLine = activeName;
  currentLine.push_back(' ');
  currentLine.append(token);
}

void CommandRuntime::commitCommandText() {
  // A command that took no tokens has an empty line and leaves the earlier last line in place.
  if (!currentLine.empty()) lastLine = currentLine;
}

// Returns 2 while TEXT or MTEXT waits for its text, 1 while LAYER holds RENAME as its first word
// in any case, and 0 otherwise.
int CommandRuntime::textEntryState() const {
  if (commandActive == 0) return 0;
  if ((activeName == "TEXT" || activeName == "MTEXT") && step > 0) return 2;
  if (activeName == "LAYER" && !layerWords.empty() &&
      asciiUpperCopy(layerWords.front()) == "RENAME") {
    return 1;
  }
  return 0;
}

bool CommandRuntime::awaitsLeakSimSource() const {
  return activeName == "LEAKSIM" && step == 0;
}

bool CommandRuntime::isLineOrPolylineActive() const {
  return activeName == "LINE" || activeName == "POLYLINE";
}

bool CommandRuntime::isMtextAwaitingText() const {
  return activeName == "MTEXT" && step > 0;
}

bool CommandRuntime::awaitsSectionMomentInput() const {
  return commandActive != 0 && activeName == "SECTIONMOMENT" && !textBuffer.empty();
}

bool CommandRuntime::isTakingText() const {
  const int state = textEntryState();
  return state == 1 || state == 2;
}

void CommandRuntime::setDpi(double value) {
  // Both bounds are exclusive and NaN fails the comparison, so a value outside them leaves the
  // current dpi unchanged.
  if (value > 1.0 && value < 4096.0) dpi = value;
}

}  // namespace kv
