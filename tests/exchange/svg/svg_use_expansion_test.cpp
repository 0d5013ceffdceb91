// Writing the DOM back with every <use> expanded, and the bounds of that expansion.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/svg/svg_use_expansion.h"
#include "tests/support/thrown_message.h"

namespace kv {
namespace {

using test::thrownMessage;

struct Expanded {
  std::string text;
  SvgImportReport report;
};

Expanded expand(const std::string& svg) {
  Expanded result;
  result.text = expandSvgUses(svg, result.report);
  return result;
}

TEST(SvgUseExpansion, WritesUsesAsGroupsAroundTheirTargets) {
  struct Case {
    const char* name;
    const char* svg;
    const char* expanded;
  };
  const Case cases[] = {
      {"attributes come out sorted and escaped",
       "<svg><rect y='2' x='1' title='a&amp;&lt;b\"'/>\n</svg>",
       "<svg><rect title=\"a&amp;&lt;b&quot;\" x=\"1\" y=\"2\"/>\n</svg>"},
      {"x=y=0 without transform gives a group without one",
       "<svg><symbol id='s'><path d='M0 0'/></symbol><use href='#s' x='0' y='0'/></svg>",
       "<svg><symbol id=\"s\"><path d=\"M0 0\"/></symbol><g><g><path d=\"M0 "
       "0\"/></g></g></svg>"},
      {"placement follows the use's own transform",
       "<svg><rect id='r'/><use href='#r' x='5' transform='rotate(30)' fill='red' "
       "width='9' id='u'/></svg>",
       "<svg><rect id=\"r\"/><g fill=\"red\" transform=\"rotate(30) translate(5 0)\"><rect/></g>"
       "</svg>"},
      {"lengths become pixels, written at 17 digits",
       "<svg><rect id='r'/><use xlink:href='#r' x='0.1' y='1in'/></svg>",
       "<svg><rect id=\"r\"/><g transform=\"translate(0.10000000000000001 96)\"><rect/></g></svg>"},
      {"a blank transform is dropped", "<svg><rect id='r'/><use href='#r' transform='  '/></svg>",
       "<svg><rect id=\"r\"/><g><rect/></g></svg>"},
      {"defs become groups inside an expansion, ids are dropped",
       "<svg><defs id='d'><rect id='r'/></defs><use href='#d'/></svg>",
       "<svg><defs id=\"d\"><rect id=\"r\"/></defs><g><g><rect/></g></g></svg>"},
      {"the use's own children are not written",
       "<svg><rect id='r'/><use href='#r'><title>t</title></use></svg>",
       "<svg><rect id=\"r\"/><g><rect/></g></svg>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expand(c.svg).text, c.expanded);
  }
}

TEST(SvgUseExpansion, CountsAndWarnsAboutUsesItSkips) {
  struct Case {
    const char* name;
    const char* svg;
    std::uint64_t expandedUses;
    std::uint64_t useCycles;
    std::uint64_t skipped;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a use of its own ancestor",
       "<svg><g id='a'><use href='#a'/></g></svg>",
       1,
       1,
       1,
       {"SVG <use> cycle skipped: #a"}},
      {"two sibling uses of one symbol",
       "<svg><symbol id='s'><rect/></symbol><use href='#s'/><use href='#s'/></svg>",
       2,
       0,
       0,
       {}},
      {"a missing target",
       "<svg><use href='#n'/></svg>",
       0,
       0,
       1,
       {"SVG <use> target not found and was skipped: #n"}},
      {"no local reference",
       "<svg><use/><use href='#'/></svg>",
       0,
       0,
       2,
       {"SVG <use> without a local #id reference was skipped.",
        "SVG <use> without a local #id reference was skipped."}},
      {"a cycle through two ids, entered from outside",
       "<svg><defs><g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g></defs>"
       "<use href='#a'/></svg>",
       // Each of the three uses expands its target and the use inside it, which then meets the
       // id it started from.
       6,
       3,
       3,
       {"SVG <use> cycle skipped: #b", "SVG <use> cycle skipped: #a",
        "SVG <use> cycle skipped: #a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Expanded result = expand(c.svg);
    EXPECT_EQ(result.report.expandedUses, c.expandedUses);
    EXPECT_EQ(result.report.useCycles, c.useCycles);
    EXPECT_EQ(result.report.skippedElements, c.skipped);
    EXPECT_EQ(result.report.warnings, c.warnings);
  }
}

TEST(SvgUseExpansion, InvalidPlacementFails) {
  for (const char* svg : {"<svg><rect id='r'/><use href='#r' x='5%'/></svg>",
                          "<svg><rect id='r'/><use href='#r' y='2em'/></svg>"}) {
    SCOPED_TRACE(svg);
    EXPECT_EQ(thrownMessage([&] { expand(svg); }), "Invalid SVG <use> x/y placement");
  }
}

// Definitions l1..l<levels>, each of ten uses of the one below, over `base` (which defines l0),
// and a document-level use of the top one when `placeTop` is set.
std::string useLevels(const std::string& base, int levels, bool placeTop) {
  std::string svg = "<svg><defs>" + base;
  for (int level = 1; level <= levels; ++level) {
    svg += "<g id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i)
      svg += "<use href='#l" + std::to_string(level - 1) + "'/>";
    svg += "</g>";
  }
  svg += "</defs>";
  if (placeTop) svg += "<use href='#l" + std::to_string(levels) + "'/>";
  return svg + "</svg>";
}

// A few kilobytes naming 10^10 copies of a 4 KB path stop at the limit, within seconds even in a
// debug build (the long path keeps the number of copies written before the limit small).
TEST(SvgUseExpansion, UseBombStopsAtTheLimit) {
  const std::string svg =
      useLevels("<path id='l0' d='M0 0" + std::string(4096, ' ') + "'/>", 10, true);
  ASSERT_LT(svg.size(), 8192u);
  EXPECT_EQ(thrownMessage([&] { expand(svg); }), kSvgExpansionLimitMessage);
}

// Below the limit a large expansion goes through: the top use and the four definitions write
// 21110 copies of an 8 KB path, about 173 MB.
TEST(SvgUseExpansion, LargeExpansionBelowTheLimitSucceeds) {
  const std::string svg =
      useLevels("<path id='l0' d='M0 0" + std::string(8192, ' ') + "'/>", 4, true);
  const Expanded result = expand(svg);
  // 1 + 10 + ... + 10^4 under the top use; 10, 110, 1110 and 11110 inside l1 to l4.
  EXPECT_EQ(result.report.expandedUses, 11111u + 10u + 110u + 1110u + 11110u);
  EXPECT_GT(result.text.size(), 21110u * 8192u);
  EXPECT_LT(result.text.size(), kMaxExpandedSvgBytes);
}

// Warnings count against the limit too: here every copy is a skipped use and writes nothing but
// a warning naming a long id.
TEST(SvgUseExpansion, WarningBombStopsAtTheLimit) {
  const std::string svg =
      useLevels("<g id='l0'><use href='#" + std::string(4096, 'm') + "'/></g>", 12, false);
  EXPECT_EQ(thrownMessage([&] { expand(svg); }), kSvgExpansionLimitMessage);
}

// A million nested groups (7 MB) are built, indexed, written and released without recursion.
TEST(SvgUseExpansion, MillionNestedGroupsRoundTrip) {
  constexpr std::size_t kDepth = 1000000;
  std::string svg = "<svg>";
  for (std::size_t i = 0; i < kDepth; ++i)
    svg += "<g>";
  svg += "<rect id='deep'/><use href='#deep'/>";
  for (std::size_t i = 0; i < kDepth; ++i)
    svg += "</g>";
  svg += "</svg>";
  const Expanded result = expand(svg);
  EXPECT_EQ(result.report.expandedUses, 1u);
  std::string expected = "<svg>";
  for (std::size_t i = 0; i < kDepth; ++i)
    expected += "<g>";
  expected += "<rect id=\"deep\"/><g><rect/></g>";
  for (std::size_t i = 0; i < kDepth; ++i)
    expected += "</g>";
  expected += "</svg>";
  EXPECT_TRUE(result.text == expected);
}

}  // namespace
}  // namespace kv
