// One typed line: the in-place commands of an idle runtime, tokens for the running command, a
// command start with its arguments, and repetition on an empty line.
#include <algorithm>
#include <array>
#include <charconv>

#include "commands/runtime/command_index.h"
#include "commands/runtime/command_line_text.h"
#include "commands/runtime/command_runtime.h"
#include "core/layers/layer_color_text.h"
#include "core/text/ascii_trim.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {
namespace {

// The lookup compares the exact spelling and resolves no alias, so a command with two names needs
// both in the list, as IMPORTPDF and PDFIMPORT have. An empty line after one of these gives the
// idle prompt instead of a second run.
constexpr std::array<std::string_view, 19> kNeverRepeated = {
    "IMPORTDWG",
    "IMPORTPDF",
    "PDFIMPORT",
    "IMPORTAI",
    "AIIMPORT",
    "EXPORTDWG",
    "EXPORTPDF",
    "PLOT",
    "AREACSV",
    "XATTACH",
    "LAYERIMPORT",
    "LAYERIMPORTREPLACE",
    "LAYERIMPORTRENAME",
    "APPLOAD",
    "SHXSCAN",
    "SHXIMPORT",
    "OPEN",
    "SAVE",
    "SAVEAS",
};

template <typename Integer>
std::string decimal(Integer value) {
  // The longest 64-bit values, signed or unsigned, take 20 characters, so the conversion has room
  // and its error code needs no test. to_chars writes no terminating zero; written.ptr marks the
  // end of the text.
  char buffer[24];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

const char* lowerYesNo(bool value) {
  return value ? "yes" : "no";
}

// The source properties a layer kept from its DWG or DXF, as a list overlay.
CommandReply layerMeta(const Document& drawing, const std::vector<std::string>& tokens) {
  // The first token is the command word itself, so two tokens mean one layer name and a single
  // token means the current layer.
  if (tokens.size() > 2) return CommandReply::failure("LAYERMETA [layer name]");
  const LayerRecord* layer = &drawing.layers.currentLayer();
  if (tokens.size() == 2) {
    const std::optional<std::uint32_t> id = drawing.layers.findIdByName(tokens[1]);
    // An unknown name and an id without a record both end as a null pointer and share the one
    // failure below.
    layer = id ? drawing.layers.findById(*id) : nullptr;
    if (!layer) return CommandReply::failure("LAYERMETA: layer not found");
  }
  CommandReply reply;
  reply.kind = kReplyListOverlay;
  reply.message = "LAYERMETA: " + layer->name;
  std::string& text = reply.payload;
  text = "LAYER SOURCE PROPERTIES / " + layer->name;
  text += "\nRGB " + formatColorHex(layer->color) + " / source ACI: ";
  // The value -32768 marks a layer whose source ACI is not known; other values are printed as they
  // are.
  text += layer->sourceAci == -32768 ? std::string("unknown") : decimal(layer->sourceAci);
  text += std::string("\nSource TrueColor: ") + lowerYesNo(layer->sourceTrueColor);
  text += "\nSource lineweight (DXF 370, 1/100 mm): " + decimal(layer->sourceLineweight);
  text += "\nSource transparency (DXF 440 alpha): " +
          decimal(static_cast<unsigned>(layer->sourceTransparency));
  text += "\nSource plot style handle (DXF 390): ";
  text += layer->sourcePlotStyleHandle.empty() ? "unknown" : layer->sourcePlotStyleHandle;
  text += "\nLinetype: " + layer->linetype;
  text += std::string("\nVisibility: ") + (layer->isOn ? "on" : "off");
  text += std::string(" / frozen: ") + lowerYesNo(layer->isFrozen);
  text += std::string(" / locked: ") + lowerYesNo(layer->isLocked);
  text += std::string(" / plottable: ") + lowerYesNo(layer->isPlottable);
  text += "\nNOTE: source metadata is informative; CTB remains authoritative for plot weight.";
  return reply;
}

// Solar analysis cannot be switched off; SOLAR only says so.
CommandReply solarSwitch(const std::vector<std::string>& tokens) {
  // A bare SOLAR, extra words and an unknown word all fall through to the usage failure at the
  // end. OFF is a failure too, so the caller can tell that nothing was switched.
  if (tokens.size() == 2) {
    const std::string word = asciiUpperCopy(tokens[1]);
    if (word == "ON") {
      CommandReply reply;
      reply.message = "2.5D Solar is always enabled";
      return reply;
    }
    if (word == "OFF") {
      return CommandReply::failure(
          "2.5D Solar is always enabled; use SHADOW OFF to clear generated shadows");
    }
  }
  return CommandReply::failure("SOLAR ON | OFF");
}

}  // namespace

// The name must already be in canonical upper case, because nothing is folded here. An empty name
// is refused, so with no last command an empty line just shows the idle prompt.
bool isRepeatableCommand(std::string_view name) {
  if (name.empty()) return false;
  return std::find(kNeverRepeated.begin(), kNeverRepeated.end(), name) == kNeverRepeated.end();
}

// The order of the branches decides what a line means. An idle runtime first tries the in-place
// commands, then repeats on an empty line or starts a command. A running command takes the tokens
// as its input, so LAYERMETA typed in the middle of one goes to handleToken like other input.
CommandReply CommandRuntime::execute(std::string_view line) {
  std::vector<std::string> tokens = tokenizeCommandLine(line);
  // A text being typed is the whole line: its blanks belong to the text, where they would have
  // cut it at the first word and dropped the rest. A line that is one quoted token keeps the
  // meaning of its quotes.
  if (textEntryState() == 2 && tokens.size() > 1) tokens = {std::string(trimAsciiSpace(line))};
  // A line of one word is widened to the command it stands for, including an unambiguous prefix. A
  // line with arguments keeps its first word here and gets alias resolution at the start further
  // down. A word the index cannot resolve stays as typed, so the later steps still see it.
  if (commandActive == 0 && tokens.size() == 1) {
    std::string resolved = CommandIndex::resolve(tokens.front());
    if (!resolved.empty()) tokens.front() = std::move(resolved);
  }
  if (commandActive == 0 && !tokens.empty()) {
    // The tokens may hold the resolved name by now, while line is still the text as typed.
    if (std::optional<CommandReply> reply = runInPlace(tokens, line)) return std::move(*reply);
  }

  if (commandActive != 0 && tokens.empty()) {
    // Taken before handleToken, because the token may end the command and the test below needs the
    // name that was active when the empty line came.
    const bool wasLine = activeName == "LINE";
    // An empty line passes the recalled number if there is one, otherwise an empty token.
    CommandReply reply = handleToken(hasRecalledNumber() ? recalledNumberText() : std::string());
    // The selection and the last line point are dropped when the empty line really ended LINE; a
    // refused token or a command that goes on leaves them alone.
    if (wasLine && reply.ok && commandActive == 0) {
      document->clearSelection();
      document->lastLinePoint.reset();
    }
    return reply;
  }
  // Feeding starts at token 0, since no word of this line is a command name. The empty reply is a
  // placeholder: there is at least one token here, so the loop replaces it.
  if (commandActive != 0) return feedTokens(tokens, 0, CommandReply{});
  if (tokens.empty()) return repeatLastCommand();

  // Both names are put back if the start is refused, so a failed word does not become what the
  // next empty line repeats.
  const std::string savedLastName = lastName;
  const std::string savedPreviousName = previousName;
  CommandReply reply = startCommand(resolveCommandAlias(tokens.front()));
  // Arguments begin at token 1. Without any, the reply of the start itself is returned. A refused
  // argument does not restore the saved names, because the command did start.
  if (reply.ok) return feedTokens(tokens, 1, std::move(reply));
  // A refused start can leave a command active. It is cancelled before the names are restored, so
  // the saved values are the last ones written.
  if (commandActive != 0) cancel();
  lastName = savedLastName;
  previousName = savedPreviousName;
  return reply;
}

// Feeds tokens from `first` on while the command runs; a refused token is cut from the running
// line and ends the feed.
CommandReply CommandRuntime::feedTokens(const std::vector<std::string>& tokens, std::size_t first,
                                        CommandReply reply) {
  // The loop also stops when a token ends the command; the tokens left over are dropped and do not
  // start another command.
  for (std::size_t i = first; i < tokens.size() && commandActive != 0; ++i) {
    const std::size_t lineLength = currentLine.size();
    noteCommandText(tokens[i]);
    reply = handleToken(tokens[i]);
    if (!reply.ok) {
      // The handler may have shortened currentLine itself. With 10 characters before the token and
      // none after it, the smaller value 0 is used, where resize(10) would pad the line with zero
      // bytes.
      currentLine.resize(std::min(lineLength, currentLine.size()));
      break;
    }
  }
  return reply;
}

CommandReply CommandRuntime::repeatLastCommand() {
  if (!isRepeatableCommand(lastName)) {
    CommandReply reply;
    reply.message = kIdlePrompt;
    return reply;
  }
  // Detailed repetition runs the whole last line again with its arguments. The copy is needed
  // because execute works on a view, and lastLine may be rewritten while that view is in use.
  if (repeatDetailed && !lastLine.empty()) return execute(std::string(lastLine));
  CommandReply reply = startCommand(lastName);
  if (!reply.ok && commandActive != 0) cancel();
  return reply;
}

// An empty result means that no in-place command took the line, and execute goes on to start it as
// an ordinary command. LAYERMETA and SOLAR give a reply in every case, while the other handlers
// may decline and pass the line on. Hatch is asked before SOLAR, so it sees that line first.
std::optional<CommandReply> CommandRuntime::runInPlace(const std::vector<std::string>& tokens,
                                                       std::string_view line) {
  // Just this copy is folded to upper case; the handlers get the tokens and the line unfolded, as
  // the solar words depend on letter case.
  const std::string word = asciiUpperCopy(tokens.front());
  if (word == "LAYERMETA") return layerMeta(*document, tokens);
  if (word == "LEAKSIM") {
    if (std::optional<CommandReply> reply = runTypedLeakSimulation(tokens)) return reply;
  }
  if (std::optional<CommandReply> reply = runHatchInPlace(tokens, line)) return reply;
  if (word == "SOLAR") return solarSwitch(tokens);
  if (std::optional<CommandReply> reply = runMake2DInPlace(tokens, line)) return reply;
  if (std::optional<CommandReply> reply = runSolarInPlace(tokens, line)) return reply;
  return std::nullopt;
}

}  // namespace kv
