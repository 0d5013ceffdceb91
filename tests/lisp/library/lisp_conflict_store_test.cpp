// Typed names claimed by CAD and by scripts: reserved names, conflicts, decisions and their
// file "lisp_conflicts.state".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lisp/library/lisp_conflict_store.h"
#include "lisp/library/lisp_library.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

// Builds library entries by hand and checks which script id, if any, a typed command name leads
// to. A LispConflictStore takes reserved names from index text and providers from a library;
// rebuild turns the two into the conflict list, which find, isDecided and resolve then consult.
// Decisions live in a separate map, so tests can edit them after rebuild and they outlast the next
// one. The later tests cover the text form of that map, its size limit and how it is saved.
LispLibraryEntry providing(std::uint64_t id, std::vector<std::string> commands) {
  LispLibraryEntry entry;
  entry.id = id;
  entry.commands = std::move(commands);
  entry.parsedOk = true;
  entry.active = true;
  return entry;
}

TEST(LispConflictStoreTest, ReservedNameConflictsEvenWithOneProvider) {
  LispConflictStore store;
  // Empty index text still leaves LINE reserved. One script that defines LINE is therefore already
  // a conflict, while MYTOOL, with a single provider and no reservation, goes straight to 0x10.
  store.loadReservedNamesText({});
  LispLibrary library;
  library.entries = {providing(0x10, {"LINE", "MYTOOL"})};
  store.rebuild(library);
  ASSERT_EQ(store.conflicts.size(), 1u);
  EXPECT_EQ(store.conflicts[0].name, "LINE");
  EXPECT_TRUE(store.conflicts[0].reservedByCad);
  // Lookups ignore case, so "line" reaches the conflict stored as "LINE". An undecided conflict
  // gives no id at all and does not fall back to its only provider.
  EXPECT_FALSE(store.resolve("line"));
  ASSERT_TRUE(store.firstUndecidedConflict());
  EXPECT_EQ(store.resolve("mytool"), 0x10u);
  EXPECT_FALSE(store.resolve("OTHER"));

  // Choosing CAD settles the conflict, yet resolve stays empty because it can only answer with a
  // script id.
  store.decisions["LINE"] = kCadDecision;
  EXPECT_FALSE(store.firstUndecidedConflict());
  EXPECT_FALSE(store.resolve("LINE"));
  // The decision is stored as text with the id in hex and no prefix: 0x10 becomes "LISP:10", which
  // resolve reads back as 0x10.
  ASSERT_TRUE(store.setDecision(*store.find("line"), 0x10));
  EXPECT_EQ(store.decisions["LINE"], "LISP:10");
  EXPECT_EQ(store.resolve("Line"), 0x10u);
  // 0x11 does not provide LINE, so the choice is refused.
  EXPECT_FALSE(store.setDecision(*store.find("LINE"), 0x11));
}

TEST(LispConflictStoreTest, TwoScriptsConflictWithoutACadSide) {
  LispConflictStore store;
  store.loadReservedNamesText({});
  LispLibrary library;
  // The ids arrive out of order and the second script names ZOOMX twice. The conflict still lists
  // each id once and in ascending order, 0x1f before 0x20.
  library.entries = {providing(0x20, {"ZOOMX"}), providing(0x1f, {"ZOOMX", "ZOOMX"})};
  store.rebuild(library);
  const std::optional<LispCommandConflict> conflict = store.find("zoomx");
  ASSERT_TRUE(conflict);
  EXPECT_FALSE(conflict->reservedByCad);
  EXPECT_EQ(conflict->providerIds, (std::vector<std::uint64_t>{0x1f, 0x20}));
  // ZOOMX is not reserved, so CAD is no possible side here and the entry leaves the conflict open.
  store.decisions["ZOOMX"] = kCadDecision;
  EXPECT_FALSE(store.isDecided(*conflict));
  // "zz" is not a hex number, so the text names no provider and counts as no decision.
  store.decisions["ZOOMX"] = "LISP:zz";
  EXPECT_FALSE(store.isDecided(*conflict));
  EXPECT_FALSE(store.resolve("ZOOMX"));
  store.decisions["ZOOMX"] = "LISP:20";
  EXPECT_EQ(store.resolve("ZOOMX"), 0x20u);
}

