// Splitting DXF text into group pairs on several threads: the same pairs and the same first
// error as a single reading from the start, wherever the chunks fall.
#include "dxf/internal/tokenizer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dxf/dxf_group.h"

namespace kv {
namespace {

struct Tokenized {
  std::vector<std::pair<std::int32_t, std::string>> pairs;
  std::string error;
};

Tokenized tokenize(const std::string& text, std::uint32_t workers) {
  Tokenized result;
  std::vector<DxfGroup> groups;
  try {
    dxf_internal::tokenizeDxfPairs(text, groups, workers);
  } catch (const std::runtime_error& e) {
    result.error = e.what();
    return result;
  }
  for (const DxfGroup& group : groups)
    result.pairs.emplace_back(group.code, std::string(group.value.view()));
  return result;
}

// Lines of every length, blank-keeping and trimmed codes, CR LF endings and a long value, so that
// chunk borders fall on code lines, value lines and inside long lines.
std::string mixedText(int pairs) {
  std::string text = "\xEF\xBB\xBF  0\nSECTION\n";
  for (int i = 0; i < pairs; ++i) {
    text += std::to_string(i % 3 == 0 ? 1 : 10 + i % 7) + (i % 5 == 0 ? "\r\n" : "\n");
    text += std::string(static_cast<std::size_t>(i % 11), i % 2 ? ' ' : 'x') + "v" +
            std::to_string(i) + (i % 4 == 0 ? " \r\n" : "\n");
    if (i == pairs / 2) text += "1\n" + std::string(5000, 'L') + "\n";
  }
  return text;
}

TEST(TokenizeDxfPairs, ChunkedReadingGivesThePairsOfOneReading) {
  const std::string texts[] = {mixedText(400), mixedText(7), mixedText(400) + "0\nEOF", "0\nA\n"};
  for (const std::string& text : texts) {
    const Tokenized single = tokenize(text, 1);
    ASSERT_EQ(single.error, "");
    ASSERT_FALSE(single.pairs.empty());
    for (std::uint32_t workers : {2u, 3u, 5u, 8u, 13u, 64u}) {
      SCOPED_TRACE(workers);
      const Tokenized chunked = tokenize(text, workers);
      EXPECT_EQ(chunked.error, "");
      EXPECT_EQ(chunked.pairs, single.pairs);
    }
  }
  EXPECT_EQ(tokenize(mixedText(7), 3).pairs.front(),
            (std::pair<std::int32_t, std::string>{0, "SECTION"}));
}

TEST(TokenizeDxfPairs, ChunkedReadingReportsTheFirstErrorOfOneReading) {
  const std::string body = mixedText(300);
  const std::string afterBody = std::to_string(2 * tokenize(body, 1).pairs.size() + 1);
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"bad codes early and late", "0\nA\nX\nB\n" + body + "Y\nC\n",
       "invalid DXF group code near line 3"},
      {"bad code late", body + "Y\nC\n0\nD\n", "invalid DXF group code near line " + afterBody},
      {"missing last value", body + "0", "truncated DXF value line"},
      {"bad code beats the missing value", body + "Y\nC\nZ",
       "invalid DXF group code near line " + afterBody},
      {"two blank last lines", body + "\n\n", "invalid DXF group code near line " + afterBody},
      {"empty", "", "empty DXF"},
      // The loader hands a binary file to its own reader; as text, its title line holds no code.
      {"binary sentinel before text pairs", std::string("AutoCAD Binary DXF\r\n\x1A\0", 22) + body,
       "invalid DXF group code near line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t workers : {1u, 2u, 4u, 7u, 16u}) {
      SCOPED_TRACE(workers);
      EXPECT_EQ(tokenize(c.text, workers).error, c.error);
    }
  }
}

}  // namespace
}  // namespace kv
