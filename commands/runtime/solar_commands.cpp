// The solar command words: each checks its whole line before it changes anything.
#include "commands/runtime/solar_commands.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "commands/runtime/command_input.h"
#include "compute/compute_scheduler.h"
#include "compute/solar/solar_cache.h"
#include "compute/solar/sun_position.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"

namespace kv {
namespace {

// Answers typed command lines about the solar analysis. runSolarCommand matches the upper-cased
// first token and passes the whole token list to one handler, which checks the token count, then
// the values, and writes only once they have passed. SUNLOCATION, SETNORTH and SUNTIME write the
// caller's settings and reply with changed set to true. SOLARCACHE works on the cache behind
// solarCache() and SUNSTATUS only reports, so their successful replies leave changed false.
constexpr std::uint64_t kBytesPerMebibyte = 1'048'576;
// What LIMITS accepts, in mebibytes.
constexpr double kMaxRamLimitMebibytes = 4096.0;
// With this ceiling the byte product still fits 64 bits: 65536 * 1,048,576 is 68,719,476,736.
constexpr double kMaxKalvdbLimitMebibytes = 65536.0;

CommandReply okReply(std::string message, bool changed) {
  CommandReply reply;
  reply.changed = changed;
  reply.message = std::move(message);
  return reply;
}

// The longest 64-bit value has 20 digits, so the conversion cannot run out of room. to_chars
// writes no terminator, which is why the string is built from the pointer range.
std::string decimalText(std::uint64_t value) {
  char buffer[24];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

// Fixed notation can need 309 digits before the point, plus sign, point and two decimals. The 400
// characters hold even the largest double.
std::string twoDecimals(double value) {
  char buffer[400];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, written.ptr);
}

// A whole number of mebibytes within [low, high], as typed.
std::optional<std::uint64_t> mebibytes(std::string_view text, double low, double high) {
  const std::optional<double> value = parseFiniteDouble(text);
  // The range is tested before the cast, so only a value the integer type can hold is converted.
  // 512 passes; 512.5 differs from its floor and is refused.
  if (!value || *value < low || *value > high || std::floor(*value) != *value) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

// Also the reply to a successful LIMITS, which therefore shows the limits read back from the cache
// and not the numbers typed.
CommandReply cacheStatus() {
  SolarCache& cache = *solarCache();
  const SolarCacheStatistics stats = cache.statistics();
  const SolarCacheLimits limits = cache.limits();
  std::string text =
      "Solar cache: RAM " + decimalText(stats.ramBytes) + "/" + decimalText(limits.ramBytes) +
      " bytes, KalvDB " + decimalText(stats.sealedBytes) + "/" + decimalText(limits.kalvdbBytes) +
      " bytes; entries " + decimalText(stats.entries) + ", RAM hits " + decimalText(stats.ramHits) +
      ", DB hits " + decimalText(stats.dbHits) + ", pending " + decimalText(stats.pendingWrites) +
      ", errors " + decimalText(stats.errors);
  text += stats.sealedStorageAvailable ? "; ARIA sealed session storage"
                                       : "; KalvDB unavailable (RAM only)";
  return okReply(std::move(text), false);
}

CommandReply solarCacheCommand(const std::vector<std::string>& tokens) {
  // A bare SOLARCACHE counts as STATUS. A known subword with the wrong number of tokens matches no
  // branch and falls through to the usage text.
  const std::string sub = tokens.size() >= 2 ? asciiUpperCopy(tokens[1]) : "STATUS";
  if (sub == "STATUS" && tokens.size() <= 2) return cacheStatus();
  if (sub == "TRIM" && tokens.size() == 2) {
    solarCache()->trim();
    return okReply("Solar RAM tier released; sealed KalvDB records retained", false);
  }
  if (sub == "CLEAR" && tokens.size() == 2) {
    solarCache()->clear();
    return okReply("Solar derived cache cleared; source geometry preserved", false);
  }
  if (sub == "LIMITS" && tokens.size() == 4) {
    // Both numbers are parsed before either is used, so one bad value leaves both limits alone.
    // The RAM limit must be at least 1, while the KalvDB limit may be 0.
    const std::optional<std::uint64_t> ram = mebibytes(tokens[2], 1.0, kMaxRamLimitMebibytes);
    const std::optional<std::uint64_t> kalvdb = mebibytes(tokens[3], 0.0, kMaxKalvdbLimitMebibytes);
    if (ram && kalvdb) {
      SolarCache& cache = *solarCache();
      // Starts from the limits in force and replaces just these two fields. LIMITS 256 1024 sets
      // 268,435,456 and 1,073,741,824 bytes.
      SolarCacheLimits limits = cache.limits();
      limits.ramBytes = *ram * kBytesPerMebibyte;
      limits.kalvdbBytes = *kalvdb * kBytesPerMebibyte;
      cache.setLimits(limits);
      return cacheStatus();
    }
  }
  return CommandReply::failure("SOLARCACHE [STATUS|TRIM|CLEAR|LIMITS <RAM-MiB> <KalvDB-MiB>]");
}

CommandReply sunLocationCommand(const std::vector<std::string>& tokens, SolarSettings& settings) {
  if (tokens.size() != 3) return CommandReply::failure("SUNLOCATION latitude longitude");
  const std::optional<double> latitude = parseDouble(tokens[1]);
  const std::optional<double> longitude = parseDouble(tokens[2]);
  if (!latitude || !longitude || *latitude < -90.0 || *latitude > 90.0 || *longitude < -180.0 ||
      *longitude > 180.0) {
    return CommandReply::failure("Invalid latitude/longitude");
  }
  // Written only after both values have passed, so a bad longitude cannot leave a new latitude
  // paired with the old longitude.
  settings.latitude = *latitude;
  settings.longitude = *longitude;
  return okReply("Sun location updated", true);
}

CommandReply setNorthCommand(const std::vector<std::string>& tokens, SolarSettings& settings) {
  if (tokens.size() != 2) return CommandReply::failure("SETNORTH angle-degrees");
  const std::optional<double> angle = parseFiniteDouble(tokens[1]);
  if (!angle || *angle < -360.0 || *angle > 360.0) {
    return CommandReply::failure("Invalid drawing north offset (-360..360)");
  }
  // Kept as typed, without wrapping to one turn: -90 is stored as -90, not 270.
  settings.northOffset = *angle;
  return okReply("Drawing north offset updated", true);
}

// The whole slice as a decimal integer.
std::optional<std::int32_t> wholeInteger(std::string_view text) {
  std::int32_t value = 0;
  const std::from_chars_result read =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end pointer must be checked too:
  // "1a" reads 1 but ends one short and is refused. A leading minus is accepted, so range is not
  // judged here.
  if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// "YYYY-MM-DD" into the time's date; false when the token does not have that shape.
bool readSunDate(std::string_view token, CivilTime& time) {
  // The length test comes first, so the fixed positions below exist. Padding is required:
  // "2024-3-5" has 8 characters and is refused.
  if (token.size() != 10 || token[4] != '-' || token[7] != '-') return false;
  const std::optional<std::int32_t> year = wholeInteger(token.substr(0, 4));
  const std::optional<std::int32_t> month = wholeInteger(token.substr(5, 2));
  const std::optional<std::int32_t> day = wholeInteger(token.substr(8, 2));
  if (!year || !month || !day) return false;
  // The date is assigned only when all three numbers were read, so a false return leaves the time
  // untouched.
  time.year = *year;
  time.month = *month;
  time.day = *day;
  return true;
}

// "HH:MM" into the time's clock; false when the token does not have that shape.
bool readSunClock(std::string_view token, CivilTime& time) {
  // "09:30" gives 9 and 30; "9:30" has four characters and is refused.
  if (token.size() != 5 || token[2] != ':') return false;
  const std::optional<std::int32_t> hour = wholeInteger(token.substr(0, 2));
  const std::optional<std::int32_t> minute = wholeInteger(token.substr(3, 2));
  if (!hour || !minute) return false;
  time.hour = *hour;
  time.minute = *minute;
  return true;
}

CommandReply sunTimeCommand(const std::vector<std::string>& tokens, SolarSettings& settings) {
  if (tokens.size() != 3 && tokens.size() != 4) {
    return CommandReply::failure("SUNTIME YYYY-MM-DD HH:MM [UTC-offset]");
  }
  // Works on a copy, so a failure at any later check leaves the stored time whole. The copy also
  // carries the present UTC offset forward when no fourth token is given.
  CivilTime candidate = settings.time;
  if (!readSunDate(tokens[1], candidate) || !readSunClock(tokens[2], candidate)) {
    return CommandReply::failure("Invalid SUNTIME format");
  }
  // The typed form has no seconds, so any left from the earlier time are dropped.
  candidate.second = 0;
  if (tokens.size() == 4) {
    const std::optional<double> offset = parseFiniteDouble(tokens[3]);
    if (!offset) return CommandReply::failure("Invalid UTC offset");
    candidate.utcOffsetHours = *offset;
  }
  // The readers check only the shape of the tokens. A date such as 2023-02-30 gets this far as
  // three good integers, and this check must come before the assignment.
  if (!candidate.isValid()) {
    return CommandReply::failure("Invalid calendar date, time or UTC offset");
  }
  settings.time = candidate;
  return okReply("Sun time updated", true);
}

CommandReply sunStatusCommand(const std::vector<std::string>& tokens, const SolarSettings& settings,
                              compute::ComputeScheduler& scheduler) {
  if (tokens.size() != 1) return CommandReply::failure("SUNSTATUS takes no arguments");
  const SunSample sun = settings.sunSample(scheduler);
  std::string text = "Sun azimuth " + twoDecimals(sun.azimuth) + " deg, elevation " +
                     twoDecimals(sun.elevation) + " deg";
  // Tests the unrounded elevation, so -0.001 prints as "-0.00" and is still marked.
  if (sun.elevation < 0.0) text += " (below horizon)";
  text += " | ";
  // Unavailable accelerators are skipped, so the separator depends on whether a name has been
  // written and not on the loop position.
  bool first = true;
  for (const auto& accelerator : scheduler.accelerators()) {
    if (!accelerator->isAvailable()) continue;
    if (!first) text += ", ";
    text += accelerator->name();
    first = false;
  }
  return okReply(std::move(text), false);
}

}  // namespace

CommandReply runSolarCommand(const std::vector<std::string>& tokens, SolarSettings& settings,
                             compute::ComputeScheduler& scheduler) {
  if (tokens.empty()) return CommandReply::failure("Empty solar command");
  // The empty test above must stay ahead of front(). Only this copy is upper-cased; handlers get
  // the tokens as typed, so solarCacheCommand has to fold its own subword.
  const std::string word = asciiUpperCopy(tokens.front());
  if (word == "SOLARCACHE") return solarCacheCommand(tokens);
  if (word == "SUNLOCATION") return sunLocationCommand(tokens, settings);
  if (word == "SETNORTH") return setNorthCommand(tokens, settings);
  if (word == "SUNTIME") return sunTimeCommand(tokens, settings);
  if (word == "SUNSTATUS") return sunStatusCommand(tokens, settings, scheduler);
  // SHADOW and SHADOWS are solar words too, but the runtime answers them; one reaching this
  // far must not pass for a successful command.
  return CommandReply::failure("Unknown solar command");
}

}  // namespace kv