TEST(LispConflictStoreTest, SwitchedOffDecidedScriptAsksAgain) {
  LispConflictStore store;
  store.loadReservedNamesText({});
  LispLibrary library;
  library.entries = {providing(0x1, {"DUP"}), providing(0x2, {"DUP"}), providing(0x3, {"DUP"})};
  store.rebuild(library);
  ASSERT_TRUE(store.setDecision(*store.find("DUP"), 0x2));
  EXPECT_EQ(store.resolve("DUP"), 0x2u);
  // Scripts 0x1 and 0x3 still compete for DUP, so the conflict survives the rebuild. The stored
  // choice names a script that is no longer a provider, which makes the conflict undecided again
  // instead of passing DUP to one of the others.
  ASSERT_TRUE(library.setActive(0x2, false));
  store.rebuild(library);
  ASSERT_TRUE(store.firstUndecidedConflict());
  EXPECT_EQ(store.firstUndecidedConflict()->name, "DUP");
  EXPECT_FALSE(store.resolve("DUP"));
  EXPECT_EQ(store.decisions.at("DUP"), "LISP:2");  // never pruned
}

TEST(LispConflictStoreTest, CommandIndexReservesCommandsAndAliases) {
  LispConflictStore store;
  // A row is a command, a comma and aliases split at semicolons; a further column such as "extra"
  // is ignored. The heading row and a row without a comma reserve nothing. Names are upper-cased
  // but not trimmed, so " wide " keeps both blanks.
  store.loadReservedNamesText(
      "command,aliases\n"
      "OFFSETGAPTYPE,OG;OGT,extra\r\n"
      "zoomx,zx; wide ,\n"
      "\xEF\xBB\xBFSTART,\n"
      "nocomma\n");
  // LINE and LISPLIB do not occur in the text above; they are reserved whatever the index holds.
  for (const char* name :
       {"OFFSETGAPTYPE", "OG", "OGT", "ZOOMX", "ZX", " WIDE ", "LINE", "LISPLIB"})
    EXPECT_TRUE(store.reservedNames.contains(name)) << name;
  for (const char* name : {"COMMAND", "EXTRA", "NOCOMMA", "\xEF\xBB\xBFSTART"})
    EXPECT_FALSE(store.reservedNames.contains(name)) << name;

  test::TempDir temp;
  // A missing index reports failure but does not leave the set empty, so a later rebuild still has
  // reserved names to compare with.
  EXPECT_FALSE(store.loadReservedNames(temp / "missing.csv"));
  EXPECT_EQ(store.reservedNames.size(), 18u);
  // The first line is a data row this time. Its alias must be reserved, so a loader that dropped
  // the first line unconditionally would fail here.
  writeFileBytes(temp / "command_index.csv", "MYCAD,MC\n");
  EXPECT_TRUE(store.loadReservedNames(temp / "command_index.csv"));
  EXPECT_TRUE(store.reservedNames.contains("MC"));
}

TEST(LispConflictStoreTest, LoadsOnlyWellFormedDecisions) {
  LispConflictStore store;
  // Rows are judged one by one, and a bad one is skipped without failing the load. A blank or dot
  // in the name, an unknown value or a missing TAB rejects the row. One CR before the LF belongs
  // to the line end, but a second CR, a TAB, a DEL or a NUL stays in the value and rejects it, as
  // does the 65-character value of LONG. The NUL is added as a std::string because a literal would
  // end there.
  ASSERT_TRUE(store.loadText(
      "KALVENOR_LISP_CONFLICT_V1\n"
      "zoomx\tLISP:20\n"
      "BAD NAME\tCAD\n"
      "BAD.NAME\tCAD\n"
      "LINE\tCAD\n"
      "OTHER\tMAYBE\n"
      "notab\n"
      "LINE\tLISP:5\n"
      "CRLF\tLISP:6\r\n"
      "CRCRLF\tLISP:7\r\r\n"
      "TABBED\tLISP:8\t\n"
      "DELETE\tLISP:9\x7F\n"
      "NUL\tLISP:A" +
      std::string(1, '\0') + "\n" + std::string("LONG\tLISP:") + std::string(60, '1') + "\n"));
  EXPECT_EQ(store.decisions.size(), 3u);
  EXPECT_EQ(store.decisions.at("ZOOMX"), "LISP:20");
  // LINE appears twice, and the later row replaces the earlier CAD.
  EXPECT_EQ(store.decisions.at("LINE"), "LISP:5");
  EXPECT_EQ(store.decisions.at("CRLF"), "LISP:6");

  // The header must end in a bare LF. A refused text also clears the three decisions loaded
  // before, so the store never mixes old and new.
  EXPECT_FALSE(store.loadText("KALVENOR_LISP_CONFLICT_V1\r\nLINE\tCAD\n"));
  EXPECT_TRUE(store.decisions.empty());
}

