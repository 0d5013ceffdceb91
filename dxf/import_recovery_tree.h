// What a DXF import did not carry over: per container (model space, each block, each reference
// block) the refused and quarantined runs with the DXF rows they were read from. The document
// keeps it beside the drawing it was imported into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct ImportRecoveryTree {
  struct Row {
    std::int32_t code = 0;
    std::string value;  // as read, UTF-8

    bool operator==(const Row&) const = default;
  };

  struct Node {
    std::uint64_t parent = 0;    // index into nodes; 0 for the root and every container branch
    std::string kind;            // "source", "model", "block", "xref", or the run's DXF type
    std::string name;            // source path, "ModelSpace" or block name, or the run index
    std::string handle;          // BLOCK record's or run's group 5
    std::string detail;          // why the run was refused or quarantined
    std::uint64_t retained = 0;  // branch only: its runs neither refused nor quarantined
    std::vector<Row> rows;       // run only: the records of the run, each led by (0, type)
  };

  std::string sourcePath;  // portable form ('/' separators)
  std::vector<Node> nodes;
};

}  // namespace kv
