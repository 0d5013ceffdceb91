// The notice feed's reader over arbitrary response bodies: it never crashes, and what it accepts
// holds only safe display text within the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/feeds/live_notice.h"
#include "app/feeds/safe_display_text.h"

namespace feed = kv::ui_common::live_notice;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::vector<feed::Notice> notices;
  std::string error;
  if (!feed::parseFeed(body, notices, &error)) return 0;
  if (notices.size() > feed::kMaxFeedNotices) std::abort();
  for (const feed::Notice& notice : notices) {
    if (!kv::ui_common::isSafeDisplayText(notice.id, feed::kMaxNoticeIdBytes) ||
        !kv::ui_common::isSafeDisplayText(notice.title, feed::kMaxNoticeTitleBytes) ||
        !kv::ui_common::isSafeDisplayText(notice.body, feed::kMaxNoticeBodyBytes))
      std::abort();
    if (notice.priority < feed::kPriorityInfo || notice.priority > feed::kPriorityCritical)
      std::abort();
  }
  return 0;
}
