// The notice feed's address check, its reader and the panel's fallback texts.
#include "app/feeds/live_notice.h"

#include <unordered_set>

#include "app/feeds/safe_display_text.h"
#include "core/diagnostics/fail_with_reason.h"
#include "core/json/json_reader.h"
#include "core/json/json_value.h"

#ifndef KV_NOTICE_FEED_HOST
#error "KV_NOTICE_FEED_HOST names the host of the maker's notice feed"
#endif

namespace kv::ui_common::live_notice {
namespace {

// Decides which address the notice feed may be fetched from, turns a fetched body into notices,
// and words the panel while it has none. parseFeed narrows step by step: size, JSON within the
// depth and node limits, outer shape, then every notice's required and optional members. The first
// fault ends the reading, so a feed is taken whole or not at all. Nothing here keeps state between
// calls.
constexpr std::uint64_t kFeedDepthLimit = 8;
constexpr std::uint64_t kFeedNodeLimit = 500;
constexpr char kFeedPath[] = "/api/notices/v1";
constexpr char kFeedShape[] = "expected {version:1,notices:[...]}";
constexpr char kBadFields[] = "missing, invalid or oversized notice fields";

// Leaves out '?', '#', '/' and '.', so a query cannot start a fragment or hold a second '?'. Other
// characters have to come percent-encoded, as %20 for a space.
bool isQueryByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%' ||
         c == '&' || c == '-' || c == '=' || c == '_';
}

// The string member key of object when it is display text of at most maxBytes.
const std::string* displayMember(const JsonValue& object, std::string_view key,
                                 std::size_t maxBytes) {
  // Null covers a missing member, a value that is no string, and text isSafeDisplayText refuses.
  // The kind is tested first because std::get throws on another type. The result points into the
  // parsed tree, so readNotice copies it.
  const JsonValue* value = JsonValue::find(&object, key);
  if (!value || value->kind() != JsonValue::kString) return nullptr;
  const std::string& text = std::get<std::string>(value->data);
  return isSafeDisplayText(text, maxBytes) ? &text : nullptr;
}

bool readNotice(const JsonValue& element, Notice& notice, std::string* error) {
  if (element.kind() != JsonValue::kObject) return failWithReason(error, kBadFields);
  const std::string* id = displayMember(element, "id", kMaxNoticeIdBytes);
  const std::string* title = displayMember(element, "title", kMaxNoticeTitleBytes);
  const std::string* body = displayMember(element, "body", kMaxNoticeBodyBytes);
  if (!id || !title || !body) return failWithReason(error, kBadFields);
  notice.id = *id;
  notice.title = *title;
  notice.body = *body;
  return true;
}

// The optional members: a priority or time of another type than a string is ignored.
bool readOptionalMembers(const JsonValue& element, Notice& notice, std::string* error) {
  // A priority of 5 is ignored and leaves kPriorityInfo, but the string "urgent" fails the whole
  // feed.
  if (const JsonValue* priority = JsonValue::find(&element, "priority");
      priority && priority->kind() == JsonValue::kString) {
    const std::string& name = std::get<std::string>(priority->data);
    if (name == "info") {
      notice.priority = kPriorityInfo;
    } else if (name == "important") {
      notice.priority = kPriorityImportant;
    } else if (name == "critical") {
      notice.priority = kPriorityCritical;
    } else {
      return failWithReason(error, "unknown notice priority");
    }
  }
  if (const JsonValue* updated = JsonValue::find(&element, "updated_at");
      updated && updated->kind() == JsonValue::kString) {
    const std::string& text = std::get<std::string>(updated->data);
    if (!isSafeDisplayText(text, kMaxNoticeUpdatedAtBytes))
      return failWithReason(error, "invalid updated_at");
    notice.updatedAt = text;
  }
  return true;
}

}  // namespace

std::string builtInFeedUrl() {
  return std::string("https://") + KV_NOTICE_FEED_HOST + kFeedPath;
}

bool isAllowedFeedUrl(std::string_view url) {
  if (url.size() > kMaxFeedUrlBytes) return false;
  const std::string base = builtInFeedUrl();
  if (!url.starts_with(base)) return false;
  // A matching prefix is not enough: the base followed by "2" leaves "2" and is refused, while
  // "?since=5" loses its '?' and has the rest checked byte by byte. A lone "?" passes. feedRequest
  // cuts the query off at the same length, so it relies on this exact prefix.
  std::string_view rest = url.substr(base.size());
  if (rest.empty()) return true;
  if (rest.front() != '?') return false;
  rest.remove_prefix(1);
  for (const char c : rest)
    if (!isQueryByte(c)) return false;
  return true;
}

bool parseFeed(std::string_view body, std::vector<Notice>& notices, std::string* error) {
  if (body.size() > kMaxFeedBytes) return failWithReason(error, "feed too large");
  JsonReader reader;
  reader.text = body;
  reader.byteLimit = kMaxFeedBytes;
  reader.depthLimit = kFeedDepthLimit;
  reader.nodeLimit = kFeedNodeLimit;
  JsonValue root;
  std::string jsonError;
  if (!reader.parse(root, &jsonError)) return failWithReason(error, "invalid JSON: " + jsonError);
  const JsonValue* version = JsonValue::find(&root, "version");
  const JsonValue* list = JsonValue::find(&root, "notices");
  // Each kind test stands before the std::get that depends on it. Numbers are held as double, so 1
  // and 1.0 both pass, while the string "1" fails.
  if (!version || version->kind() != JsonValue::kNumber || std::get<double>(version->data) != 1.0 ||
      !list || list->kind() != JsonValue::kArray)
    return failWithReason(error, kFeedShape);
  const JsonValue::Array& elements = std::get<JsonValue::Array>(list->data);
  if (elements.size() > kMaxFeedNotices) return failWithReason(error, "too many notices");

  // Collected aside, so a fault in the last notice leaves the caller's list as it was. An empty
  // array is valid and replaces that list with an empty one.
  std::vector<Notice> read;
  std::unordered_set<std::string> ids;
  for (const JsonValue& element : elements) {
    Notice notice;
    if (!readNotice(element, notice, error)) return false;
    // insert().second is false when an earlier notice has the same id; one repeat refuses the
    // whole feed.
    if (!ids.insert(notice.id).second) return failWithReason(error, "duplicate notice id");
    if (!readOptionalMembers(element, notice, error)) return false;
    read.push_back(std::move(notice));
  }
  notices = std::move(read);
  return true;
}

std::string statusText(bool configured, bool inFlight, std::string_view status) {
  if (!configured) return "Notices not connected";
  // Tested before the status, so the result of an earlier refresh is not shown while a new one
  // runs. The strings below must match what Controller keeps in status_; its two failure texts
  // reach the last line.
  if (inFlight) return "Checking notices";
  if (status == "Connected") return "No current notices";
  if (status == "Not configured") return "Not checked yet";
  return "Notice feed not available";
}

// Tests the same conditions in the same order as statusText, so headline and detail describe one
// state; a status added to one needs its branch in the other.
std::string detailText(bool configured, bool inFlight, std::string_view status) {
  if (!configured) return "Configure the Ostrelin notice feed to receive updates.";
  if (inFlight) return "Fetching announcements from the configured feed.";
  if (status == "Connected")
    return "No announcements were returned by the latest successful refresh.";
  if (status == "Not configured") return "Waiting for the first refresh of the configured feed.";
  return "The latest notices could not be confirmed. Use Refresh to retry.";
}

}  // namespace kv::ui_common::live_notice
