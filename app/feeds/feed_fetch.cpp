// The HTTPS transports of the notice feed and the update check: each fetches only its own
// built-in address, with its own user agent and body limit.
#include "app/feeds/feed_fetch.h"

#include "app/feeds/live_notice.h"
#include "app/feeds/update_controller.h"
#include "app/feeds/updates.h"

namespace kv::ui_common {

namespace {

constexpr std::string_view kHttpsScheme = "https://";

// The GET of a built-in "https://host/path" address, with a query (from "?" on) appended.
platform::HttpsGetRequest builtInRequest(std::string_view builtInUrl, std::string_view query,
                                         const char* userAgent, std::size_t maxBodyBytes) {
  builtInUrl.remove_prefix(kHttpsScheme.size());
  const std::size_t pathStart = builtInUrl.find('/');
  return {std::string(builtInUrl.substr(0, pathStart)),
          std::string(builtInUrl.substr(pathStart)) + std::string(query), userAgent, maxBodyBytes};
}

TransportResult fetchWith(const std::optional<platform::HttpsGetRequest>& request,
                          std::stop_token stop) {
  if (!request) return {};
  platform::HttpsGetResult result = platform::httpsGet(*request, std::move(stop));
  return {result.ok, std::move(result.body)};
}

}  // namespace

namespace live_notice {

std::optional<platform::HttpsGetRequest> feedRequest(std::string_view url) {
  if (!isAllowedFeedUrl(url)) return std::nullopt;
  const std::string base = builtInFeedUrl();
  return builtInRequest(base, url.substr(base.size()), "Kalvenor-Notice/1.5.3", kMaxFeedBytes);
}

TransportResult fetchFeed(const std::string& url, std::stop_token stop) {
  return fetchWith(feedRequest(url), std::move(stop));
}

}  // namespace live_notice

namespace updates {

std::optional<platform::HttpsGetRequest> manifestRequest(std::string_view url) {
  const std::string base = builtInUpdateUrl();
  if (url != base) return std::nullopt;
  return builtInRequest(base, {}, "Kalvenor-Updates/1.5.3", kMaxManifestBytes);
}

TransportResult fetchManifest(const std::string& url, std::stop_token stop) {
  return fetchWith(manifestRequest(url), std::move(stop));
}

}  // namespace updates

}  // namespace kv::ui_common
