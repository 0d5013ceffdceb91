// A small drawing whose every output the tests draw twice: from the DXF file and from the DWG the
// program's own writer makes of it.
#pragma once

#include <string>
#include <vector>

namespace kv::test {

// A frame 200 by 100 on layer Red, a circle, a solid square, a text, and a block of a line and
// an attribute placed twice: on every output, the DWG of it must draw what its DXF twin draws.
inline std::vector<std::string> outputTwinDxf() {
  // clang-format off
  return {
      "0 SECTION", "2 TABLES", "0 TABLE", "2 LAYER",
      "0 LAYER", "2 Red", "70 0", "62 1", "6 Continuous", "0 ENDTAB", "0 ENDSEC",
      "0 SECTION", "2 BLOCKS", "0 BLOCK", "2 TAG", "70 2", "10 0", "20 0",
      "0 LINE", "8 0", "10 0", "20 0", "11 20", "21 0",
      "0 ATTDEF", "8 0", "10 0", "20 2", "40 4", "1 ?", "3 No", "2 NO", "70 0",
      "0 ENDBLK", "0 ENDSEC", "0 SECTION", "2 ENTITIES",
      "0 LWPOLYLINE", "8 Red", "90 4", "70 1", "10 0", "20 0", "10 200", "20 0", "10 200",
      "20 100", "10 0", "20 100",
      "0 CIRCLE", "8 0", "10 150", "20 50", "40 30",
      "0 HATCH", "8 0", "10 0", "20 0", "30 0", "2 SOLID", "70 1", "71 0", "91 1", "92 1", "93 4",
      "72 1", "10 20", "20 20", "11 60", "21 20", "72 1", "10 60", "20 20", "11 60", "21 60",
      "72 1", "10 60", "20 60", "11 20", "21 60", "72 1", "10 20", "20 60", "11 20", "21 20",
      "97 0", "75 0", "76 1", "98 0",
      "0 TEXT", "8 0", "10 20", "20 80", "40 8", "1 KALVENOR",
      "0 INSERT", "8 0", "2 TAG", "66 1", "10 100", "20 10",
      "0 ATTRIB", "8 0", "10 100", "20 12", "40 4", "1 A1", "2 NO", "70 0", "0 SEQEND", "8 0",
      "0 INSERT", "8 0", "2 TAG", "66 1", "10 100", "20 30", "50 15",
      "0 ATTRIB", "8 0", "10 100", "20 32", "40 4", "1 B2", "2 no", "70 0", "0 SEQEND", "8 0",
      "0 ENDSEC"};
  // clang-format on
}

}  // namespace kv::test
