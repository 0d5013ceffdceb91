// The notices card under the NOTICE button: the feed's status, up to two notices (or what the
// panel says without any), and the Close and Refresh buttons. Notice texts are drawn as plain
// text, never as markup.
#include <algorithm>
#include <string>

#include "app/feeds/live_notice.h"
#include "app/feeds/notice_controller.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {

using platform::CanvasRect;
using platform::TextAlignment;

namespace {

namespace notices = ui_common::live_notice;

// Notices start here and take this much height each; one whose body would pass kNoticesEnd is
// left out, so two fit.
constexpr float kFirstNoticeTop = 119.0f;
constexpr float kNoticeStep = 68.0f;
constexpr float kNoticesEnd = 307.0f;

std::string severityPrefix(std::int32_t priority) {
  if (priority == notices::kPriorityCritical) return "[CRITICAL] ";
  if (priority == notices::kPriorityImportant) return "[IMPORTANT] ";
  return {};
}

}  // namespace

void UiRenderer::drawNoticesPanel(float width, const notices::Controller& feed) {
  if (!target()) return;
  const float x = std::max(width - 460.0f, 10.0f);
  drawCardSurface({x, 50.0f, x + 440.0f, 355.0f}, 11.0f);
  drawText("Ostrelin Notices", {x + 12.0f, 55.0f, x + 322.0f, 87.0f}, titleFormat.get(),
           textColor(), TextAlignment::Leading);
  drawFieldBox({x + 354.0f, 60.0f, x + 428.0f, 90.0f}, 6.0f, 1.0f, "Close");

  const bool configured = !feed.url().empty();
  drawText(configured ? std::string_view(feed.status()) : "Live feed: not configured",
           {x + 12.0f, 91.0f, x + 428.0f, 115.0f}, smallFormat.get(), textMutedColor(),
           TextAlignment::Leading);
  if (feed.display().empty()) {
    drawText(notices::statusText(configured, feed.inFlight(), feed.status()),
             {x + 12.0f, 119.0f, x + 428.0f, 148.0f}, smallBoldFormat.get(), textColor(),
             TextAlignment::Leading);
    drawText(notices::detailText(configured, feed.inFlight(), feed.status()),
             {x + 12.0f, 148.0f, x + 428.0f, 196.0f}, smallFormat.get(), textMutedColor(),
             TextAlignment::Leading);
  } else {
    float y = kFirstNoticeTop;
    for (const notices::Notice& notice : feed.display()) {
      if (y + 63.0f > kNoticesEnd) break;
      drawText(severityPrefix(notice.priority) + notice.title,
               {x + 12.0f, y, x + 428.0f, y + 27.0f}, smallBoldFormat.get(), textColor(),
               TextAlignment::Leading);
      drawText(notice.body, {x + 12.0f, y + 28.0f, x + 428.0f, y + 64.0f}, smallFormat.get(),
               textMutedColor(), TextAlignment::Leading);
      y += kNoticeStep;
    }
  }
  drawFieldBox({x + 12.0f, 314.0f, x + 128.0f, 344.0f}, 6.0f, 1.0f,
               configured ? "Refresh" : "No server set");
}

}  // namespace kv::ui
