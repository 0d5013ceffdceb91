// The HTTPS GET against a loopback server: only a verified 200 with a body within its cap
// counts, and a stop ends a transfer the server never answers.
#include "platform/http/https_get.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "tests/support/loopback_https.h"

namespace kv::platform {
namespace {

constexpr char kHost[] = "documents.kalvenor.test";

HttpsGetRequest request(std::size_t cap = 100) {
  return {kHost, "/api/doc?x=1", "Kalvenor-Test/1.0", cap};
}

class HttpsGetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new test::LoopbackHttpsServer({kHost}); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static test::LoopbackHttpsServer* server_;
};
test::LoopbackHttpsServer* HttpsGetTest::server_ = nullptr;

TEST_F(HttpsGetTest, VerifiedOkAnswerGivesItsBodyAndSendsPathAndAgent) {
  server_->answer(200, "{\"a\":1}");
  const HttpsGetResult result = test::loopbackHttpsGet(*server_, request());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.body, "{\"a\":1}");
  EXPECT_EQ(server_->nextRequest(), "GET /api/doc?x=1 Kalvenor-Test/1.0");
}

TEST_F(HttpsGetTest, BodyOfExactlyTheCapPassesOneMoreByteFails) {
  server_->answer(200, std::string(100, 'x'));
  EXPECT_TRUE(test::loopbackHttpsGet(*server_, request(100)).ok);
  EXPECT_FALSE(test::loopbackHttpsGet(*server_, request(99)).ok);
  server_->nextRequest();
  server_->nextRequest();
}

TEST_F(HttpsGetTest, AnythingButAVerifiedOkAnswerWithABodyFails) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string location;
    bool otherCa;
  };
  const std::string redirect = std::string("https://") + kHost + "/api/doc?x=1";
  const Case cases[] = {
      {"not found", 404, "{}", "", false},
      {"redirect to itself, never followed", 302, "{}", redirect, false},
      {"server error", 500, "{}", "", false},
      {"empty body", 200, "", "", false},
      {"certificate from a CA nobody trusts", 200, "{}", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->answer(c.status, c.body, c.location);
    const HttpsGetResult result = test::loopbackHttpsGet(*server_, request(), c.otherCa);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.body.empty());
    // The redirect's target is never asked for: the server sees one request per case, and the
    // refused certificate sends none.
    if (!c.otherCa) {
      EXPECT_EQ(server_->nextRequest(), "GET /api/doc?x=1 Kalvenor-Test/1.0");
    }
  }
}

TEST_F(HttpsGetTest, StopEndsATransferTheServerNeverAnswers) {
  server_->hold();
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    return test::loopbackHttpsGet(*server_, request(), false, stop.get_token());
  });
  ASSERT_EQ(server_->nextRequest(), "GET /api/doc?x=1 Kalvenor-Test/1.0");
  const auto stoppedAt = std::chrono::steady_clock::now();
  stop.request_stop();
  EXPECT_FALSE(pending.get().ok);
  // Well before the transfer's own time limit, which would otherwise end it.
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, kHttpsTransferTimeout / 2);
  server_->answer(200, "{}");
}

TEST(HttpsGetRequestTest, MalformedRequestFailsWithoutConnecting) {
  EXPECT_FALSE(httpsGet({"", "/x", "A", 10}).ok);
  EXPECT_FALSE(httpsGet({kHost, "x", "A", 10}).ok);
  EXPECT_FALSE(httpsGet({kHost, "/x", "A", 0}).ok);
}

}  // namespace
}  // namespace kv::platform
