// Tests of the custom linetype registry and lookups by name through it.
#include "text/linetypes/linetype_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fresh_process.h"

namespace kv {
namespace {

// The entry must not be null; the pattern is copied into a vector so that it can be compared with
// a literal.
std::vector<double> patternOf(const LinetypeDefinition* linetype) {
  return {linetype->pattern.begin(), linetype->pattern.end()};
}

// Each test uses names of its own: the registry lives as long as the process. Custom entries that
// take a built-in's name would change what later cases of this program resolve, so those cases
// run in a fresh process.

TEST(LinetypeRegistryInChild, CustomEntryWinsLookupsByNameOnly) {
  KV_ONLY_IN_FRESH_PROCESS();
  // The name is stored as "Dashed" and looked up in other spellings below: lookups ignore case,
  // while the entry keeps the spelling it was registered with.
  ASSERT_TRUE(registerCustomLinetype("Dashed", "Custom dashed", {1.0, -1.0}, "/lin/custom.lin"));
  const LinetypeDefinition* resolved = resolveLinetype("DASHED");
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->name, "Dashed");
  EXPECT_EQ(resolved->description, "Custom dashed");
  EXPECT_EQ(patternOf(resolved), (std::vector<double>{1.0, -1.0}));
  // The pointers are compared, so both spellings must lead to the same entry and not merely to
  // equal ones.
  EXPECT_EQ(resolveLinetype("dashed"), resolved);
  // Codes and the built-in lookup keep the built-in.
  EXPECT_EQ(linetypeByCode(1), findStandardLinetype("DASHED"));
  EXPECT_EQ(linetypeByCode(1)->name, "DASHED");
  EXPECT_EQ(patternOf(linetypeByCode(1)), (std::vector<double>{12.7, -6.35}));
}

TEST(LinetypeRegistryInChild, CustomContinuousOverridesTheBuiltinByName) {
  KV_ONLY_IN_FRESH_PROCESS();
  ASSERT_TRUE(registerCustomLinetype("continuous", "custom", {2.0, -2.0}, ""));
  // Only the lower-case spelling tells the custom entry from the built-in, whose name is in
  // capitals.
  EXPECT_EQ(resolveLinetype("CONTINUOUS")->name, "continuous");
  // Empty and by-layer names still mean the built-in.
  EXPECT_EQ(resolveLinetype("")->name, "CONTINUOUS");
  EXPECT_EQ(linetypeByCode(0)->name, "CONTINUOUS");
}

TEST(LinetypeRegistry, CustomEntriesWithBuiltinNamesWinLookupsByName) {
  // The wildcard selects both cases above. They register different names, so neither changes what
  // the other one sees.
  EXPECT_PASSES_IN_FRESH_PROCESS("LinetypeRegistryInChild.*");
}

TEST(LinetypeRegistry, ResolveFallsBackToBuiltinsAndSpecialNames) {
  // These comparisons hold only while no custom entry in this process takes a built-in's name,
  // which is why such entries are registered in the other process.
  EXPECT_EQ(resolveLinetype(""), linetypeByCode(0));
  EXPECT_EQ(resolveLinetype("ByLayer"), linetypeByCode(0));
  EXPECT_EQ(resolveLinetype("BYBLOCK"), linetypeByCode(0));
  EXPECT_EQ(resolveLinetype("hidden"), linetypeByCode(4));
  // An unknown name gives null and not the continuous linetype, so callers that look up by name
  // must check the result.
  EXPECT_EQ(resolveLinetype("NEVER_DEFINED_ANYWHERE"), nullptr);
}

TEST(LinetypeRegistry, ReplacementKeepsEarlierPointersValid) {
  // Preset to true so that the check below proves the call writes false for a new name.
  bool replaced = true;
  ASSERT_TRUE(registerCustomLinetype("Fence", "first", {1.0, -1.0}, "a.lin", &replaced));
  EXPECT_FALSE(replaced);
  const LinetypeDefinition* first = resolveLinetype("FENCE");
  ASSERT_NE(first, nullptr);

  // The name differs from the first one only in case and so replaces it, taking over the new
  // spelling as well.
  ASSERT_TRUE(registerCustomLinetype("FENCE", "second", {5.0, -2.0, 0.0}, "b.lin", &replaced));
  EXPECT_TRUE(replaced);
  const LinetypeDefinition* second = resolveLinetype("fence");
  ASSERT_NE(second, nullptr);
  // A replacement is a new object; the old one is not rewritten in place. Code that still holds
  // the first pointer goes on seeing the first definition whole.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->name, "FENCE");
  EXPECT_EQ(patternOf(second), (std::vector<double>{5.0, -2.0, 0.0}));
  // The replaced entry is retired, not freed.
  EXPECT_EQ(first->name, "Fence");
  EXPECT_EQ(first->description, "first");
  EXPECT_EQ(patternOf(first), (std::vector<double>{1.0, -1.0}));
}

TEST(LinetypeRegistry, RefusesDefinitionsBeyondTheLimits) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<double> pattern;
    bool accepted;
  };
  // The cases stand on both sides of each limit: 255 and 256 bytes for the name, 256 and 257
  // values for the pattern, and a magnitude of up to 1e9 with the bound included, as -1e9 shows.
  // An empty pattern is valid and means continuous.
  const Case cases[] = {
      {"empty name", "", {1.0}, false},
      {"256-byte name", std::string(256, 'R'), {1.0}, false},
      {"255-byte name", std::string(255, 'A'), {1.0}, true},
      {"257 values", "LIMIT_VALUES_257", std::vector<double>(257, 1.0), false},
      {"256 values", "LIMIT_VALUES_256", std::vector<double>(256, 1.0), true},
      {"NaN", "LIMIT_NAN", {1.0, std::nan("")}, false},
      {"infinity", "LIMIT_INF", {-INFINITY}, false},
      {"1e9 + 1", "LIMIT_BIG", {1e9 + 1}, false},
      {"-1e9", "LIMIT_MINUS_1E9", {-1e9}, true},
      {"empty pattern", "LIMIT_EMPTY", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, so the later check shows that the flag is written as false even when
    // the definition is refused.
    bool replaced = true;
    EXPECT_EQ(registerCustomLinetype(c.name, "", c.pattern, "", &replaced), c.accepted);
    EXPECT_FALSE(replaced);
    // An empty name resolves to the built-in continuous linetype, so looking it up would make the
    // refused registration seem accepted.
    const LinetypeDefinition* found = c.name.empty() ? nullptr : resolveLinetype(c.name);
    EXPECT_EQ(found != nullptr, c.accepted);
    if (found != nullptr) {
      EXPECT_EQ(patternOf(found), c.pattern);
    }
  }
}

