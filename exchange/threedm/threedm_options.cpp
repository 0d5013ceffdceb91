/*
 * Turns an import's view mode into a display label and keeps a report's message list bounded.
 */
#include "exchange/threedm/threedm_options.h"

namespace kv {

std::string threeDmViewLabel(const ThreeDmOptions& options) {
  switch (static_cast<ThreeDmView>(options.viewMode)) {
    case ThreeDmView::WorldXY:
      return "World XY";
    case ThreeDmView::Top:
      return "Top";
    case ThreeDmView::Front:
      return "Front";
    case ThreeDmView::Right:
      return "Right";
    case ThreeDmView::Left:
      return "Left";
    case ThreeDmView::Back:
      return "Back";
    case ThreeDmView::Bottom:
      return "Bottom";
    case ThreeDmView::Perspective:
      return "Perspective";
    case ThreeDmView::NamedView:
      return options.viewName.empty() ? "Named View" : options.viewName;
  }
  // Reached when viewMode holds a number without an enumerator, such as 12: the cast accepts it
  // and no case matches.
  return "World XY";
}

void ThreeDmImportReport::addMessage(std::string line) {
  if (messages.size() < kMaxThreeDmReportMessages) messages.push_back(std::move(line));
}

}  // namespace kv
