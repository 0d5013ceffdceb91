// libFuzzer target for the solar command words: each input line, split at blanks, goes through
// the executor. It must answer with a message, change the settings only on a successful change,
// and leave a site and time that are in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/runtime/solar_commands.h"
#include "compute/compute_scheduler.h"
#include "compute/solar/sun_position.h"

namespace {

bool sameSettings(const kv::SolarSettings& a, const kv::SolarSettings& b) {
  return a.latitude == b.latitude && a.longitude == b.longitude && a.northOffset == b.northOffset &&
         a.time == b.time;
}

// Only the space character splits, so tabs and carriage returns stay inside a token. Runs of
// spaces give no empty tokens: "a  b" yields "a", skips the empty stretch at index 2, then yields
// "b".
std::vector<std::string> splitAtBlanks(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = line.find(' ', start);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > start) tokens.emplace_back(line.substr(start, stop - start));
    start = stop + 1;
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Shared by every input and given no accelerators. The settings below are fresh for each input
  // but carry over from line to line within it.
  static kv::compute::ComputeScheduler scheduler(
      std::vector<std::shared_ptr<kv::compute::IComputeAccelerator>>{});
  kv::SolarSettings settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  // The bound includes text.size(), so an empty input, or the empty stretch after a final LF,
  // still runs once as a command with no tokens. The break at the last line ends the loop.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::vector<std::string> tokens = splitAtBlanks(text.substr(start, stop - start));
    const kv::SolarSettings before = settings;
    const kv::CommandReply reply = kv::runSolarCommand(tokens, settings, scheduler);
    if (reply.message.empty() || reply.kind != kv::kReplyNothing) std::abort();
    if (reply.changed && !reply.ok) std::abort();
    // Checked one way only: a reply may report a change that left the values equal, such as
    // setting a latitude it already had.
    if (!sameSettings(before, settings) && !reply.changed) std::abort();
    // Each range is written as a negated "inside" test so that NaN aborts as well.
    if (!settings.time.isValid() || !(settings.latitude >= -90 && settings.latitude <= 90) ||
        !(settings.longitude >= -180 && settings.longitude <= 180) ||
        !(settings.northOffset >= -360 && settings.northOffset <= 360)) {
      std::abort();
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return 0;
}
