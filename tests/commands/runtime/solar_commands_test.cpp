// The solar command words: cache report and limits, site, north and time with their exact
// refusals, and the sun's status line.
#include "commands/runtime/solar_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "compute/compute_scheduler.h"
#include "compute/solar/solar_cache.h"
#include "compute/solar/sun_position.h"
#include "document/document.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using Tokens = std::vector<std::string>;

// The one reply to a wrongly formed SOLARCACHE line, whether the word, the count or a number is at
// fault.
const char kCacheUsage[] = "SOLARCACHE [STATUS|TRIM|CLEAR|LIMITS <RAM-MiB> <KalvDB-MiB>]";

// Every figure a plain decimal; the suffix names the storage.
const std::regex kStatusLine(
    "Solar cache: RAM [0-9]+/[0-9]+ bytes, KalvDB [0-9]+/[0-9]+ bytes; entries [0-9]+, RAM hits "
    "[0-9]+, DB hits [0-9]+, pending [0-9]+, errors [0-9]+; (ARIA sealed session storage|KalvDB "
    "unavailable \\(RAM only\\))");

// An empty accelerator list leaves only the CPU, so results do not depend on the graphics hardware
// of the machine running the tests.
compute::ComputeScheduler cpuOnlyScheduler() {
  return compute::ComputeScheduler(std::vector<std::shared_ptr<compute::IComputeAccelerator>>{});
}

// Makes a new scheduler for each call. What carries over between calls is the settings object
// passed in and the process-wide solar cache.
CommandReply run(const Tokens& tokens, SolarSettings& settings) {
  compute::ComputeScheduler scheduler = cpuOnlyScheduler();
  return runSolarCommand(tokens, settings, scheduler);
}

// Puts the process's cache limits back after a test changed them.
class SolarCacheLimitsGuard {
 public:
  // The limits are saved on construction and restored by the destructor, so they come back even
  // when an ASSERT leaves the test early. Records in the cache are not saved or restored.
  SolarCacheLimitsGuard() : saved_(solarCache()->limits()) {}
  ~SolarCacheLimitsGuard() { solarCache()->setLimits(saved_); }

 private:
  SolarCacheLimits saved_;
};

TEST(SolarCommands, EmptyAndUnknownWordsAreRefused) {
  SolarSettings settings;
  struct Case {
    Tokens tokens;
    const char* message;
  };
  // SHADOW and SHADOWS are the runtime's; reaching the executor they must not pass as done.
  const Case cases[] = {
      {{}, "Empty solar command"},
      {{"FOO"}, "Unknown solar command"},
      {{"SHADOW", "ON"}, "Unknown solar command"},
      {{"shadows"}, "Unknown solar command"},
  };
  for (const Case& c : cases) {
    // Each refusal must come with ok and changed both false, so that a caller does not take the
    // unhandled word for a command that ran.
    const CommandReply reply = run(c.tokens, settings);
    EXPECT_FALSE(reply.ok) << c.message;
    EXPECT_FALSE(reply.changed);
    EXPECT_EQ(reply.message, c.message);
  }
}

TEST(SolarCacheCommand, StatusIsTheDefaultAndSubCommandsIgnoreCase) {
  SolarSettings settings;
  for (const Tokens& tokens : {Tokens{"solarcache"}, Tokens{"SOLARCACHE", "status"}}) {
    const CommandReply reply = run(tokens, settings);
    ASSERT_TRUE(reply.ok) << tokens.size();
    EXPECT_FALSE(reply.changed);
    EXPECT_TRUE(std::regex_match(reply.message, kStatusLine)) << reply.message;
    // Whether sealed storage exists depends on the machine, so the suffix is checked against the
    // cache's own statistics rather than fixed to one of the two texts.
    const bool sealed = solarCache()->statistics().sealedStorageAvailable;
    EXPECT_EQ(reply.message.ends_with("; ARIA sealed session storage"), sealed);
  }
}

