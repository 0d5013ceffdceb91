// The maker's notice feed as the NOTICE panel reads it: the one address it may be fetched from,
// the strict reader of the feed document, and the texts the panel shows without notices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::ui_common::live_notice {

// Bounds of the feed and its fields, in bytes; larger means damage or abuse, not news.
inline constexpr std::size_t kMaxFeedBytes = 65536;
inline constexpr std::size_t kMaxFeedNotices = 8;
inline constexpr std::size_t kMaxNoticeIdBytes = 80;
inline constexpr std::size_t kMaxNoticeTitleBytes = 140;
inline constexpr std::size_t kMaxNoticeBodyBytes = 800;
inline constexpr std::size_t kMaxNoticeUpdatedAtBytes = 48;
inline constexpr std::size_t kMaxFeedUrlBytes = 512;

inline constexpr std::int32_t kPriorityInfo = 0;
inline constexpr std::int32_t kPriorityImportant = 1;
inline constexpr std::int32_t kPriorityCritical = 2;

struct Notice {
  std::string id;
  std::string title;
  std::string body;
  std::string updatedAt;  // free text, possibly empty
  std::int32_t priority = kPriorityInfo;

  friend bool operator==(const Notice&, const Notice&) = default;
};

// "https://" + the feed host fixed when the program was built + "/api/notices/v1".
std::string builtInFeedUrl();

// The built-in address, alone or followed by "?" and a query of ASCII letters, digits and
// "%&-=_", at most 512 bytes in all.
bool isAllowedFeedUrl(std::string_view url);

// Reads a feed document into notices (replaced only on success); false with the first fault in
// error.
bool parseFeed(std::string_view body, std::vector<Notice>& notices, std::string* error);

// What the panel says while it has no notices to list: a headline and a line of detail, by
// whether a feed is configured, a refresh runs, and the last status.
std::string statusText(bool configured, bool inFlight, std::string_view status);
std::string detailText(bool configured, bool inFlight, std::string_view status);

}  // namespace kv::ui_common::live_notice
