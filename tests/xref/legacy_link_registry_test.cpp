// Tests of the two lookups of the legacy link registry.
#include "xref/legacy_link_registry.h"

#include <gtest/gtest.h>

#include "xref/reference_paths.h"

namespace kv {
namespace {

TEST(LegacyLinkRegistryTest, LookupsByPathKeyAndId) {
  LegacyLinkRegistry registry;
  EXPECT_EQ(registry.findSourceByPathKey("/p/a.dwg"), 0u);
  EXPECT_EQ(registry.sourceDocument(1), nullptr);
  registry.entries.push_back({4, "/p/a.dwg", canonicalPathKey("/p/a.dwg"), nullptr, 9});
  registry.entries.push_back({5, "/p/b.dwg", canonicalPathKey("/p/b.dwg"), nullptr, 0});
  registry.entries.push_back({6, "/p/A.dwg", canonicalPathKey("/p/a.dwg"), nullptr, 0});
  // Keys fold ASCII case and normalise the path; the first matching entry wins.
  EXPECT_EQ(registry.findSourceByPathKey("/p/x/../A.DWG"), 4u);
  EXPECT_EQ(registry.findSourceByPathKey("/p/b.dwg"), 5u);
  EXPECT_EQ(registry.findSourceByPathKey("/p/c.dwg"), 0u);
  EXPECT_EQ(registry.findSourceByPathKey(""), 0u);
}

}  // namespace
}  // namespace kv