TEST(SolarCacheCommand, WrongShapesGiveTheUsageLine) {
  // The lines below should all be refused; the guard matters if one is accepted by mistake, since
  // the new limits would then reach the other tests of this process.
  SolarCacheLimitsGuard guard;
  const SolarCacheLimits before = solarCache()->limits();
  SolarSettings settings;
  // The numbers probe the edges: 4097 and 65537 are one past the largest RAM and KalvDB sizes.
  // Zero is refused for RAM only; the next test sets KalvDB to 0.
  const Tokens cases[] = {
      {"SOLARCACHE", "TRIM", "now"},
      {"SOLARCACHE", "CLEAR", "all"},
      {"SOLARCACHE", "LIMITS", "0", "10"},
      {"SOLARCACHE", "LIMITS", "64.5", "10"},
      {"SOLARCACHE", "LIMITS", "4097", "10"},
      {"SOLARCACHE", "LIMITS", "64", "65537"},
      {"SOLARCACHE", "LIMITS", "64", "-1"},
      {"SOLARCACHE", "LIMITS", "64", "x"},
      {"SOLARCACHE", "LIMITS", "64"},
      {"SOLARCACHE", "STATUS", "now"},
      {"SOLARCACHE", "PURGE"},
  };
  for (const Tokens& tokens : cases) {
    const CommandReply reply = run(tokens, settings);
    EXPECT_FALSE(reply.ok) << tokens[1];
    EXPECT_EQ(reply.message, kCacheUsage);
  }
  EXPECT_EQ(solarCache()->limits().ramBytes, before.ramBytes);
  EXPECT_EQ(solarCache()->limits().kalvdbBytes, before.kalvdbBytes);
}

TEST(SolarCacheCommand, LimitsReplaceOnlyTheTierLimitsAndReportStatus) {
  SolarCacheLimitsGuard guard;
  const SolarCacheLimits before = solarCache()->limits();
  SolarSettings settings;
  const CommandReply reply = run({"SOLARCACHE", "limits", "64", "0"}, settings);
  ASSERT_TRUE(reply.ok) << reply.message;
  EXPECT_FALSE(reply.changed);
  EXPECT_TRUE(std::regex_match(reply.message, kStatusLine)) << reply.message;
  // The command takes MiB and the report gives bytes: 64 * 1048576 = 67108864. The leading slash
  // ties the match to the limit and not to the bytes in use.
  EXPECT_NE(reply.message.find("/67108864 bytes, KalvDB "), std::string::npos);
  EXPECT_NE(reply.message.find("/0 bytes"), std::string::npos);
  const SolarCacheLimits after = solarCache()->limits();
  EXPECT_EQ(after.ramBytes, 67'108'864u);
  EXPECT_EQ(after.kalvdbBytes, 0u);
  // The command has no word for the record size and the entry count, so it must carry them over
  // from the limits in force.
  EXPECT_EQ(after.recordBytes, before.recordBytes);
  EXPECT_EQ(after.entries, before.entries);

  ASSERT_TRUE(run({"SOLARCACHE", "LIMITS", "4096", "65536"}, settings).ok);
  // The largest sizes are accepted. 65536 MiB is 68719476736 bytes, too big for 32 bits, hence the
  // ull factors.
  EXPECT_EQ(solarCache()->limits().kalvdbBytes, 65536ull * 1048576ull);
}

