// One drawing of block attributes that both importers' tests draw, as "code value" lines.
#pragma once

#include <string>
#include <vector>

namespace kv::test {

// Block DOOR has a line, an attribute definition NUMBER (default D0), a constant one (WOOD),
// NOTE, which no INSERT fills in, and SECRET, marked invisible. One INSERT gives NUMBER where the
// definition has it (D7 at (10, 1), height 1) and SECRET the value S7, marked invisible; another,
// turned a quarter and scaled by 2, gives NUMBER a place of its own (D8 at (5, 20), height 3,
// turned 30 degrees; with lowerCaseTag its tag reads "number"), SECRET the value S8, not marked,
// and, when undefinedTag is set, an ATTRIB LOOSE whose tag the block does not define. A free
// ATTDEF FREETAG (its default value FREE) stands in model space, where it shows its tag.
inline std::vector<std::string> attributeDoorsDxf(bool lowerCaseTag, bool undefinedTag) {
  // clang-format off
  std::vector<std::string> groups = {
      "0 SECTION", "2 BLOCKS", "0 BLOCK", "2 DOOR", "70 2", "10 0", "20 0",
      "0 LINE", "8 0", "10 0", "20 0", "11 4", "21 0",
      "0 ATTDEF", "8 0", "10 0", "20 1", "40 1", "1 D0", "3 Number", "2 NUMBER", "70 0",
      "0 ATTDEF", "8 0", "10 0", "20 2", "40 1", "1 WOOD", "3 Maker", "2 MAKER", "70 2",
      "0 ATTDEF", "8 0", "10 0", "20 3", "40 1", "1 NOTE-DEFAULT", "3 Note", "2 NOTE", "70 0",
      "0 ATTDEF", "8 0", "10 0", "20 4", "40 1", "1 S0", "3 Secret", "2 SECRET", "70 1",
      "0 ENDBLK", "0 ENDSEC", "0 SECTION", "2 ENTITIES",
      "0 INSERT", "8 0", "2 DOOR", "66 1", "10 10", "20 0",
      "0 ATTRIB", "8 0", "10 10", "20 1", "40 1", "1 D7", "2 NUMBER", "70 0",
      "0 ATTRIB", "8 0", "10 10", "20 4", "40 1", "1 S7", "2 SECRET", "70 1",
      "0 SEQEND", "8 0",
      "0 INSERT", "8 0", "2 DOOR", "66 1", "10 100", "20 0", "41 2", "42 2", "50 90",
      "0 ATTRIB", "8 0", "10 5", "20 20", "40 3", "50 30", "1 D8",
      lowerCaseTag ? "2 number" : "2 NUMBER", "70 0",
      "0 ATTRIB", "8 0", "10 92", "20 0", "40 2", "1 S8", "2 SECRET", "70 0"};
  if (undefinedTag)
    groups.insert(groups.end(),
                  {"0 ATTRIB", "8 0", "10 30", "20 5", "40 1", "1 LOOSE", "2 NOSUCH", "70 0"});
  groups.insert(groups.end(), {
      "0 SEQEND", "8 0",
      "0 ATTDEF", "8 0", "10 50", "20 0", "40 1", "1 FREE", "3 Free", "2 FREETAG", "70 0",
      "0 ENDSEC"});
  // clang-format on
  return groups;
}

}  // namespace kv::test