TEST(LinetypeRegistry, RegistersAndLooksUpFromSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        // With 16 names shared by four threads of 200 rounds each, the 800 registrations keep
        // replacing one another's entries while lookups run.
        const std::string name = "THREADED_" + std::to_string(i % 16);
        // A failed ASSERT inside the lambda ends only that thread's work. The test body goes on to
        // join and then reports the failure.
        ASSERT_TRUE(registerCustomLinetype(name, "", {static_cast<double>(t + 1), -1.0}, ""));
        const LinetypeDefinition* found = resolveLinetype(name);
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->pattern.size(), 2u);
        // Another thread may replace the entry between the registration and the lookup, so the
        // first value can be that of any thread, 1 to 4. A value outside that range or a wrong
        // size would mean a half-written entry.
        EXPECT_GE(found->pattern[0], 1.0);
        EXPECT_LE(found->pattern[0], static_cast<double>(kThreads));
        EXPECT_EQ(found->pattern[1], -1.0);
      }
    });
  }
  // Every thread must be joined before the vector goes away, since destroying a joinable
  // std::thread ends the program.
  for (std::thread& thread : threads)
    thread.join();
  for (int i = 0; i < 16; ++i)
    EXPECT_NE(resolveLinetype("threaded_" + std::to_string(i)), nullptr);
}

}  // namespace
}  // namespace kv
