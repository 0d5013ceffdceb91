// TEXT and MTEXT: an insertion point, then the text itself placed with the drawing's text
// defaults.
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Every backslash-P becomes a line feed, scanning on after each replacement.
std::string paragraphsToLines(const std::string& text) {
  // Two characters shrink to one and none grow, so the text never becomes longer than the space
  // reserved.
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bounds test keeps a backslash at the very end as an ordinary character. The input a\Pb
    // gives a, a line feed and b; a lower-case p is not matched.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'P') {
      lines.push_back('\n');
      ++i;
    } else {
      lines.push_back(text[i]);
    }
  }
  return lines;
}

Reply textToken(CommandRuntime& r, const std::string& token) {
  const bool multiline = r.activeName == "MTEXT";
  if (r.step == 0) {
    return takeFirstPoint(
        r, token, multiline ? "Specify MTEXT insertion point:" : "Specify text insertion point:");
  }
  // A refused text leaves the step and the stored point alone, so only the text has to be given
  // again.
  if (token.empty()) return Reply::failure("Text cannot be empty.");
  Document& drawing = *r.document;
  // Paragraph codes are replaced for MTEXT only; TEXT keeps them as typed. Without a result
  // nothing has been added to the store yet.
  std::optional<std::pair<std::string, std::string>> styled =
      resolveTextStyleForContent(multiline ? paragraphsToLines(token) : token, drawing.textFont);
  if (!styled) return Reply::failure("TEXT input is not valid Unicode UTF-8.");
  Vec2 position = r.points.front();
  // The drawing keeps its text rotation in degrees, while radians are passed on: 90 becomes about
  // 1.5708.
  const std::uint64_t id = drawing.store.addText(
      position, std::move(styled->first), drawing.textHeight,
      drawing.textRotation * std::numbers::pi / 180.0, drawing.defaultEntityStyle(),
      std::move(styled->second), multiline ? 1 : 0, multiline ? drawing.mtextWidth : 0.0,
      drawing.textLineSpacing);
  drawing.setEntitySelection({id});
  return r.finishCommand(r.activeName + " created " + idText(id), true);
}

}  // namespace

void addTextSteps(BranchTable& table) {
  table["TEXT"].handleToken = textToken;
  table["MTEXT"].handleToken = textToken;
}

}  // namespace kv
