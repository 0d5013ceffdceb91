// Tests of the trigram text index and its refresh from a document's native texts.
#include "dwg/ostrelin64_text_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"

namespace kv {
namespace {

using References = std::vector<std::uint64_t>;

// Builds an index from reference and text pairs under the key 7, which a later test reads back
// from the header. Each input holds only a pointer and a length into texts, and the callers pass
// texts as a temporary, so the returned index must answer queries after that memory is gone.
Ostrelin64TextIndex indexOf(const std::vector<std::pair<std::uint64_t, std::string>>& texts) {
  std::vector<Ostrelin64TextIndex::Input> inputs;
  for (const auto& [reference, text] : texts)
    inputs.push_back({reference, text.data(), text.size()});
  Ostrelin64TextIndex index;
  EXPECT_TRUE(index.build(inputs, 7));
  return index;
}

// The output starts with a stray 12345, so a find that appended to it instead of replacing its
// contents would fail every comparison made through this helper.
References find(const Ostrelin64TextIndex& index, std::string_view query) {
  References out{12345};
  EXPECT_TRUE(index.find(query, out));
  return out;
}

TEST(Ostrelin64TextIndex, FindsTextsContainingTheQueryIgnoringAsciiCase) {
  const Ostrelin64TextIndex index = indexOf({{1, "xABCx"},
                                             {2, "ABC"},
                                             {3, "AB"},
                                             {4, "abd"},
                                             {5, "caf\xC3\xA9"},
                                             {6, "CAF\xC3\x89"},
                                             {7, "zabcz"}});
  EXPECT_EQ(find(index, "abc"), (References{1, 2, 7}));
  EXPECT_EQ(find(index, "ABC"), (References{1, 2, 7}));
  // Only ASCII letters fold: an accented letter matches the same bytes only.
  EXPECT_EQ(find(index, "\xC3\xA9"), (References{5}));
  EXPECT_EQ(find(index, "caf\xC3\xA9"), (References{5}));
  EXPECT_EQ(find(index, "zzz"), References{});
  // An empty query succeeds with no matches instead of matching every text; the helper checks the
  // success as well.
  EXPECT_EQ(find(index, ""), References{});
}

TEST(Ostrelin64TextIndex, ShortQueriesScanEveryTextAndShortTextsHaveNoPostings) {
  const Ostrelin64TextIndex index = indexOf({{1, "AB"}, {2, "b"}, {3, "xxab"}, {4, "A"}});
  EXPECT_EQ(index.header().recordCount, 4u);
  EXPECT_EQ(index.header().postingCount, 2u);  // "xxab" has the trigrams XXA and XAB
  // A query of two bytes has no trigram to look up, and "AB" has no postings either, yet text 1
  // must still be found. Texts 2 and 4 each hold just one of the two letters.
  EXPECT_EQ(find(index, "ab"), (References{1, 3}));
  EXPECT_EQ(find(index, "B"), (References{1, 2, 3}));
  EXPECT_EQ(find(index, "xab"), (References{3}));
}

// Four inputs leave three records: the one under reference 0 is dropped, while both texts of
// reference 9 are kept. The merge happens in the result, where 9 appears once although both of its
// texts contain "door".
TEST(Ostrelin64TextIndex, SkipsReferenceZeroAndMergesRepeatedReferences) {
  const Ostrelin64TextIndex index =
      indexOf({{0, "DOOR"}, {9, "DOOR 1"}, {9, "DOOR 2"}, {4, "WINDOW"}});
  EXPECT_EQ(index.records().size(), 3u);
  EXPECT_EQ(find(index, "door"), (References{9}));
  EXPECT_EQ(index.header().key, 7u);
  EXPECT_EQ(std::string(index.header().magic.data(), 8), "OSTRELIN");
  EXPECT_EQ(std::string(index.header().tag.data(), 4), "TXT1");
}

TEST(Ostrelin64TextIndex, UnbuiltIndexRefusesAndClearsTheOutput) {
  const Ostrelin64TextIndex index;
  References out{1, 2};
  EXPECT_FALSE(index.find("abc", out));
  EXPECT_TRUE(out.empty());
}

TEST(Ostrelin64TextIndex, SignatureSetsTwoBitsPerTrigram) {
  const std::vector<std::uint16_t> keys = textTrigramKeys("ABC");
  ASSERT_EQ(keys.size(), 1u);
  const std::array<std::uint64_t, 4> signature = textTrigramSignature(keys);
  int bits = 0;
  for (const std::uint64_t word : signature)
    bits += __builtin_popcountll(word);
  // The two bits of a trigram may fall on the same position, so a single set bit is also valid.
  EXPECT_GE(bits, 1);
  EXPECT_LE(bits, 2);
  // One of the bits comes straight from the low byte of the key: lo / 64 picks one of the four
  // words and lo % 64 the bit in it, so a low byte of 130 sets bit 2 of word 2.
  const auto lo = static_cast<std::uint8_t>(keys[0] & 0xFF);
  EXPECT_NE(signature[lo / 64] & (1ull << (lo % 64)), 0u);
  EXPECT_TRUE(textTrigramKeys("AB").empty());
  // "AAAA" contains the trigram AAA twice, and repeated trigrams give one key.
  EXPECT_EQ(textTrigramKeys("AAAA").size(), 1u);
}

TEST(Ostrelin64TextIndex, RefreshRebuildsOnlyWhenTheRevisionMoved) {
  Document document;
  Vec2 at{0, 0};
  const std::uint64_t first = document.store.addText(
      at, "Room 101", 2.5, 0.0, document.defaultEntityStyle(), "", 0, 0.0, 1.2);
  Ostrelin64TextIndex index;
  ASSERT_TRUE(index.refresh(document));
  EXPECT_EQ(index.header().key, document.store.revision);
  EXPECT_EQ(find(index, "room"), (References{first}));

  // With the revision unchanged the index is left as it is, whatever it holds.
  const std::string stale = "STALE";
  const Ostrelin64TextIndex::Input input{99, stale.data(), stale.size()};
  // Plants a text the document does not contain under the document's current revision. If refresh
  // rebuilt here, "stale" would no longer be found.
  index.build({&input, 1}, document.store.revision);
  ASSERT_TRUE(index.refresh(document));
  EXPECT_EQ(find(index, "stale"), (References{99}));

  Vec2 second{5, 5};
  const std::uint64_t added = document.store.addText(
      second, "Room 102", 2.5, 0.0, document.defaultEntityStyle(), "", 0, 0.0, 1.2);
  // Adding the second text moved the revision away from the index's key, so this refresh replaces
  // everything, including the planted reference 99.
  ASSERT_TRUE(index.refresh(document));
  EXPECT_EQ(find(index, "stale"), References{});
  EXPECT_EQ(find(index, "room 10"), (References{first, added}));
}

}  // namespace
}  // namespace kv