// A value that kept a CR (its line ended in CR CR LF) lost it after one save and load, which
// turned a decision that names no script into a valid one.
TEST(LispConflictStoreTest, WhatItWritesReadsBackEqual) {
  LispConflictStore store;
  ASSERT_TRUE(store.loadText("KALVENOR_LISP_CONFLICT_V1\nZOOMX\tLISP:14\r\r\nLINE\tCAD\r\n"));
  LispConflictStore reread;
  ASSERT_TRUE(reread.loadText(store.decisionsText()));
  EXPECT_EQ(reread.decisions, store.decisions);
  // Built by hand so that isDecided can be asked without a rebuild. Its provider 0x14 matches
  // "LISP:14", so a value that had lost its extra CR would count as decided and fail the checks
  // below.
  const LispCommandConflict zoomx{"ZOOMX", false, {0x14}};
  EXPECT_FALSE(store.isDecided(zoomx));
  EXPECT_FALSE(reread.isDecided(zoomx));
  EXPECT_EQ(reread.decisions.at("LINE"), "CAD");
}

TEST(LispConflictStoreTest, AFileOverOneMebibyteIsRefusedWhole) {
  test::TempDir temp;
  const std::string text = "KALVENOR_LISP_CONFLICT_V1\nZOOMX\tCAD\n";
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over);
    const std::filesystem::path path = temp / "conflicts.state";
    // The bool adds 0 or 1 to the padding, which makes the file exactly the limit or one byte
    // more. The padding is blank lines, which add no decisions.
    writeFileBytes(path, text + std::string(kMaxLispConflictFileBytes - text.size() + over, '\n'));
    LispConflictStore store;
    EXPECT_EQ(store.load(path), !over);
    EXPECT_EQ(store.decisions.count("ZOOMX"), over ? 0u : 1u);
  }
}

TEST(LispConflictStoreTest, SavesDecisionsAndRefusesALinkedFile) {
  test::TempDir temp;
  LispConflictStore store;
  // ZOOMX is given first but LINE is written first: the file is in name order, so equal decisions
  // give equal bytes. Saving also has to create the "settings" folder.
  store.decisions = {{"ZOOMX", "LISP:20"}, {"LINE", "CAD"}};
  const std::filesystem::path path = temp / "settings" / "lisp_conflicts.state";
  ASSERT_TRUE(store.save(path));
  EXPECT_EQ(readFileBytes(path), "KALVENOR_LISP_CONFLICT_V1\nLINE\tCAD\nZOOMX\tLISP:20\n");
  LispConflictStore reread;
  ASSERT_TRUE(reread.load(path));
  EXPECT_EQ(reread.decisions, store.decisions);
  // A missing file counts as an empty one: load succeeds and drops the decisions read just before.
  EXPECT_TRUE(reread.load(temp / "missing.state"));
  EXPECT_TRUE(reread.decisions.empty());

  // The link points at a real file with known bytes, which shows that save neither replaces the
  // link's target nor writes through it.
  writeFileBytes(temp / "elsewhere", "keep");
  std::filesystem::create_symlink(temp / "elsewhere", temp / "linked.state");
  EXPECT_FALSE(store.save(temp / "linked.state"));
  EXPECT_EQ(readFileBytes(temp / "elsewhere"), "keep");
}

}  // namespace
}  // namespace kv
