// The notice and update controllers on an injected clock and transport: when they fetch, what a
// result does to their lists and flags, and the merge of program and feed notices.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "app/feeds/notice_controller.h"
#include "app/feeds/update_controller.h"
#include "tests/app/feeds/feed_documents.h"

namespace kv::ui_common {
namespace {

using test::feedBody;
using test::manifestBody;

using Clock = std::chrono::steady_clock;

// Answers every fetch with the body set now and records the addresses asked for.
struct ScriptedTransport {
  // Fetches run on their own thread while the test reads and changes the script, so each access
  // takes the mutex.
  struct State {
    std::mutex mutex;
    std::vector<std::string> urls;
    TransportResult answer;
  };
  // Shared so that each transport handed out sees the same script and a running fetch keeps it
  // alive.
  std::shared_ptr<State> state = std::make_shared<State>();

  // Applies to fetches that reach the transport from now on, so the tests set it before they
  // refresh.
  void answer(bool ok, std::string body) {
    std::lock_guard lock(state->mutex);
    state->answer = {ok, std::move(body)};
  }
  std::size_t calls() const {
    std::lock_guard lock(state->mutex);
    return state->urls.size();
  }
  std::string lastUrl() const {
    std::lock_guard lock(state->mutex);
    return state->urls.empty() ? std::string() : state->urls.back();
  }
  Transport transport() const {
    // Captures the state and not this, so the transport does not depend on the fixture object. It
    // answers at once and has no use for the stop token.
    return [state = state](const std::string& url, std::stop_token) {
      std::lock_guard lock(state->mutex);
      state->urls.push_back(url);
      return state->answer;
    };
  }
};

// Polls until the running fetch has been collected; the fetch ends on its own thread.
template <typename Controller>
void collect(Controller& controller, const Transport& transport) {
  // poll returns true only in the call that collects a result. Call this after a fetch has begun:
  // with a standing clock and nothing running, the loop would not end.
  while (!controller.poll(transport)) {
  }
}

// Time moves only when a test adds to now. The clock function holds this object's address, so the
// tests declare it before the controller, which is then destroyed first.
struct FakeClock {
  Clock::time_point now{};
  MonotonicClock clock() {
    return [this] { return now; };
  }
};

namespace notices = live_notice;

TEST(NoticeController, NotConfiguredNeverFetches) {
  FakeClock time;
  ScriptedTransport fetch;
  // The empty address is what leaves the controller unconfigured. One hour is far past the
  // five-minute interval, so both the explicit and the automatic path are covered.
  notices::Controller controller("", time.clock());
  controller.refresh(fetch.transport());
  time.now += std::chrono::hours(1);
  EXPECT_FALSE(controller.poll(fetch.transport()));
  EXPECT_EQ(fetch.calls(), 0u);
  EXPECT_EQ(controller.status(), "Not configured");
}

TEST(NoticeController, RefreshesAtOnceAndEveryFiveMinutesButNeverTwiceAtOnce) {
  FakeClock time;
  ScriptedTransport fetch;
  fetch.answer(true, feedBody(1));
  const std::string url = notices::builtInFeedUrl() + "?lang=ko";
  notices::Controller controller(url, time.clock());
  controller.refresh(fetch.transport());
  controller.refresh(fetch.transport());  // one is running
  EXPECT_TRUE(controller.inFlight());
  collect(controller, fetch.transport());
  // One call shows that the second refresh was ignored and not queued for later.
  EXPECT_EQ(fetch.calls(), 1u);
  EXPECT_EQ(fetch.lastUrl(), url);
  EXPECT_EQ(controller.status(), "Connected");

  // The clock stood still during the fetch, so the interval counts from the refresh: 299 seconds
  // is one short, and the next second makes 300.
  time.now += std::chrono::seconds(299);
  EXPECT_FALSE(controller.poll(fetch.transport()));
  EXPECT_FALSE(controller.inFlight());
  time.now += std::chrono::seconds(1);
  EXPECT_FALSE(controller.poll(fetch.transport()));  // starts the automatic refresh
  EXPECT_TRUE(controller.inFlight());
  collect(controller, fetch.transport());
  EXPECT_EQ(fetch.calls(), 2u);
}

TEST(NoticeController, AFailedOrRefusedFeedKeepsTheLastGoodNotices) {
  FakeClock time;
  ScriptedTransport fetch;
  notices::Controller controller(notices::builtInFeedUrl(), time.clock());
  fetch.answer(true, feedBody(8));
  controller.refresh(fetch.transport());
  collect(controller, fetch.transport());
  ASSERT_EQ(controller.display().size(), 8u);
  EXPECT_TRUE(controller.unseen());
  // Lowered here so that the cases below can show that a bad answer does not raise it.
  controller.clearUnseen();

  // The nine notices arrive intact and are refused by the reader, one above the limit of eight. In
  // the last case the body is a valid feed, but the failed transport decides and the body is not
  // used.
  const struct {
    bool ok;
    std::string body;
    const char* status;
  } cases[] = {
      {true, feedBody(9), "Invalid notice feed"},
      {false, "", "Notice feed unavailable"},
      {false, feedBody(2), "Notice feed unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    fetch.answer(c.ok, c.body);
    controller.refresh(fetch.transport());
    collect(controller, fetch.transport());
    EXPECT_EQ(controller.status(), c.status);
    EXPECT_EQ(controller.display().size(), 8u);
    EXPECT_FALSE(controller.unseen());
  }
  // The same feed again is nothing new; another is.
  fetch.answer(true, feedBody(8));
  controller.refresh(fetch.transport());
  collect(controller, fetch.transport());
  EXPECT_EQ(controller.status(), "Connected");
  EXPECT_FALSE(controller.unseen());
  // The same number of notices with other ids, g0 to g7, counts as new content.
  fetch.answer(true, feedBody(8, "g"));
  controller.refresh(fetch.transport());
  collect(controller, fetch.transport());
  EXPECT_TRUE(controller.unseen());
  EXPECT_EQ(controller.display()[0].id, "g0");
}

TEST(NoticeController, ProgramNoticesComeFirstAndAtMostThree) {
  FakeClock time;
  ScriptedTransport fetch;
  notices::Controller controller(notices::builtInFeedUrl(), time.clock());
  fetch.answer(true, feedBody(8));
  controller.refresh(fetch.transport());
  collect(controller, fetch.transport());
  for (const char* id : {"a", "b", "c"})
    controller.upsertLocalNotice(id, "Title", "Body");
  // The list is cut at eight: a, b and c take the first three places and leave five for f0 to f4,
  // while f5 to f7 are not shown.
  ASSERT_EQ(controller.display().size(), 8u);
  EXPECT_EQ(controller.display()[0].id, "a");
  EXPECT_EQ(controller.display()[0].priority, notices::kPriorityImportant);
  EXPECT_EQ(controller.display()[3].id, "f0");
  EXPECT_EQ(controller.display()[7].id, "f4");

  controller.clearUnseen();
  controller.upsertLocalNotice("a", "Title", "Body");  // unchanged
  EXPECT_FALSE(controller.unseen());
  controller.upsertLocalNotice("d", "Title", "Body");  // a fourth: dropped, but noticed
  EXPECT_TRUE(controller.unseen());
  EXPECT_EQ(controller.display()[3].id, "f0");
  controller.clearUnseen();
  controller.upsertLocalNotice("e", "Bad <title>", "Body");  // refused outright
  EXPECT_FALSE(controller.unseen());
  // A known id is replaced where it stands, so b stays at index 1 and the limit of three does not
  // matter.
  controller.upsertLocalNotice("b", "New title", "Body");
  EXPECT_EQ(controller.display()[1].title, "New title");

  // With b and c left, six places are open for feed notices. The count stays at eight because the
  // feed's full list is kept behind the display and f5 moves in.
  controller.removeLocalNotice("a");
  EXPECT_EQ(controller.display()[0].id, "b");
  EXPECT_EQ(controller.display()[2].id, "f0");
  EXPECT_EQ(controller.display().size(), 8u);
}

TEST(UpdateController, AProgramVersionThatIsNoReleaseNeverChecks) {
  FakeClock time;
  ScriptedTransport fetch;
  // The trailing letter keeps this from being a release version. The seven hours below exceed the
  // six-hour interval, so the automatic check is ruled out too.
  updates::Controller controller("1.5.50f", time.clock());
  EXPECT_FALSE(controller.enabled());
  controller.refresh(fetch.transport());
  time.now += std::chrono::hours(7);
  EXPECT_FALSE(controller.poll(fetch.transport()));
  EXPECT_EQ(fetch.calls(), 0u);
  EXPECT_EQ(controller.status(), "Not checked");
}

TEST(UpdateController, ComparesTheManifestsVersionWithTheProgramsOwn) {
  // Versions compare number by number. 1.5.10 is newer than 1.5.3 although it sorts earlier as
  // text, and 1.4.99 is older because the second number decides before the third is looked at. An
  // equal version is not newer.
  const struct {
    const char* version;
    bool newer;
  } cases[] = {{"1.5.3", false}, {"1.5.10", true}, {"2.0.0", true}, {"1.4.99", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    FakeClock time;
    ScriptedTransport fetch;
    fetch.answer(true, manifestBody(c.version));
    updates::Controller controller("1.5.3", time.clock());
    controller.refresh(fetch.transport());
    collect(controller, fetch.transport());
    EXPECT_EQ(fetch.lastUrl(), updates::builtInUpdateUrl());
    EXPECT_EQ(controller.status(), "Checked");
    EXPECT_EQ(controller.updateAvailable(), c.newer);
    EXPECT_EQ(controller.announcePending(), c.newer);
    // The manifest's version is kept even when it is not newer than the program.
    ASSERT_TRUE(controller.latest().has_value());
    EXPECT_EQ(controller.latest()->versionText, c.version);
  }
}

TEST(UpdateController, AnnouncesEachNewVersionOnceAndKeepsItThroughFailures) {
  FakeClock time;
  ScriptedTransport fetch;
  updates::Controller controller("1.5.3", time.clock());
  // One complete check: set the answer, start the fetch and wait until it has been collected.
  const auto check = [&](bool ok, const std::string& body) {
    fetch.answer(ok, body);
    controller.refresh(fetch.transport());
    collect(controller, fetch.transport());
  };
  check(true, manifestBody("1.6.0"));
  EXPECT_TRUE(controller.announcePending());
  controller.clearAnnounce();
  // The same version again must leave the cleared announcement down, although the update is still
  // available.
  check(true, manifestBody("1.6.0"));
  EXPECT_FALSE(controller.announcePending());

  // Three ways to fail: no answer at all, a body longer than the 8192 bytes a manifest may have,
  // and a version that is not one. Only the empty body is sent as a transport failure; the other
  // two arrive as successes and are refused afterwards.
  for (const std::string& body :
       {std::string(), manifestBody("1.6") + std::string(9000, ' '), manifestBody("x")}) {
    check(!body.empty(), body);
    EXPECT_EQ(controller.status(), "Update server unavailable or invalid response");
    EXPECT_TRUE(controller.updateAvailable());
    EXPECT_EQ(controller.latest()->versionText, "1.6.0");
  }
  check(true, manifestBody("1.7.0"));
  EXPECT_TRUE(controller.announcePending());

  // Six hours after the last start the next check begins by itself.
  const std::size_t calls = fetch.calls();
  // 21599 is 6 * 3600 - 1. The clock has not moved in this test until now, so the last check
  // started at time zero.
  time.now += std::chrono::seconds(21599);
  EXPECT_FALSE(controller.poll(fetch.transport()));
  EXPECT_FALSE(controller.inFlight());
  time.now += std::chrono::seconds(1);
  // The poll that starts a check returns false, since there is no result to collect yet.
  EXPECT_FALSE(controller.poll(fetch.transport()));
  collect(controller, fetch.transport());
  EXPECT_EQ(fetch.calls(), calls + 1);
}

}  // namespace
}  // namespace kv::ui_common
