// The HTTPS GET over libcurl's multi interface, so that a stop request can wake the transfer
// from another thread instead of waiting for the next progress tick.
#include "platform/http/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/http/internal/https_route.h"

namespace kv::platform {

namespace internal {
namespace {

// Longest wait between two looks at the transfer when nothing wakes the loop earlier.
constexpr int kPollWaitMs = 1000;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool overflowed = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (bytes > sink.limit - sink.body.size()) {
    // Returning less than was handed in makes libcurl end the transfer with a write error.
    sink.overflowed = true;
    sink.body.clear();
    return 0;
  }
  sink.body.append(data, bytes);
  return bytes;
}

bool initialiseCurlOnce() {
  static std::once_flag once;
  static bool initialised = false;
  std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return initialised;
}

bool configure(CURL* easy, const HttpsGetRequest& request, const HttpsRoute& route,
               const std::string& url, curl_slist* connectTo, BodySink& sink) {
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_USERAGENT, request.userAgent.c_str());
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kHttpsConnectTimeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(kHttpsTransferTimeout.count()));
  // Worker threads must not receive the resolver's alarm signals.
  set(CURLOPT_NOSIGNAL, 1L);
  // A stopped transfer must not wait for a name lookup that hangs; its thread is left to end.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_WRITEFUNCTION, appendBody);
  set(CURLOPT_WRITEDATA, &sink);
  if (connectTo) set(CURLOPT_CONNECT_TO, connectTo);
  if (!route.caFile.empty()) set(CURLOPT_CAINFO, route.caFile.c_str());
  if (route.noProxy) set(CURLOPT_NOPROXY, "*");
  return ok;
}

// Runs the transfer to its end or to a stop request; the transfer's own result.
CURLcode runUntilDoneOrStopped(CURLM* multi, std::stop_token stop) {
  std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
  int running = 1;
  while (!stop.stop_requested()) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE) return message->data.result;
      return CURLE_FAILED_INIT;
    }
    if (curl_multi_poll(multi, nullptr, 0, kPollWaitMs, nullptr) != CURLM_OK)
      return CURLE_FAILED_INIT;
  }
  return CURLE_ABORTED_BY_CALLBACK;
}

}  // namespace

HttpsGetResult performHttpsGet(const HttpsGetRequest& request, const HttpsRoute& route,
                               std::stop_token stop) {
  if (request.host.empty() || request.target.empty() || request.target.front() != '/' ||
      request.maxBodyBytes == 0 || !initialiseCurlOnce())
    return {};
  const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return {};
  std::unique_ptr<curl_slist, ListDeleter> connectTo;
  if (!route.connectTo.empty()) {
    connectTo.reset(curl_slist_append(nullptr, route.connectTo.c_str()));
    if (!connectTo) return {};
  }
  BodySink sink{.body = {}, .limit = request.maxBodyBytes};
  const std::string url = "https://" + request.host + request.target;
  if (!configure(easy.get(), request, route, url, connectTo.get(), sink)) return {};
  if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) return {};
  const CURLcode outcome = runUntilDoneOrStopped(multi.get(), stop);
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi.get(), easy.get());
  if (outcome != CURLE_OK || status != 200 || sink.overflowed || sink.body.empty()) return {};
  return {true, std::move(sink.body)};
}

}  // namespace internal

HttpsGetResult httpsGet(const HttpsGetRequest& request, std::stop_token stop) {
  return internal::performHttpsGet(request, {}, std::move(stop));
}

}  // namespace kv::platform
