// The notice feed and update check over real HTTPS, answered by a loopback server that stands in
// for the maker's hosts: what each answer does to the controllers, and what is never fetched.
#include "app/feeds/feed_fetch.h"

#include <gtest/gtest.h>

#include "app/feeds/notice_controller.h"
#include "app/feeds/update_controller.h"
#include "tests/app/feeds/feed_documents.h"
#include "tests/support/loopback_https.h"

namespace kv::ui_common {
namespace {

// The controllers run here with the program's own requests, while the connection goes to a server
// on this machine that answers for both hosts. A test sets the server's answer, refreshes, polls
// until the result is collected, and then takes the recorded request so that it cannot be mistaken
// for a later one. The last test needs no server: it checks how addresses become requests and that
// refused addresses fail in the real fetch functions.
std::string feedHost() {
  return live_notice::feedRequest(live_notice::builtInFeedUrl())->host;
}
std::string updateHost() {
  return updates::manifestRequest(updates::builtInUpdateUrl())->host;
}

// One server serves the whole suite, so the answer and the recorded requests carry over from step
// to step. Each test sets its own answer and takes the requests it caused.
class FeedFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::LoopbackHttpsServer({feedHost(), updateHost()});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The program's own request for the address, sent to the loopback server.
  static Transport loopback(bool trustOtherCa = false) {
    return [trustOtherCa](const std::string& url, std::stop_token stop) -> TransportResult {
      // The path tells the two kinds of address apart; anything without the notice path is treated
      // as a manifest address.
      auto request = url.find("/api/notices/") != std::string::npos ? live_notice::feedRequest(url)
                                                                    : updates::manifestRequest(url);
      // A refused address ends here with an empty result, before any connection.
      if (!request) return {};
      platform::HttpsGetResult result =
          test::loopbackHttpsGet(*server_, *request, trustOtherCa, std::move(stop));
      // The controllers receive only success and body, so a redirect or a 404 must already count
      // as a failure at this point.
      return {result.ok, std::move(result.body)};
    };
  }
  template <typename Controller>
  static void collect(Controller& controller, const Transport& transport) {
    while (!controller.poll(transport)) {
    }
  }
  static test::LoopbackHttpsServer* server_;
};
test::LoopbackHttpsServer* FeedFetchTest::server_ = nullptr;

TEST_F(FeedFetchTest, FeedAnswersDecideTheStatusAndABadOneKeepsTheLastGoodNotices) {
  // The query is part of the configured address, and the recorded request below shows that it
  // reaches the server unchanged.
  live_notice::Controller controller(live_notice::builtInFeedUrl() + "?lang=ko&ch=beta");
  server_->answer(200, test::feedBody(8));
  controller.refresh(loopback());
  collect(controller, loopback());
  EXPECT_EQ(controller.status(), "Connected");
  EXPECT_EQ(controller.display().size(), 8u);
  EXPECT_EQ(server_->nextRequest(), "GET /api/notices/v1?lang=ko&ch=beta Kalvenor-Notice/1.5.3");

  // The prefix g tells this feed from the kept one: if it were accepted by mistake, g0 would stand
  // first.
  server_->answer(200, test::feedBody(9, "g"));
  controller.refresh(loopback());
  collect(controller, loopback());
  EXPECT_EQ(controller.status(), "Invalid notice feed");
  ASSERT_EQ(controller.display().size(), 8u);
  EXPECT_EQ(controller.display()[0].id, "f0");
  // Takes this round's request so that the loop below reads its own.
  server_->nextRequest();

  // Three of the bodies are valid feeds with the ids r0 and r1, so following the redirect, reading
  // the 404 body or accepting the certificate would show up as r0. The 70,000 bytes exceed the
  // 65,536 a feed may have.
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string location;
    bool otherCa;
  } unavailable[] = {
      {"redirect to a valid feed", 302, test::feedBody(2, "r"), live_notice::builtInFeedUrl(),
       false},
      {"not found", 404, test::feedBody(2, "r"), "", false},
      {"70,000 bytes", 200, std::string(70000, ' '), "", false},
      {"certificate of another CA", 200, test::feedBody(2, "r"), "", true},
  };
  for (const auto& c : unavailable) {
    SCOPED_TRACE(c.name);
    server_->answer(c.status, c.body, c.location);
    controller.refresh(loopback(c.otherCa));
    collect(controller, loopback(c.otherCa));
    EXPECT_EQ(controller.status(), "Notice feed unavailable");
    EXPECT_EQ(controller.display()[0].id, "f0");
    // With an untrusted certificate the handshake fails before a request is sent, so there is none
    // to take.
    if (!c.otherCa) {
      EXPECT_EQ(server_->nextRequest(),
                "GET /api/notices/v1?lang=ko&ch=beta Kalvenor-Notice/1.5.3");
    }
  }
}

TEST_F(FeedFetchTest, UpdateManifestOverHttpsAndAnOversizedOneDropped) {
  updates::Controller controller("1.5.3");
  server_->answer(200, test::manifestBody("1.6.0"));
  controller.refresh(loopback());
  collect(controller, loopback());
  EXPECT_TRUE(controller.updateAvailable());
  EXPECT_EQ(controller.latest()->versionText, "1.6.0");
  EXPECT_EQ(server_->nextRequest(), "GET /api/kalvenor/updates/v1 Kalvenor-Updates/1.5.3");

  // The manifest at the front is valid and newer; cutting the body at 8192 bytes instead of
  // dropping it would make 1.7.0 the latest version.
  server_->answer(200, test::manifestBody("1.7.0") + std::string(9000, ' '));
  controller.refresh(loopback());
  collect(controller, loopback());
  EXPECT_EQ(controller.status(), "Update server unavailable or invalid response");
  EXPECT_EQ(controller.latest()->versionText, "1.6.0");
  server_->nextRequest();
}

TEST(FeedRequests, OnlyTheBuiltInAddressesAreEverRequested) {
  const std::string feed = live_notice::builtInFeedUrl();
  const auto request = live_notice::feedRequest(feed + "?lang=ko&ch=beta");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target, "/api/notices/v1?lang=ko&ch=beta");
  EXPECT_EQ(request->userAgent, "Kalvenor-Notice/1.5.3");
  EXPECT_EQ(request->maxBodyBytes, 65536u);
  const auto manifest = updates::manifestRequest(updates::builtInUpdateUrl());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->target, "/api/kalvenor/updates/v1");
  EXPECT_EQ(manifest->maxBodyBytes, 8192u);
  for (const std::string& url : {std::string("https://feeds.example.test/api/notices/v1"),
                                 feed + "/x", "http://" + feed.substr(8), feed + "?a.b"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(live_notice::feedRequest(url));
    EXPECT_FALSE(live_notice::fetchFeed(url, {}).ok);
  }
  // The update address takes no query at all, and the feed address is no substitute for it.
  for (const std::string& url : {updates::builtInUpdateUrl() + "?x=1", feed}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(updates::manifestRequest(url));
    EXPECT_FALSE(updates::fetchManifest(url, {}).ok);
  }
}

}  // namespace
}  // namespace kv::ui_common
