// The notice feed and update manifest readers, with every check, beside nlohmann-json's bare
// parse of the same bytes: a full 64 KiB feed and a full 8 KiB manifest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/feeds/live_notice.h"
#include "app/feeds/updates.h"
#include "bench/support/run_time_reporter.h"

namespace {

namespace notices = kv::ui_common::live_notice;
namespace updates = kv::ui_common::updates;

// A text of exactly bytes display-safe bytes, with a two-byte UTF-8 letter now and then.
std::string field(std::size_t bytes, char base) {
  std::string text;
  // Each pass needs two free bytes, so the two-byte letter is never cut at the end; it comes at
  // sizes 0, 40, 80 and so on. With bytes = 5 the size goes 2, 3, 4, the loop stops, and the line
  // after it adds one base byte to reach 5. Zero bytes give an empty text.
  while (text.size() + 2 <= bytes)
    text += text.size() % 40 == 0 ? "\xC3\xA9" : std::string(1, base);
  if (text.size() < bytes) text += base;
  return text;
}

// Eight notices with every field at its limit, and an ignored member filling the rest.
std::string fullFeed() {
  std::string json = "{\"version\":1,\"notices\":[";
  for (int i = 0; i < 8; ++i) {
    if (i > 0) json += ',';
    json += "{\"id\":\"";
    // The leading digit keeps the eight ids distinct and takes one byte of the id's limit, hence
    // the minus one below.
    json += static_cast<char>('0' + i);
    json += field(notices::kMaxNoticeIdBytes - 1, 'i');
    json += "\",\"title\":\"";
    json += field(notices::kMaxNoticeTitleBytes, 't');
    json += "\",\"body\":\"";
    json += field(notices::kMaxNoticeBodyBytes, 'b');
    json += "\",\"updated_at\":\"";
    json += field(notices::kMaxNoticeUpdatedAtBytes, 'u');
    json += "\",\"priority\":\"important\"}";
  }
  json += "],\"archive\":\"";
  const std::string end = "\"}";
  // The filler brings the text to exactly kMaxFeedBytes, closing included. The subtraction is
  // unsigned, so the notices and the closing must together fit within that limit.
  json += std::string(notices::kMaxFeedBytes - json.size() - end.size(), 'a') + end;
  return json;
}

// Notes at their limit and a mirror member that pads the text to exactly kMaxManifestBytes.
// parseManifest compares the version written here with its own literal, so change both together.
std::string fullManifest() {
  std::string json =
      "{\"schema\":1,\"channel\":\"stable\",\"version\":\"10.0.65535\",\"notes\":\"" +
      field(updates::kMaxReleaseNotesBytes, 'n') + "\",\"sha256\":\"" + std::string(64, 'f') +
      "\",\"mirror\":\"";
  const std::string end = "\"}";
  json += std::string(updates::kMaxManifestBytes - json.size() - end.size(), 'm') + end;
  return json;
}

// Built on the first call and then shared, so both feed benchmarks parse the same bytes.
const std::string& feedText() {
  static const std::string text = fullFeed();
  return text;
}
const std::string& manifestText() {
  static const std::string text = fullManifest();
  return text;
}

void parseFeed(benchmark::State& state) {
  std::vector<notices::Notice> read;
  for (auto _ : state) {
    if (!notices::parseFeed(feedText(), read, nullptr)) state.SkipWithError("feed refused");
    benchmark::DoNotOptimize(read);
  }
  // Checks what the last iteration left in read, so a reader that accepts the feed but drops
  // notices is reported as an error.
  if (read.size() != 8) state.SkipWithError("feed did not give its eight notices");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feedText().size()));
}
BENCHMARK(parseFeed);

void nlohmannFeed(benchmark::State& state) {
  // The parsed tree is a temporary, so freeing it is part of each iteration's time. Malformed text
  // would throw here.
  for (auto _ : state)
    benchmark::DoNotOptimize(nlohmann::json::parse(feedText()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feedText().size()));
}
BENCHMARK(nlohmannFeed);

void parseManifest(benchmark::State& state) {
  updates::Manifest read;
  for (auto _ : state) {
    if (!updates::parseManifest(manifestText(), read)) state.SkipWithError("manifest refused");
    benchmark::DoNotOptimize(read);
  }
  if (read.versionText != "10.0.65535") state.SkipWithError("manifest read wrongly");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * manifestText().size()));
}
BENCHMARK(parseManifest);

void nlohmannManifest(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(nlohmann::json::parse(manifestText()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * manifestText().size()));
}
BENCHMARK(nlohmannManifest);

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  // The names must match the registered functions, and the runs must come first. The ratio is
  // their time over ours: 50 us against 100 us prints 2.00x, so above 1 ours is faster. Nothing is
  // printed unless both times are positive, which also rules out dividing by zero.
  const auto ratio = [&](const char* what, const char* ours, const char* theirs) {
    const double a = reporter.secondsOf(ours);
    const double b = reporter.secondsOf(theirs);
    if (a > 0.0 && b > 0.0)
      std::printf("%s: ours %.1f us with every check, nlohmann-json's bare parse %.1f us: %.2fx\n",
                  what, a * 1e6, b * 1e6, b / a);
  };
  ratio("feed (64 KiB)", "parseFeed", "nlohmannFeed");
  ratio("manifest (8 KiB)", "parseManifest", "nlohmannManifest");
  return 0;
}
