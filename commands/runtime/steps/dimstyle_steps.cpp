// DIMSTYLE: shows the drawing's dimension style, or changes one setting named by an option word.
#include <cmath>
#include <optional>
#include <string>

#include "commands/runtime/command_input.h"
#include "commands/runtime/number_text.h"
#include "commands/runtime/steps/step_families.h"
#include "core/layers/layer_color_text.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Handles a two-token exchange: the first token picks an option and is kept upper-cased in
// layerWords, the second is its value and changes the document's dimStyle. An empty first token or
// SHOW ends the command at once with a one-line report. Color and terminator values are parsed in
// the token handler itself, while the numeric options pass through setNumber on a copy of the
// style. Reports finish with false, changes with true.
std::string styleReport(const DimensionStyle& style) {
  // The report gives one size: the tick size when terminator is 1, the arrow size otherwise.
  const bool tick = style.terminator == 1;
  return "DIMSTYLE " + style.name + " | text=" + generalNumberText(style.textHeight, 6) +
         " | terminator=" + (tick ? "ARCHTICK" : "ARROW") +
         " | size=" + generalNumberText(tick ? style.tickSize : style.arrowSize, 6) +
         " | precision=" + std::to_string(style.precision) +
         " | color=" + formatColorHex(style.color);
}

// Stores a numeric setting; the refusal text when the value does not fit the option.
std::optional<std::string> setNumber(DimensionStyle& style, const std::string& option,
                                     double value) {
  if (option == "TEXT" || option == "TEXTHEIGHT") {
    // Written as a negated test so that NaN is refused too; value <= 0.0 would let it through.
    if (!(value > 0.0)) return "Text height must be positive.";
    style.textHeight = value;
  } else if (option == "ARROW" || option == "ARROWSIZE") {
    if (!(value > 0.0)) return "Arrow size must be positive.";
    style.arrowSize = value;
  } else if (option == "TICK" || option == "TICKSIZE") {
    if (!(value > 0.0)) return "Architectural tick size must be positive.";
    style.tickSize = value;
  } else if (option == "TICKANGLE") {
    if (!(value > 0.0 && value < 180.0)) return "Tick angle must be between 0 and 180 degrees.";
    style.tickAngle = value;
  } else if (option == "PRECISION") {
    // The range is tested before rounding, so 8.4 is refused rather than rounded down to 8, and
    // the cast below gets a value from 0 to 8. An accepted 2.5 is stored as 3.
    if (!(value >= 0.0 && value <= 8.0)) return "Precision 0..8";
    style.precision = static_cast<std::uint32_t>(std::round(value));
  } else if (option == "EXTOFFSET") {
    if (!(value >= 0.0)) return "Extension offset >= 0";
    style.extensionOffset = value;
  } else if (option == "EXTOVER") {
    if (!(value >= 0.0)) return "Extension overrun >= 0";
    style.extensionOverrun = value;
  } else {
    // The first token is stored unchecked, so an unknown option word is refused here, once a
    // numeric value has followed it.
    return "DIMSTYLE option [SHOW/Text/Arrow/Type/Tick/TickAngle/Precision/Color/ExtOffset/"
           "ExtOver]";
  }
  return std::nullopt;
}

Reply dimStyleToken(CommandRuntime& r, const std::string& token) {
  DimensionStyle& style = r.document->dimStyle;
  if (r.layerWords.empty()) {
    const std::string word = asciiUpperCopy(token);
    if (word.empty() || word == "SHOW") return r.finishCommand(styleReport(style), false);
    // Upper-casing here lets the later comparisons, in setNumber too, use capitals alone.
    r.layerWords.push_back(word);
    return r.stepReply(false);
  }
  const std::string& option = r.layerWords.front();
  if (option == "COLOR") {
    const std::optional<std::uint32_t> color = parseColorHex(token);
    if (!color) return Reply::failure("DIMSTYLE COLOR #RRGGBB");
    style.color = *color;
    return r.finishCommand("DIMSTYLE color updated", true);
  }
  // TICK as an option word sets a size; as a value of TYPE it chooses the terminator.
  if (option == "TYPE" || option == "TERMINATOR") {
    const std::string value = asciiUpperCopy(token);
    if (value == "ARCH" || value == "ARCHITECTURAL" || value == "ARCHITECTURALTICK" ||
        value == "ARCHTICK" || value == "TICK") {
      style.terminator = 1;
    } else if (value == "ARROW") {
      style.terminator = 0;
    } else {
      return Reply::failure("DIMSTYLE TYPE [Arrow/ArchitecturalTick]");
    }
    return r.finishCommand("DIMSTYLE terminator updated", true);
  }
  const std::optional<double> value = parseDouble(token);
  if (!value) return Reply::failure("DIMSTYLE value required.");
  // setNumber works on a copy, which replaces the live style only after the value has been
  // accepted.
  DimensionStyle changed = style;
  if (const std::optional<std::string> refused = setNumber(changed, option, *value)) {
    return Reply::failure(*refused);
  }
  style = changed;
  return r.finishCommand("DIMSTYLE updated", true);
}

}  // namespace

void addDimStyleSteps(BranchTable& table) {
  table["DIMSTYLE"].handleToken = dimStyleToken;
}

}  // namespace kv