TEST(SolarCacheCommand, TrimAndClearSayWhatTheyKept) {
  SolarSettings settings;
  const std::vector<std::uint8_t> key{'t', 'r', 'i', 'm'};
  solarCache()->store(key, {1, 2, 3});
  // A record whose sealed copy is still being written stays in RAM.
  solarCache()->waitForSealedWrites();
  // Other tests share the cache and its counters, so the checks below compare against this reading
  // instead of absolute figures.
  const SolarCacheStatistics before = solarCache()->statistics();
  CommandReply reply = run({"SOLARCACHE", "TRIM"}, settings);
  EXPECT_TRUE(reply.ok);
  EXPECT_FALSE(reply.changed);
  EXPECT_EQ(reply.message, "Solar RAM tier released; sealed KalvDB records retained");
  // The record now comes back from the sealed tier, or is gone with a RAM-only cache.
  const bool found = solarCache()->find(key) != nullptr;
  const SolarCacheStatistics after = solarCache()->statistics();
  // An unchanged RAM count proves that TRIM really dropped the record from RAM; otherwise find
  // would have been answered there.
  EXPECT_EQ(after.ramHits, before.ramHits);
  EXPECT_EQ(found, before.sealedStorageAvailable);
  // With sealed storage the one lookup adds one DB hit; without it the record is gone and the
  // count stays.
  EXPECT_EQ(after.dbHits, before.dbHits + (found ? 1 : 0));

  reply = run({"SOLARCACHE", "clear"}, settings);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.message, "Solar derived cache cleared; source geometry preserved");
  // CLEAR empties both tiers for the whole process, so a test that runs later cannot count on
  // records stored earlier.
  EXPECT_EQ(solarCache()->statistics().entries, 0u);
}

