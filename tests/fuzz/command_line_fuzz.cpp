// libFuzzer target for typed command lines: each line of an input goes through one runtime (and
// so through the steps of the drawing, layer, block, text, style and modify commands), whose
// replies, prompts and state must stay consistent, each of its tokens through the number, id,
// point, yes/no and name-list readers, and the points typed in a row through the three-point arcs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/runtime/command_index.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/command_line_text.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/three_point_arcs.h"
#include "core/geometry/quantize.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace {

using namespace kv;

bool onCoordinateStep(Vec2 point) {
  return std::isfinite(point.x) && std::isfinite(point.y) &&
         point.x == quantizeCoordinate(point.x) && point.y == quantizeCoordinate(point.y);
}

// Empty when every reader's answer for the token keeps its promise.
std::string checkTokenReaders(const CommandRuntime& runtime, const std::string& token) {
  const std::optional<double> number = parseDouble(token);
  if (number && !std::isfinite(*number)) return "non-finite number";
  if (number != parseFiniteDouble(token)) return "number readers disagree";
  if (parseEntityId(token) == std::uint64_t{0}) return "entity id 0";
  if (parseBoolWord(token) && token.size() > 5) return "yes or no word too long";
  for (const std::optional<Vec2>& base : {std::optional<Vec2>(), std::optional<Vec2>({5.0, 5.0})}) {
    const std::optional<Vec2> point = parsePointText(token, base);
    if (point && !onCoordinateStep(*point)) return "point off the coordinate step";
  }
  const std::optional<Vec2> read = runtime.readPoint(token);
  if (read && !(std::isfinite(read->x) && std::isfinite(read->y))) return "non-finite point";
  for (const std::string& name : splitNameList(token)) {
    if (name.empty() || name.front() == ' ' || name.back() == '\t' ||
        name.find_first_of(",;|") != std::string::npos) {
      return "name list piece not trimmed or split";
    }
  }
  return {};
}

// Empty when the arcs through three typed points are finite and within their bounds.
std::string checkThreePointArcs(Vec2 start, Vec2 through, Vec2 end) {
  if (const std::optional<CircularCurveParams> arc =
          arcSourceFromThreePoints(start, through, end)) {
    if (!std::isfinite(arc->center.x) || !std::isfinite(arc->center.y) ||
        !std::isfinite(arc->start) || !(std::fabs(arc->sweep) < 2.0 * 3.14159265358979324)) {
      return "arc out of bounds";
    }
  }
  const std::optional<double> bulge = bulgeThroughThreePoints(start, through, end);
  if (bulge && !(std::fabs(*bulge) <= 1e6)) return "bulge out of bounds";
  return {};
}

// Runs each line of the text through a fresh runtime; empty when every reply and the runtime
// state after it are consistent.
std::string checkTypedLines(std::string_view text) {
  Document document;
  CommandRuntime runtime(document);
  std::vector<Vec2> typed;  // the last two points typed
  std::size_t lines = 0;
  while (!text.empty() && lines++ < 64) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    const CommandReply reply = runtime.execute(line);
    if (reply.kind < 0 || reply.kind > kReplyListOverlay) return "reply kind out of range";
    if (reply.kind != kReplyNothing && !reply.ok) return "failed host request";
    if (runtime.commandActive == 0 &&
        (!runtime.activeName.empty() || runtime.prompt != kIdlePrompt)) {
      return "idle runtime with a command";
    }
    if (runtime.commandActive != 0 && runtime.activeName.empty()) return "unnamed command";
    if (runtime.commandActive != 0 && runtime.prompt.empty()) return "command without a prompt";
    for (const CommandSuggestion& suggestion : CommandIndex::suggest(line, 5)) {
      if (suggestion.score == kNoCommandMatch) return "suggested a non-match";
    }
    const std::string expanded = expandCommandAlias(line);
    if (expanded.empty() != line.empty()) return "alias expansion lost the line";
    CommandIndex::complete(line);
    CommandIndex::runtimeName(line);
    // Commands reset the last point; direct distance needs one and a cursor.
    runtime.lastPoint = Vec2{1.0, 2.0};
    runtime.setCursorPoint(Vec2{4.0, 6.0});
    for (const std::string& token : tokenizeCommandLine(line)) {
      if (std::string fault = checkTokenReaders(runtime, token); !fault.empty()) return fault;
      const std::optional<Vec2> point = parsePointText(token, std::nullopt);
      if (!point) continue;
      if (typed.size() == 2) {
        if (std::string fault = checkThreePointArcs(typed[0], typed[1], *point); !fault.empty()) {
          return fault;
        }
        typed.erase(typed.begin());
      }
      typed.push_back(*point);
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::string fault = checkTypedLines(text); !fault.empty()) {
    std::fprintf(stderr, "command_line_fuzz: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
