// The "KALGIT2" record: exact text, ids, and every way a parser must refuse a record.
#include "kalvgit/commit_record.h"

#include <gtest/gtest.h>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"

namespace kv::kalvgit {
namespace {

// Checks the commit record as pure text, without touching a repository. sampleCommit and
// serializeCommit give the valid side: the exact lines, and an id that changes with the content.
// recordHead and fileLine assemble records by hand, so that the parser can be given forms the
// serializer would not write. Parsing and id checking are separate steps: parseCommit judges the
// form, and verifyCommitId compares the id with the content.
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The parent stays empty, which is written as a dash. The id is computed last because it covers
// the other fields; a test that changes one of them must compute it again.
Commit sampleCommit() {
  Commit commit;
  commit.nonce = std::string(64, 'a');
  commit.branch = "main";
  commit.message = "x";
  commit.when = 1700000000123u;
  commit.files = {{"a.dwg", kEmptyDigest, 0}};
  commit.id = computeCommitId(commit);
  return commit;
}

TEST(CommitRecord, FirstCommitSerialisesToEightLines) {
  const Commit commit = sampleCommit();
  // Message and path are written as hex, 78 for "x" and 612e647767 for "a.dwg", so spaces or line
  // feeds in them cannot break the line format. Times and sizes are plain decimals.
  const std::string expected = "KALGIT2\nid " + commit.id + "\nnonce " + std::string(64, 'a') +
                               "\nparent -\nbranch main\nwhen 1700000000123\nmessage 78\n"
                               "file 612e647767 " +
                               kEmptyDigest + " 0\n";
  EXPECT_EQ(serializeCommit(commit), expected);
}

TEST(CommitRecord, IdIsTheDigestOfTheRecordWithAZeroId) {
  Commit commit = sampleCommit();
  Commit zeroed = commit;
  // Zeros take the place of the id while hashing, since a digest cannot contain itself.
  zeroed.id = std::string(64, '0');
  EXPECT_EQ(commit.id, sha256Hex(serializeCommit(zeroed)));
  EXPECT_TRUE(verifyCommitId(commit));

  const std::optional<Commit> parsed = parseCommit(serializeCommit(commit));
  ASSERT_TRUE(parsed);
  // The parsed commit already carries its id, yet the result is the same, so the stored id has no
  // influence on the computed one.
  EXPECT_EQ(computeCommitId(*parsed), commit.id);
  EXPECT_EQ(parsed->files, commit.files);
  EXPECT_EQ(parsed->when, commit.when);

  // The stored id is now stale: it still belongs to the message "x", so verification fails until
  // the id is computed again.
  commit.message = "y";
  EXPECT_FALSE(verifyCommitId(commit));
  EXPECT_NE(computeCommitId(commit), parsed->id);
}

TEST(CommitRecord, ParsesWhatItWritesWithParentAndSeveralFiles) {
  Commit commit = sampleCommit();
  commit.parent = std::string(64, 'b');
  commit.message = std::string(kMaxCommitMessageBytes, 'm');
  // The list must already be in ascending path order, or the parser would refuse it. The Korean
  // path comes last because its UTF-8 bytes are above the ASCII range. The size
  // 18446744073709551615 is the largest 64-bit unsigned value and must survive the round trip.
  commit.files = {{"a.dwg", kEmptyDigest, 0},
                  {"b/c.dxf", std::string(64, 'c'), 18446744073709551615u},
                  {reinterpret_cast<const char*>(u8"도면/평면.kvbin"), std::string(64, 'd'), 7}};
  commit.id = computeCommitId(commit);
  const std::optional<Commit> parsed = parseCommit(serializeCommit(commit));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->parent, commit.parent);
  EXPECT_EQ(parsed->message, commit.message);
  EXPECT_EQ(parsed->files, commit.files);
  EXPECT_TRUE(verifyCommitId(*parsed));
}

// The head of a valid record up to the message line, for building broken variants.
std::string recordHead(const std::string& messageHex = "78") {
  // The id of 64 ones is not the hash of this text. The record still parses, because parsing
  // checks that an id is well formed and not that it matches.
  return "KALGIT2\nid " + std::string(64, '1') + "\nnonce " + std::string(64, '2') +
         "\nparent -\nbranch main\nwhen 5\nmessage " + messageHex + "\n";
}

std::string fileLine(const std::string& path, const std::string& digest = kEmptyDigest,
                     const std::string& size = "0") {
  // The path is encoded without being checked, so unsafe paths reach the parser as valid hex.
  // Digest and size go in as given, which lets a case pass "0 extra" to add a token after the
  // size.
  return "file " + hexEncodeLower(path) + " " + digest + " " + size + "\n";
}

TEST(CommitRecord, AcceptsTheLenientForms) {
  struct Case {
    const char* name;
    std::string text;
  };
  // These forms are accepted on purpose; making the parser stricter here would refuse records that
  // it reads today.
  const Case cases[] = {
      {"no file lines", recordHead()},
      {"extra tokens after the size", recordHead() + fileLine("a.dwg", kEmptyDigest, "0 extra")},
      {"4096-byte message", recordHead(hexEncodeLower(std::string(4096, 'm')))},
      {"last line without line feed", recordHead().substr(0, recordHead().size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(parseCommit(c.text));
  }
}

TEST(CommitRecord, RefusesBrokenRecords) {
  // The first line with its line feed is 8 bytes, so head.substr(8) in the cases below is
  // everything from the id line on, ready to follow another first line.
  const std::string head = recordHead();
  const std::string id = std::string(64, '1');
  const std::string nonce = std::string(64, '2');
  struct Case {
    const char* name;
    std::string text;
  };
  // Keys must come once and in fixed order, hex must be lower case and even in length, and file
  // paths must strictly ascend, which rules out duplicates as well. The time 18446744073709551616
  // is 2 to the power of 64, one more than 64 bits can hold. Malformed path hex is written out by
  // hand because fileLine produces only well-formed hex.
  const Case cases[] = {
      {"empty", ""},
      {"magic with carriage return", "KALGIT2\r\n" + head.substr(8)},
      {"other magic", "KALGIT1\n" + head.substr(8)},
      {"trailing empty line", head + "\n"},
      {"empty line inside", head + "\n" + fileLine("a.dwg")},
      {"ends after when", head.substr(0, head.find("message"))},
      {"order id parent nonce",
       "KALGIT2\nid " + id + "\nparent -\nnonce " + nonce + "\nbranch main\nwhen 5\nmessage 78\n"},
      {"two id lines", "KALGIT2\nid " + id + "\n" + head.substr(8)},
      {"unknown key", head + "tag x\n"},
      {"key without value", head + "file\n"},
      {"upper-case id", "KALGIT2\nid " + std::string(64, 'A') + head.substr(head.find("\nnonce"))},
      {"upper-case message hex", recordHead("7A")},
      {"odd message hex", recordHead("7")},
      {"message of 4097 bytes", recordHead(hexEncodeLower(std::string(4097, 'm')))},
      {"bad branch",
       "KALGIT2\nid " + id + "\nnonce " + nonce + "\nparent -\nbranch a.b\nwhen 5\nmessage 78\n"},
      {"when without digits",
       "KALGIT2\nid " + id + "\nnonce " + nonce + "\nparent -\nbranch main\nwhen x5\nmessage 78\n"},
      {"when out of range", "KALGIT2\nid " + id + "\nnonce " + nonce +
                                "\nparent -\nbranch main\nwhen 18446744073709551616\nmessage 78\n"},
      {"short parent", "KALGIT2\nid " + id + "\nnonce " + nonce +
                           "\nparent abc\nbranch main\nwhen 5\nmessage 78\n"},
      {"file without size", head + "file " + hexEncodeLower("a.dwg") + " " + kEmptyDigest + "\n"},
      {"upper-case digest", head + fileLine("a.dwg", std::string(64, 'E'))},
      {"upper-case path hex", head + "file 612E647767 " + kEmptyDigest + " 0\n"},
      {"odd path hex", head + "file 612e64776 " + kEmptyDigest + " 0\n"},
      {"files out of order", head + fileLine("b.dwg") + fileLine("a.dwg")},
      {"file twice", head + fileLine("a.dwg") + fileLine("a.dwg")},
      {"parent path", head + fileLine("../a.dwg")},
      {"absolute path", head + fileLine("/a.dwg")},
      {"drive path", head + fileLine("C:\\a.dwg")},
      {"path not UTF-8", head + fileLine("\xff.dwg")},
      {"key after files", head + fileLine("a.dwg") + "message 78\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parseCommit(c.text));
  }
}

TEST(CommitRecord, FormatsBranchHeads) {
  EXPECT_EQ(formatBranchHead(""), "-\n");
  // The head is one line, the 64-digit id and a line feed, with no key in front.
  EXPECT_EQ(formatBranchHead(std::string(64, 'f')), std::string(64, 'f') + "\n");
}

}  // namespace
}  // namespace kv::kalvgit
