// Folding of list overlays: the keys lines are compared by, and which runs of sibling lines
// fold under one parent.
#include "commands/runtime/list_folding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using Lines = std::vector<std::string>;

// Checks folding in two stages: first the key computed from one line of text, then the collapsing
// of sibling lines whose keys are equal. An empty key means the line takes no part in folding.
// Definition keys drop the number and a handle that follows a name, so DOOR lines with different
// handles compare equal. Instance keys carry a number, 2 for the rows indented by two spaces, and
// a MIRRORED suffix.
TEST(ListLineKey, DefinitionInsertAndInstanceLines) {
  struct Case {
    const char* line;
    const char* key;
  };
  const Case cases[] = {
      {"    DEF #5 DOOR handle=10", "DEF:DOOR"},
      {"  DEF #3 WINDOW", "DEF:WINDOW"},
      {"DEF #3   WIDE NAME", "DEF:WIDE NAME"},
      {"  INSERT @ 1,2 DEF #7 CHAIR handle=AB", "INSERT:CHAIR"},
      // The kind is INSERT even when the insert marker comes after the definition marker.
      {"DEF #7 CHAIR INSERT @ 0,0", "INSERT:CHAIR INSERT @ 0,0"},
      {"DEF #", ""},
      {"DEF #12", ""},
      {"DEF #12    ", ""},
      {"DEF #1 handle=5", "DEF:handle=5"},
      // A definition line without a name is not read as an instance line either.
      {"DEF #1  x  [def y]", "DEF:x  [def y]"},
      {"  #12  Tree  [def TREE]", "INSTANCE:2:Tree"},
      {"  #12  Tree  [def TREE] [MIRRORED]", "INSTANCE:2:Tree:MIRRORED"},
      {"#1  [def A]", ""},
      {"#1 Tree [def A]", ""},
      {"LAYOUT", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listLineKey(c.line), c.key) << c.line;
}

// The first line of a run survives and counts the others: handles 10, 11 and 12 leave one line
// with +2, so the count excludes the line it stands on.
TEST(CollapseSimilarListLines, SiblingsFoldIntoTheirFirstLine) {
  const Lines lines = {"LAYOUT", "  DEF #3 WINDOW", "    DEF #5 DOOR handle=10",
                       "    DEF #5 DOOR handle=11", "    DEF #5 DOOR handle=12"};
  EXPECT_EQ(
      collapseSimilarListLines(lines),
      (Lines{"LAYOUT", "  DEF #3 WINDOW", "    DEF #5 DOOR handle=10  [+2 similar names hidden]"}));
}

// All the DOOR lines share one key, yet 10 and 11 fold under WINDOW, and 12 and 13 under FRAME.
// The blank line and the MODEL heading each end a section, which leaves 14 and 15 unfolded.
TEST(CollapseSimilarListLines, GroupsStayWithinTheirParentSectionAndDepth) {
  const Lines split = {"LAYOUT",
                       "  DEF #3 WINDOW",
                       "    DEF #5 DOOR handle=10",
                       "    DEF #5 DOOR handle=11",
                       "  DEF #4 FRAME",
                       "    DEF #5 DOOR handle=12",
                       "    DEF #5 DOOR handle=13",
                       "",
                       "    DEF #5 DOOR handle=14",
                       "MODEL",
                       "    DEF #5 DOOR handle=15"};
  EXPECT_EQ(
      collapseSimilarListLines(split),
      (Lines{"LAYOUT", "  DEF #3 WINDOW", "    DEF #5 DOOR handle=10  [+1 similar names hidden]",
             "  DEF #4 FRAME", "    DEF #5 DOOR handle=12  [+1 similar names hidden]", "",
             "    DEF #5 DOOR handle=14", "MODEL", "    DEF #5 DOOR handle=15"}));
}

// Handle 1 has the Leaf line below it, so folding it would hide or misplace that child. Handle 3
// therefore folds into handle 2, and the mirrored tree stays apart because its key differs.
TEST(CollapseSimilarListLines, ALineWithChildrenIsNeverFolded) {
  const Lines lines = {"TREE",
                       "  DEF #1 A handle=1",
                       "    #9  Leaf  [def L]",
                       "  DEF #1 A handle=2",
                       "  DEF #1 A handle=3",
                       "  #4  Tree  [def T]",
                       "  #5  Tree  [def T]",
                       "  #6  Tree  [def T] [MIRRORED]"};
  EXPECT_EQ(
      collapseSimilarListLines(lines),
      (Lines{"TREE", "  DEF #1 A handle=1", "    #9  Leaf  [def L]",
             "  DEF #1 A handle=2  [+1 similar names hidden]",
             "  #4  Tree  [def T]  [+1 similar names hidden]", "  #6  Tree  [def T] [MIRRORED]"}));
}

// Equal text is not enough to fold: the two ANSI31 lines have no key, so both stay.
TEST(CollapseSimilarListLines, ListsWithoutMarkersComeBackUnchanged) {
  EXPECT_EQ(collapseSimilarListLines({}), Lines{});
  const Lines plain = {"PATTERN LIBRARY / 3 definitions", "ANSI31", "ANSI31", "  ANSI31", "   "};
  EXPECT_EQ(collapseSimilarListLines(plain), plain);
}

}  // namespace
}  // namespace kv
