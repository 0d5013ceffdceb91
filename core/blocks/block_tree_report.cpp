// The BLOCKTREE report: definitions, the definition graph and the instance tree as text lines.
#include "core/blocks/block_tree.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace kv {
namespace {

// Definition chains deeper than this are cut with a pointer to the definition list.
constexpr std::size_t kMaxReportDefinitionDepth = 64;

// Six significant digits in general notation, as a C stream prints them; locale-free.
void appendNumber(std::string& out, double value) {
  // Six significant digits in general notation take at most 13 characters, as in -1.23457e-308, so
  // 64 leaves ample room and the error code need not be read.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  out.append(buffer, result.ptr);
}

void appendInteger(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits. to_chars writes no terminator, so the text is appended
  // up to result.ptr.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendPair(std::string& out, double x, double y) {
  out += '(';
  appendNumber(out, x);
  out += ',';
  appendNumber(out, y);
  out += ')';
}

}  // namespace

// The recursive writers of the two tree sections of one report.
class BlockTreeReport {
 public:
  BlockTreeReport(const BlockTree& tree, std::vector<std::string>& lines)
      : tree_(tree), lines_(lines) {}

  // Fills graph_ with two kinds of edge, from a dynamic source to the definitions that name it and
  // from a definition to those it nests. It must run before writeDefinitionTree, which finds its
  // roots through children_.
  void buildDefinitionGraph() {
    for (const BlockDefinition& definition : tree_.definitions()) {
      if (definition.dynamicSourceDefinitionId != 0) {
        graph_[definition.dynamicSourceDefinitionId].push_back(definition.id);
      }
      std::vector<std::uint32_t>& own = graph_[definition.id];
      for (const BlockComponent& component : definition.components) {
        if (component.kind == kBlockComponentNestedInsert) own.push_back(component.definitionId);
      }
    }
    // Inserts of 7, 3 and 7 again become 3, 7, so a child placed twice by one definition gets one
    // line there instead of a second one marked shared.
    for (auto& [id, list] : graph_) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      children_.insert(list.begin(), list.end());
    }
  }

  // The first pass starts at definitions without an incoming edge. The second picks up what no
  // root printed: with 1 and 2 nesting each other neither is a root, so it writes 1, 2 below it,
  // then 1 again as a cycle. Definitions cut off by the depth limit also get their line here.
  void writeDefinitionTree() {
    for (const BlockDefinition& definition : tree_.definitions()) {
      if (children_.count(definition.id) == 0) writeDefinitionNode(definition.id, 0);
    }
    for (const BlockDefinition& definition : tree_.definitions()) {
      if (printedDefinitions_.count(definition.id) == 0) writeDefinitionNode(definition.id, 0);
    }
  }

  void writeDefinitionNode(std::uint32_t id, std::size_t depth) {
    const std::string indent(2 * depth + 2, ' ');
    std::string line = indent + "DEF #";
    appendInteger(line, id);
    line += ' ';
    line += tree_.definitionDisplayName(id);
    // Read before the descent below adds this id. A definition on the current path has been
    // printed too, so the cycle mark has to be tested ahead of the shared one.
    const bool onPath = path_.count(id) != 0;
    const bool firstTime = printedDefinitions_.insert(id).second;
    if (onPath) {
      line += " [cycle]";
    } else if (!firstTime) {
      line += " [shared]";
    }
    lines_.push_back(std::move(line));
    if (onPath || !firstTime) return;
    // A definition at depth 64 still gets its own line; what it nests is left to the second pass
    // of writeDefinitionTree, unless printed elsewhere.
    if (depth >= kMaxReportDefinitionDepth) {
      lines_.push_back(indent + "  [depth limit; see definition list]");
      return;
    }
    path_.insert(id);
    const auto found = graph_.find(id);
    if (found != graph_.end()) {
      for (const std::uint32_t child : found->second)
        writeDefinitionNode(child, depth + 1);
    }
    // Taken off again so that path_ holds just the ancestors of the node being written; otherwise
    // a definition reached later through a sibling would be marked as a cycle instead of shared.
    path_.erase(id);
  }

  void writeInstanceTree() {
    printedInstances_.reserve(2 * tree_.instances().size() + 1);
    for (const std::uint64_t id : tree_.childInstances(0))
      writeInstanceNode(id, 0);
    // What remains was not reached from the top level, for instance because its parents form a
    // ring. Each such start gets its own marker and is written from depth 0.
    for (const BlockInstance& instance : tree_.instances()) {
      if (printedInstances_.count(instance.instanceId) != 0) continue;
      lines_.push_back("[detached]");
      writeInstanceNode(instance.instanceId, 0);
    }
  }

  void writeInstanceNode(std::uint64_t id, std::size_t depth) {
    const BlockInstance* instance = tree_.findInstance(id);
    if (instance == nullptr) return;
    const std::string indent(2 * depth, ' ');
    // The id is recorded before the children are visited, which ends the recursion when parent
    // links form a ring.
    if (!printedInstances_.insert(id).second) {
      std::string line = indent + "! cycle -> #";
      appendInteger(line, id);
      lines_.push_back(std::move(line));
      return;
    }
    lines_.push_back(indent + tree_.describeInstance(*instance));
    for (const std::uint64_t child : tree_.childInstances(id))
      writeInstanceNode(child, depth + 1);
  }

 private:
  const BlockTree& tree_;
  std::vector<std::string>& lines_;
  // Ordered so that the sets of children come out the same on every run.
  std::map<std::uint32_t, std::vector<std::uint32_t>> graph_;
  // Definitions with at least one incoming edge, hence not roots of the definition tree.
  std::unordered_set<std::uint32_t> children_;
  std::unordered_set<std::uint32_t> printedDefinitions_;
  std::unordered_set<std::uint32_t> path_;
  std::unordered_set<std::uint64_t> printedInstances_;
};

