// Cases that change process-wide state no case can put back (a registry that only grows, a switch
// read once per process) run in a new process of the same test program, started by a parent
// case; run anywhere else they skip. A test program runs whole in one process, so such a change
// would otherwise reach every later case.
//
//   TEST(RegistryInChild, OverridesABuiltin) { KV_ONLY_IN_FRESH_PROCESS(); ... }
//   TEST(Registry, OverridesABuiltin) { EXPECT_PASSES_IN_FRESH_PROCESS("RegistryInChild.*"); }
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process/child_process.h"

namespace kv::test {

inline constexpr const char* kFreshProcessVariable = "KV_TEST_FRESH_PROCESS";

// Runs the cases of this program that filter selects in a new process of it; a failure carries
// the child's output, which names every failed case.
inline ::testing::AssertionResult passesInFreshProcess(const std::string& filter) {
  ::setenv(kFreshProcessVariable, "1", 1);
  platform::ChildProcess child;
  std::string reason;
  const bool started = child.start(
      {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter},
      &reason);
  ::unsetenv(kFreshProcessVariable);
  if (!started) return ::testing::AssertionFailure() << "cannot start the child: " << reason;
  child.closeInput();
  std::string report(1 << 20, '\0');
  std::size_t got = 0;
  child.readExact(report.data(), report.size(), std::chrono::minutes(5), &got);
  report.resize(got);
  const auto exitCode = child.stop(std::chrono::seconds(30));
  // A filter that matches nothing, or cases that skipped, would pass without checking anything.
  if (exitCode != 0 || report.find("[  PASSED  ]") == std::string::npos ||
      report.find("[  PASSED  ] 0 tests") != std::string::npos ||
      report.find("[  SKIPPED ]") != std::string::npos) {
    return ::testing::AssertionFailure() << filter << " in a fresh process:\n" << report;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kv::test

#define KV_ONLY_IN_FRESH_PROCESS()                     \
  if (!std::getenv(::kv::test::kFreshProcessVariable)) \
  GTEST_SKIP() << "runs in a fresh process, started by its parent case"

#define EXPECT_PASSES_IN_FRESH_PROCESS(filter) EXPECT_TRUE(::kv::test::passesInFreshProcess(filter))
#define ASSERT_PASSES_IN_FRESH_PROCESS(filter) ASSERT_TRUE(::kv::test::passesInFreshProcess(filter))
