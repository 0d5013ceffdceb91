// The store's verified index: entries written and read back, and every entry that must stand
// for nothing: forged, damaged or breaking a record's rules.
#include "kalvgit/internal/verified_index.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/hash/sha256.h"

namespace kv::kalvgit::internal {
namespace {

std::string digestOf(const std::string& text) {
  return sha256Hex(std::string_view(text));
}

Commit withId(Commit commit) {
  commit.id = computeCommitId(commit);
  return commit;
}

Commit sampleCommit() {
  Commit commit;
  commit.parent = digestOf("parent");
  commit.branch = "main";
  commit.message = "two sheets";
  commit.nonce = digestOf("nonce");
  commit.when = 1700000000123u;
  commit.files = {{"plans/a b.dwg", digestOf("a"), 12},
                  {"plans/\xC3\xA9t\xC3\xA9.dxf", digestOf("b"), 0}};
  return withId(commit);
}

constexpr RecordStamp kStamp{7, 42, 900, 1700000000000000001, 1700000000000000002};

// The one entry of an index holding commit, read back.
std::optional<Commit> readBack(const Commit& commit, std::string* id = nullptr) {
  std::string index = startVerifiedIndex();
  appendIndexEntry(index, commit, kStamp);
  std::unordered_map<std::string, IndexedRecord> entries;
  if (!readVerifiedIndex(index, entries) || entries.size() != 1) return std::nullopt;
  if (id != nullptr) *id = entries.begin()->first;
  EXPECT_EQ(entries.begin()->second.stamp, kStamp);
  return decodeIndexedCommit(entries.begin()->first, entries.begin()->second.content);
}

TEST(VerifiedIndex, EntriesReadBackAsTheCommitsTheyHold) {
  Commit first = sampleCommit();
  first.parent.clear();
  first.files.clear();
  first = withId(first);
  for (const Commit& commit : {sampleCommit(), first}) {
    std::string id;
    const std::optional<Commit> back = readBack(commit, &id);
    ASSERT_TRUE(back);
    EXPECT_EQ(id, commit.id);
    EXPECT_EQ(back->parent, commit.parent);
    EXPECT_EQ(back->branch, commit.branch);
    EXPECT_EQ(back->message, commit.message);
    EXPECT_EQ(back->nonce, commit.nonce);
    EXPECT_EQ(back->when, commit.when);
    EXPECT_EQ(back->files, commit.files);
  }
}

// An entry is checked as a record is: its id worked out again from what it holds, and the rules
// of a record. A forger who writes the id of what he forged still meets the rules.
TEST(VerifiedIndex, ForgedAndRuleBreakingEntriesStandForNothing) {
  struct Case {
    const char* name;
    std::function<void(Commit&)> change;
    bool idFollows;  // whether the forged entry carries the id of its content
  };
  const Case cases[] = {
      {"a file's digest changed", [](Commit& c) { c.files[0].sha256 = digestOf("x"); }, false},
      {"the message changed", [](Commit& c) { c.message = "three sheets"; }, false},
      {"a path climbing out of the project", [](Commit& c) { c.files[0].path = "../a.dwg"; }, true},
      {"an absolute path", [](Commit& c) { c.files[0].path = "/etc/a.dwg"; }, true},
      {"a drive path", [](Commit& c) { c.files[0].path = "C:/a.dwg"; }, true},
      {"a path of bytes that are not UTF-8", [](Commit& c) { c.files[0].path = "a\xFF.dwg"; },
       true},
      {"paths out of order", [](Commit& c) { std::swap(c.files[0], c.files[1]); }, true},
      {"a repeated path", [](Commit& c) { c.files[1].path = c.files[0].path; }, true},
      {"a branch name with a space", [](Commit& c) { c.branch = "my branch"; }, true},
      {"an empty message", [](Commit& c) { c.message.clear(); }, true},
      {"a message over the limit",
       [](Commit& c) { c.message.assign(kMaxCommitMessageBytes + 1, 'm'); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Commit forged = sampleCommit();
    c.change(forged);
    if (c.idFollows) forged = withId(forged);
    EXPECT_FALSE(readBack(forged));
  }
}

TEST(VerifiedIndex, DamagedEntriesStandForNothingAndEndTheIndex) {
  std::string index = startVerifiedIndex();
  appendIndexEntry(index, sampleCommit(), kStamp);
  std::unordered_map<std::string, IndexedRecord> entries;
  ASSERT_TRUE(readVerifiedIndex(index, entries));
  const IndexedRecord good = entries.begin()->second;
  const std::string id = entries.begin()->first;
  std::string content(good.content);
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"cut short", content.substr(0, content.size() - 1)},
      {"a byte more", content + "x"},
      {"a parent flag of 2", "\x02" + content.substr(1)},
      {"a file count past the end",
       [&] {
         std::string bad = content;
         // The count follows the parent, nonce, time, branch and message.
         const std::size_t at = 1 + 32 + 32 + 8 + 1 + 4 + 2 + 10;
         bad[at + 3] = '\x7F';
         return bad;
       }()},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeIndexedCommit(id, c.content));
  }
  // An entry cut inside its own layout ends the index; those before it stay.
  appendIndexEntry(index, withId([] {
                     Commit other = sampleCommit();
                     other.message = "other";
                     return other;
                   }()),
                   kStamp);
  ASSERT_TRUE(readVerifiedIndex(index, entries));
  EXPECT_EQ(entries.size(), 2u);
  ASSERT_TRUE(readVerifiedIndex(index.substr(0, index.size() - 5), entries));
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_FALSE(readVerifiedIndex("KVGVIX0\n", entries));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace kv::kalvgit::internal