std::string BlockTree::describeInstance(const BlockInstance& instance) const {
  const AffineFunction2D world = instanceWorldTransform(instance.instanceId);
  const BlockDefinition* definition = findDefinition(instance.definitionId);
  const Vec2 base = definition != nullptr ? definition->basePoint : Vec2{};
  std::string line = "#";
  appendInteger(line, instance.instanceId);
  line += "  ";
  line += definitionDisplayName(instance.definitionId);
  line += "  [def ";
  appendInteger(line, instance.definitionId);
  line += ", branch ";
  appendInteger(line, instance.branch);
  line += ", parent ";
  appendInteger(line, instance.parentInstanceId);
  line += ", parent-component ";
  appendInteger(line, instance.parentComponentId);
  line += "]  origin=F(base)=";
  // The full map applied to the base point. With base (2,1), a quarter turn (m00=0, m01=-1, m10=1,
  // m11=0) and translation (10,5) this gives (9,7).
  appendPair(line, world.tx + world.m00 * base.x + world.m01 * base.y,
             world.ty + world.m10 * base.x + world.m11 * base.y);
  line += "  dF(ex)=";
  // The image of the x unit vector under the linear part, without translation. The zero products
  // can still affect the text: they may turn -0 into 0, and a non-finite element into NaN.
  appendPair(line, world.m00 + 0.0 * world.m01, world.m10 + 0.0 * world.m11);
  line += "  dF(ey)=";
  appendPair(line, 0.0 * world.m00 + world.m01, 0.0 * world.m10 + world.m11);
  // Just the instance's own flag; a lock on an ancestor is what isInstanceLocked looks for.
  if (instance.locked != 0) line += "  LOCKED";
  if (definition != nullptr && definition->dynamicSourceDefinitionId != 0) line += "  [DYNAMIC]";
  // The sign comes from the world placement, so a mirrored instance inside a mirrored parent has a
  // positive determinant and gets no mark.
  if (world.m00 * world.m11 - world.m01 * world.m10 < 0.0) line += "  [MIRRORED]";
  if (!instance.handle.empty()) line += "  handle=" + instance.handle;
  return line;
}

std::vector<std::string> BlockTree::report() const {
  std::vector<std::string> lines;
  // A starting estimate only, as the definition tree adds further lines.
  lines.reserve(instances_.size() + definitions_.size() + 8);
  lines.emplace_back("BLOCK TREE");
  std::string counts = "definitions=";
  appendInteger(counts, definitions_.size());
  counts += " instances=";
  appendInteger(counts, instances_.size());
  lines.push_back(std::move(counts));
  lines.emplace_back("DEFINITIONS");
  for (const BlockDefinition& definition : definitions_) {
    std::string line = "def #";
    appendInteger(line, definition.id);
    line += "  " + definitionDisplayName(definition.id) + "  base=";
    appendPair(line, definition.basePoint.x, definition.basePoint.y);
    line += "  components=";
    appendInteger(line, definition.components.size());
    if (!definition.handle.empty()) line += "  handle=" + definition.handle;
    if (definition.titleBlock == 1) line += "  TITLEBLOCK";
    if (definition.dynamicSourceDefinitionId != 0) {
      line += "  [DYNAMIC source def ";
      appendInteger(line, definition.dynamicSourceDefinitionId);
      line += ']';
    }
    lines.push_back(std::move(line));
  }
  // The writer appends to the same vector through a reference, so the order of the calls and
  // headings below is the order of the text.
  BlockTreeReport writer(*this, lines);
  writer.buildDefinitionGraph();
  lines.emplace_back("DEFINITION TREE (source identities preserved)");
  writer.writeDefinitionTree();
  lines.emplace_back("INSTANCES");
  writer.writeInstanceTree();
  if (instances_.empty()) lines.emplace_back("(no instances)");
  return lines;
}

}  // namespace kv
