// The notice feed's reader, its address check, the display-text rule for network text, and the
// NOTICE panel's texts without notices.
#include "app/feeds/live_notice.h"

#include <gtest/gtest.h>

#include "app/feeds/safe_display_text.h"

namespace kv::ui_common::live_notice {
namespace {

// Each table pairs an input with the outcome expected of one function, and most rows change a
// single thing so that a failure points to one rule. The helpers below build feeds from raw JSON
// text, which lets a test place wrong types and broken members exactly where it wants them. Limits
// are tried on both sides: the last accepted size and the first refused one.
TEST(SafeDisplayText, AcceptsPrintableTextAndWellFormedUtf8Only) {
  // The limit is inclusive, 80 passing and 81 not, and empty text is refused. Tab and line feed
  // are the control characters let through here. Of the malformed sequences, C0 AF spells a
  // one-byte character in two, ED A0 80 is the surrogate U+D800, F4 90 80 80 is 0x110000, one past
  // the last code point, and E2 82 lacks the third byte its lead announces.
  const struct {
    std::string text;
    std::size_t limit;
    bool safe;
  } cases[] = {
      {"Plain text", 80, true},
      {"tab\tand\nline feed", 80, true},
      {"한글 공지 ü €", 80, true},
      {"\xF0\x9F\x98\x80 four bytes", 80, true},
      {std::string(80, 'a'), 80, true},
      {std::string(81, 'a'), 80, false},
      {"", 80, false},
      {"carriage\rreturn", 80, false},
      {"delete\x7F", 80, false},
      {"bell\x07", 80, false},
      {"a <b>", 80, false},
      {"a > b", 80, false},
      {"overlong \xC0\xAF", 80, false},
      {"surrogate \xED\xA0\x80", 80, false},
      {"beyond \xF4\x90\x80\x80", 80, false},
      {"cut \xE2\x82", 80, false},
      {"stray \x80", 80, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isSafeDisplayText(c.text, c.limit), c.safe);
  }
}

TEST(FeedUrl, OnlyTheBuiltInAddressWithAPlainQueryIsAllowed) {
  const std::string base = builtInFeedUrl();
  EXPECT_EQ(base, "https://kalvenor.org/api/notices/v1");
  // The address has 35 characters and "?q=" adds 3, so 474 letters fill it to exactly 512, the
  // longest allowed. One more letter makes the refused 513.
  const std::string padded = base + "?q=" + std::string(512 - base.size() - 3, 'a');
  // A query may be empty, but a slash, a dot or a space in it is refused. The rows ending in "2"
  // and "/" and the host with a longer tail all begin like the allowed address or its host, so a
  // comparison of the beginning alone would not be enough.
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {base, true},
      {base + "?lang=ko&ch=beta", true},
      {base + "?a%20b-c_d", true},
      {base + "?", true},
      {padded, true},
      {padded + "a", false},
      {base + "?lang=ko/x", false},
      {base + "?v=1.2", false},
      {base + "?a b", false},
      {base + "/", false},
      {base + "2", false},
      {base + "#top", false},
      {"http://kalvenor.org/api/notices/v1", false},
      {"https://evil.example/api/notices/v1", false},
      {"https://kalvenor.org.evil.example/api/notices/v1", false},
      {"https://kalvenor.org/api/notices/v2", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(isAllowedFeedUrl(c.url), c.allowed);
  }
}

// extra is raw JSON placed before the closing brace, so it has to begin with a comma. Nothing is
// escaped.
std::string noticeJson(const std::string& id, const std::string& extra = "") {
  return "{\"id\":\"" + id + "\",\"title\":\"Title " + id + "\",\"body\":\"Body of " + id + "\"" +
         extra + "}";
}

// version is inserted as JSON text: 2 becomes a number, while a quoted 1 becomes a string.
std::string feedOf(const std::vector<std::string>& notices, const std::string& version = "1") {
  std::string json = "{\"version\":" + version + ",\"notices\":[";
  for (std::size_t i = 0; i < notices.size(); ++i)
    json += (i ? "," : "") + notices[i];
  return json + "]}";
}

std::vector<std::string> numberedNotices(int count) {
  std::vector<std::string> notices;
  for (int i = 0; i < count; ++i)
    notices.push_back(noticeJson("n" + std::to_string(i)));
  return notices;
}

TEST(ParseFeed, ReadsEightNoticesWithTheirOptionalMembers) {
  // Six plain notices and the two below make eight, the most a feed may hold.
  std::vector<std::string> notices = numberedNotices(6);
  notices.push_back(noticeJson("c", ",\"priority\":\"critical\",\"updated_at\":\"2026-12-18\""));
  notices.push_back(noticeJson("i", ",\"priority\":7,\"updated_at\":12,\"extra\":[1,2]"));
  // substr(1) drops the feed's own opening brace, so the unknown member comes first in the same
  // object and has to be skipped with its nested value.
  const std::string body = "{\"ignored\":{\"deep\":true}," + feedOf(notices).substr(1);
  std::vector<Notice> read;
  std::string error;
  ASSERT_TRUE(parseFeed(body, read, &error)) << error;
  ASSERT_EQ(read.size(), 8u);
  EXPECT_EQ(read[0], (Notice{"n0", "Title n0", "Body of n0", "", kPriorityInfo}));
  EXPECT_EQ(read[6].priority, kPriorityCritical);
  EXPECT_EQ(read[6].updatedAt, "2026-12-18");
  EXPECT_EQ(read[7].priority, kPriorityInfo);  // a number is no priority name
  EXPECT_EQ(read[7].updatedAt, "");

  // read still holds the eight notices from above; index 0 being the important one shows that a
  // successful parse replaces the list and does not append to it.
  const std::string important = feedOf({noticeJson("a", ",\"priority\":\"important\"")});
  ASSERT_TRUE(parseFeed(important, read, &error));
  EXPECT_EQ(read[0].priority, kPriorityImportant);
}

// The first fault names itself and the previous notices stay.
TEST(ParseFeed, RefusesFeedsThatBreakTheFormat) {
  const std::string title141(141, 't');
  // The version must be the number 1, not the text. In the id, the escaped \r turns into a real
  // carriage return only after JSON decoding, so the text check has to follow it. Priority names
  // are case-sensitive, and an unknown name is an error where a wrong type was ignored above;
  // updated_at behaves alike, an empty string being refused. The 65,537 spaces are not JSON
  // either, so their message shows that the size is checked first.
  const struct {
    std::string body;
    const char* error;
  } cases[] = {
      {feedOf(numberedNotices(9)), "too many notices"},
      {feedOf({}, "2"), "expected {version:1,notices:[...]}"},
      {feedOf({}, "\"1\""), "expected {version:1,notices:[...]}"},
      {"{\"notices\":[]}", "expected {version:1,notices:[...]}"},
      {"{\"version\":1,\"notices\":{}}", "expected {version:1,notices:[...]}"},
      {"[1]", "expected {version:1,notices:[...]}"},
      {feedOf({"{\"id\":\"a\",\"title\":\"" + title141 + "\",\"body\":\"b\"}"}),
       "missing, invalid or oversized notice fields"},
      {feedOf({"{\"id\":\"a\",\"title\":\"t\",\"body\":\"a <b> c\"}"}),
       "missing, invalid or oversized notice fields"},
      {feedOf({"{\"id\":\"a\\r\",\"title\":\"t\",\"body\":\"b\"}"}),
       "missing, invalid or oversized notice fields"},
      {feedOf({"{\"id\":\"a\",\"title\":\"t\"}"}), "missing, invalid or oversized notice fields"},
      {feedOf({"{\"id\":1,\"title\":\"t\",\"body\":\"b\"}"}),
       "missing, invalid or oversized notice fields"},
      {feedOf({"\"notice\""}), "missing, invalid or oversized notice fields"},
      {feedOf({noticeJson("a"), noticeJson("a")}), "duplicate notice id"},
      {feedOf({noticeJson("a", ",\"priority\":\"urgent\"")}), "unknown notice priority"},
      {feedOf({noticeJson("a", ",\"priority\":\"Info\"")}), "unknown notice priority"},
      {feedOf({noticeJson("a", ",\"updated_at\":\"\"")}), "invalid updated_at"},
      {feedOf({noticeJson("a", ",\"updated_at\":\"" + std::string(49, '1') + "\"")}),
       "invalid updated_at"},
      {std::string(65537, ' '), "feed too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The old notice makes a partial write visible: a refused feed must leave the list exactly as
    // it was.
    std::vector<Notice> read = {{"old", "Old", "Kept", "", kPriorityInfo}};
    std::string error;
    EXPECT_FALSE(parseFeed(c.body, read, &error));
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].id, "old");
  }
  std::vector<Notice> read;
  std::string error;
  EXPECT_FALSE(parseFeed("{\"version\":1,", read, &error));
  // Only the beginning is compared, because the rest is the JSON reader's own wording.
  EXPECT_TRUE(error.starts_with("invalid JSON: ")) << error;
}

TEST(ParseFeed, AFeedOfExactly65536BytesIsRead) {
  std::string body = feedOf({noticeJson("a")});
  // Spaces after the closing brace are valid JSON, so they raise the size without changing the
  // content. Together with the 65,537 bytes refused above, this fixes the limit as inclusive.
  body += std::string(65536 - body.size(), ' ');
  std::vector<Notice> read;
  std::string error;
  EXPECT_TRUE(parseFeed(body, read, &error)) << error;
}

TEST(NoticePanelTexts, FollowTheFirstRuleThatApplies) {
  // The order is configuration, then a running fetch, then the status. The first row is also in
  // flight and "Connected", yet the missing configuration wins; the second is "Connected" too, but
  // the running fetch wins. A configured feed whose status is still "Not configured" has not been
  // checked, and both kinds of failure share one text.
  const struct {
    bool configured;
    bool inFlight;
    const char* status;
    const char* headline;
    const char* detail;
  } cases[] = {
      {false, true, "Connected", "Notices not connected",
       "Configure the Ostrelin notice feed to receive updates."},
      {true, true, "Connected", "Checking notices",
       "Fetching announcements from the configured feed."},
      {true, false, "Connected", "No current notices",
       "No announcements were returned by the latest successful refresh."},
      {true, false, "Not configured", "Not checked yet",
       "Waiting for the first refresh of the configured feed."},
      {true, false, "Invalid notice feed", "Notice feed not available",
       "The latest notices could not be confirmed. Use Refresh to retry."},
      {true, false, "Notice feed unavailable", "Notice feed not available",
       "The latest notices could not be confirmed. Use Refresh to retry."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(statusText(c.configured, c.inFlight, c.status), c.headline);
    EXPECT_EQ(detailText(c.configured, c.inFlight, c.status), c.detail);
  }
}

}  // namespace
}  // namespace kv::ui_common::live_notice