// A cache without its private workspace still answers STATUS, and says it keeps RAM only.
TEST(SolarCacheCommandDeathTest, StatusNamesTheRamOnlyCache) {
  // The threadsafe style runs the test in a newly started copy of the program. The child therefore
  // builds its own cache, after TMPDIR has been changed, and does not inherit one already set up
  // by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  // A plain file where a folder is expected makes creating a workspace inside it fail, whatever
  // rights the user has. Removing permissions would not stop a privileged account.
  const std::filesystem::path notAFolder = dir / "plain-file";
  std::ofstream(notAFolder) << "x";
  // The block runs in the child alone, so the changed TMPDIR does not touch this process. The
  // child reports through its exit code: 0 only if STATUS succeeded, matched the pattern and ended
  // with the RAM-only text.
  EXPECT_EXIT(
      {
        setenv("TMPDIR", notAFolder.c_str(), 1);
        SolarSettings settings;
        const CommandReply reply = run({"SOLARCACHE"}, settings);
        const bool ramOnly = reply.ok && std::regex_match(reply.message, kStatusLine) &&
                             reply.message.ends_with("; KalvDB unavailable (RAM only)");
        std::exit(ramOnly ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SunLocationCommand, AcceptsTheBoundsAndRefusesBeyondThem) {
  SolarSettings settings;
  CommandReply reply = run({"SUNLOCATION", "90", "-180"}, settings);
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(reply.message, "Sun location updated");
  EXPECT_EQ(settings.latitude, 90.0);
  EXPECT_EQ(settings.longitude, -180.0);
  // Setting the site must leave the time alone; the default value shows that it did.
  EXPECT_EQ(settings.time, CivilTime{});

  struct Case {
    Tokens tokens;
    const char* message;
  };
  // Each line tests another way out: just past a bound, nan, which an ordinary range comparison
  // can let through, 1e999, which overflows a double, trailing characters after a number, and a
  // wrong count.
  const Case cases[] = {
      {{"SUNLOCATION", "90.0001", "0"}, "Invalid latitude/longitude"},
      {{"SUNLOCATION", "0", "180.5"}, "Invalid latitude/longitude"},
      {{"SUNLOCATION", "nan", "0"}, "Invalid latitude/longitude"},
      {{"SUNLOCATION", "1e999", "0"}, "Invalid latitude/longitude"},
      {{"SUNLOCATION", "10", "20x"}, "Invalid latitude/longitude"},
      {{"SUNLOCATION", "10"}, "SUNLOCATION latitude longitude"},
      {{"SUNLOCATION", "10", "20", "30"}, "SUNLOCATION latitude longitude"},
  };
  for (const Case& c : cases) {
    // New settings for each case, so a value stored by mistake shows up against the defaults and
    // cannot hide behind an earlier case.
    SolarSettings unchanged;
    reply = run(c.tokens, unchanged);
    EXPECT_FALSE(reply.ok) << c.tokens[1];
    EXPECT_FALSE(reply.changed);
    EXPECT_EQ(reply.message, c.message) << c.tokens[1];
    EXPECT_EQ(unchanged.latitude, SolarSettings{}.latitude);
    EXPECT_EQ(unchanged.longitude, SolarSettings{}.longitude);
  }
}

TEST(SetNorthCommand, AcceptsTheBoundsAndRefusesBeyondThem) {
  SolarSettings settings;
  // The range includes both signs of a full turn, and the value is stored as given: -360 is not
  // reduced to 0.
  CommandReply reply = run({"SETNORTH", "-360"}, settings);
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(reply.message, "Drawing north offset updated");
  EXPECT_EQ(settings.northOffset, -360.0);

  const Tokens refused[] = {{"SETNORTH", "360.5"}, {"SETNORTH", "inf"}, {"SETNORTH", "east"}};
  for (const Tokens& tokens : refused) {
    reply = run(tokens, settings);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.message, "Invalid drawing north offset (-360..360)") << tokens[1];
  }
  reply = run({"SETNORTH"}, settings);
  EXPECT_EQ(reply.message, "SETNORTH angle-degrees");
  // The first command's value survives the refusals after it, the missing argument included.
  EXPECT_EQ(settings.northOffset, -360.0);
}

TEST(SunTimeCommand, StoresAValidTimeWithSecondsZeroAndTheOffsetKept) {
  SolarSettings settings;
  // Seconds and offset start away from their defaults, so the result shows that the command sets
  // seconds to 0 and leaves the 5.5 alone when no offset is typed.
  settings.time.second = 30;
  settings.time.utcOffsetHours = 5.5;
  CommandReply reply = run({"SUNTIME", "2024-02-29", "12:00"}, settings);
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(reply.message, "Sun time updated");
  EXPECT_EQ(settings.time, (CivilTime{2024, 2, 29, 12, 0, 0, 5.5}));

  reply = run({"SUNTIME", "9999-12-31", "23:59", "-14"}, settings);
  EXPECT_TRUE(reply.ok) << reply.message;
  // A typed offset replaces the stored 5.5. The year 9999 and the offset -14 are both still
  // accepted.
  EXPECT_EQ(settings.time, (CivilTime{9999, 12, 31, 23, 59, 0, -14.0}));
}

TEST(SunTimeCommand, RefusalsNameTheirReasonAndLeaveTheTime) {
  struct Case {
    Tokens tokens;
    const char* message;
  };
  // Shape is told apart from value: 24:00 is well formed but not a time, while 2024-2-29 lacks a
  // digit and is a format error. The offset splits the same way: 14.5 is a number out of range, x
  // and nan are not usable numbers. 2023 is not a leap year, so its 29 February is refused.
  const Case cases[] = {
      {{"SUNTIME", "2023-02-29", "12:00"}, "Invalid calendar date, time or UTC offset"},
      {{"SUNTIME", "1599-12-31", "12:00"}, "Invalid calendar date, time or UTC offset"},
      {{"SUNTIME", "2024-02-29", "12:00", "14.5"}, "Invalid calendar date, time or UTC offset"},
      {{"SUNTIME", "2024-02-29", "24:00"}, "Invalid calendar date, time or UTC offset"},
      {{"SUNTIME", "2024-2-29", "12:00"}, "Invalid SUNTIME format"},
      {{"SUNTIME", "2024/02/29", "12:00"}, "Invalid SUNTIME format"},
      {{"SUNTIME", "2024-02-2x", "12:00"}, "Invalid SUNTIME format"},
      {{"SUNTIME", "2024-02-29", "1200"}, "Invalid SUNTIME format"},
      {{"SUNTIME", "2024-02-29", "12:0a"}, "Invalid SUNTIME format"},
      {{"SUNTIME", "2024-02-29", "12:00", "x"}, "Invalid UTC offset"},
      {{"SUNTIME", "2024-02-29", "12:00", "nan"}, "Invalid UTC offset"},
      {{"SUNTIME", "2024-02-29"}, "SUNTIME YYYY-MM-DD HH:MM [UTC-offset]"},
      {{"SUNTIME", "2024-02-29", "12:00", "9", "x"}, "SUNTIME YYYY-MM-DD HH:MM [UTC-offset]"},
  };
  for (const Case& c : cases) {
    SolarSettings settings;
    const CommandReply reply = run(c.tokens, settings);
    EXPECT_FALSE(reply.ok) << c.tokens[1];
    EXPECT_FALSE(reply.changed);
    EXPECT_EQ(reply.message, c.message) << c.tokens[1];
    // A refused line must not store part of what it read, such as a good date followed by a bad
    // time.
    EXPECT_EQ(settings.time, CivilTime{}) << c.tokens[1];
  }
}

std::string expectedStatus(const SolarSettings& settings, const char* backEnds) {
  // The expected sun comes from the same functions the command can use, so the test covers the
  // wording, the rounding and the use of all the settings, not the astronomy itself.
  const SunSample sun = computeSunPosition(
      {julianDay(settings.time), settings.latitude, settings.longitude, settings.northOffset});
  char text[200];
  // The horizon note depends on the unrounded elevation: -0.001 prints as -0.00 and still gets the
  // note.
  std::snprintf(text, sizeof text, "Sun azimuth %.2f deg, elevation %.2f deg%s | %s", sun.azimuth,
                sun.elevation, sun.elevation < 0.0 ? " (below horizon)" : "", backEnds);
  return text;
}

TEST(SunStatusCommand, ReportsTheSunOfTheSettingsAndTheAvailableBackEnds) {
  // The variable has to be set before the scheduler is first asked for, as that is when the
  // runtime creates it. It can be unset straight afterwards because the runtime keeps that
  // scheduler.
  setenv("KALVENOR_DISABLE_GPU_COMPUTE", "1", 1);
  Document document;
  CommandRuntime runtime(document);
  compute::ComputeScheduler& scheduler = runtime.scheduler();
  unsetenv("KALVENOR_DISABLE_GPU_COMPUTE");

  CommandReply reply = runSolarCommand({"SUNSTATUS"}, runtime.solar, scheduler);
  EXPECT_TRUE(reply.ok);
  EXPECT_FALSE(reply.changed);
  EXPECT_EQ(reply.message, expectedStatus(runtime.solar, "CPU deterministic fallback"));
  // The default time is noon, when the sun is up at the default site, so the note must be absent.
  EXPECT_EQ(reply.message.find("below horizon"), std::string::npos);

  // No offset is given, so midnight is read with the default 9 hours, the site's own night, and
  // the note must appear.
  ASSERT_TRUE(runSolarCommand({"SUNTIME", "2026-01-01", "00:00"}, runtime.solar, scheduler).ok);
  reply = runSolarCommand({"sunstatus"}, runtime.solar, scheduler);
  EXPECT_EQ(reply.message, expectedStatus(runtime.solar, "CPU deterministic fallback"));
  EXPECT_NE(reply.message.find(" deg (below horizon) | "), std::string::npos);

  reply = runSolarCommand({"SUNSTATUS", "x"}, runtime.solar, scheduler);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message, "SUNSTATUS takes no arguments");
}

TEST(SolarRuntimeState, StartsAtTheDefaultSiteAndKeepsOneScheduler) {
  Document document;
  CommandRuntime runtime(document);
  // The figures are compared exactly, since they are stored constants and not results of a
  // calculation. Other tests build on them, such as the noon sun in the status test.
  EXPECT_EQ(runtime.solar.latitude, 37.5665);
  EXPECT_EQ(runtime.solar.longitude, 126.978);
  EXPECT_EQ(runtime.solar.northOffset, 0.0);
  EXPECT_EQ(runtime.solar.time, (CivilTime{2026, 1, 1, 12, 0, 0, 9.0}));
  // Equal addresses show that repeated calls return one scheduler and do not build a new one each
  // time.
  EXPECT_EQ(&runtime.scheduler(), &runtime.scheduler());
}

}  // namespace
}  // namespace kv
