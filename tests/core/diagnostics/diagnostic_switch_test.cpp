/*
 * Checks two readings of a switch's text, one that refuses values of eight or more characters and
 * one that takes a value of greater length, and a pace that admits a diagnostic line when a full
 * interval has passed since the last line it let through.
 */
#include "core/diagnostics/diagnostic_switch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kv {
namespace {

TEST(DiagnosticSwitch, IsOnForOneYOrYShorterThanEightCharacters) {
  EXPECT_TRUE(diagnosticSwitchEnables("1"));
  EXPECT_TRUE(diagnosticSwitchEnables("yes"));
  EXPECT_TRUE(diagnosticSwitchEnables("Y"));
  EXPECT_TRUE(diagnosticSwitchEnables("1234567"));
  // Eight is the first refused length: the leading 1 would switch it on, but the length test turns
  // it off.
  EXPECT_FALSE(diagnosticSwitchEnables("12345678"));
  EXPECT_FALSE(diagnosticSwitchEnables("yyyyyyyy"));
  EXPECT_FALSE(diagnosticSwitchEnables("0"));
  EXPECT_FALSE(diagnosticSwitchEnables("no"));
  EXPECT_FALSE(diagnosticSwitchEnables(""));
  EXPECT_FALSE(diagnosticSwitchEnables(nullptr));
}

TEST(DiagnosticSwitch, SaysYesForOneTrueOrYesOfAnyLength) {
  for (const char* yes : {"1", "T", "true", "t", "Y", "yes", "yyyyyyyyyyyy"})
    EXPECT_TRUE(switchValueSaysYes(yes)) << yes;
  for (const char* no : {"0", "F", "no", "", " 1"})
    EXPECT_FALSE(switchValueSaysYes(no)) << no;
  EXPECT_FALSE(switchValueSaysYes(nullptr));
}

TEST(DiagnosticLinePace, LetsTheFirstLineAndThenOneASecondThrough) {
  DiagnosticLinePace pace;
  std::vector<std::uint64_t> written;
  // Refused times do not restart the interval. 1999 fails because the last line went out at 1000,
  // and 2000 passes at exactly 1000 after it.
  for (const std::uint64_t now : {0u, 400u, 999u, 1000u, 1500u, 1999u, 2000u})
    if (pace.admit(now)) written.push_back(now);
  EXPECT_EQ(written, (std::vector<std::uint64_t>{0, 1000, 2000}));
  // A clock that goes back lets nothing through until a full interval after the last line.
  EXPECT_FALSE(pace.admit(10));
  EXPECT_TRUE(pace.admit(3000));
}

}  // namespace
}  // namespace kv
