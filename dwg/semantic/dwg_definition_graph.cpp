// The block-definition graph: dynamic-source parents, named ancestors and a topological order
// whose ties go by handle, name and index.
#include "dwg/semantic/dwg_definition_graph.h"

#include <algorithm>
#include <queue>
#include <tuple>

#include "dwg/staging/dwg_staging_document.h"

namespace kv {
namespace {

// "XR$", 16 characters of the reference's identity and "$".
constexpr std::size_t kReferencePrefixBytes = 20;

// Where each definition's dynamic block comes from. The first source linked to a child stays its
// parent. A later, different source only marks the child as conflicting, and resolveAncestors then
// gives that child no ancestor instead of choosing between them.
struct ParentLinks {
  std::vector<std::int32_t> parent;
  std::vector<std::uint8_t> conflicting;
  std::uint64_t conflicts = 0;
  std::uint64_t links = 0;

  explicit ParentLinks(std::size_t n) : parent(n, -1), conflicting(n, 0) {}

  // Needs a valid child index and a source other than the child. Linking child 5 to 2, again to 2
  // and then to 3 gives three links, parent 2 and one conflict; a further link to 4 raises links
  // but not conflicts.
  void link(std::size_t child, std::int32_t source) {
    ++links;
    if (parent[child] < 0) {
      parent[child] = source;
    } else if (parent[child] != source && !conflicting[child]) {
      conflicting[child] = 1;
      ++conflicts;
    }
  }
};

bool validIndex(std::int64_t index, std::size_t count) {
  return index >= 0 && static_cast<std::uint64_t>(index) < count;
}

// A walk up the parent links from every unresolved definition; every definition on one walk
// shares its end's ancestor.
std::vector<std::int32_t> resolveAncestors(const DwgStagingDocument& document,
                                           const ParentLinks& links, std::uint64_t& unordered) {
  const std::size_t n = document.blocks.size();
  // -1 already means that no ancestor exists, so an unvisited definition needs a value of its own.
  constexpr std::int32_t kUnresolved = -2;
  std::vector<std::int32_t> ancestor(n, kUnresolved);
  std::vector<std::uint32_t> walkPosition(n, 0);  // 1-based position on the current walk
  std::vector<std::int32_t> walk;
  for (std::size_t start = 0; start < n; ++start) {
    if (ancestor[start] != kUnresolved) continue;
    walk.clear();
    std::int32_t result = -1;
    auto current = static_cast<std::int32_t>(start);
    while (true) {
      if (ancestor[current] != kUnresolved) {
        result = ancestor[current];
        break;
      }
      // Meeting a definition of this same walk closes a cycle. For the walk A, B, C, D with B as
      // D's parent, B has position 2, so 4 - 1 = 3 members are counted and the lead-in A is not.
      // The whole walk is then resolved to -1, so a later walk stops there and does not count the
      // cycle again.
      if (walkPosition[current] != 0) {
        unordered += walk.size() - (walkPosition[current] - 1);
        result = -1;
        break;
      }
      walk.push_back(current);
      walkPosition[current] = static_cast<std::uint32_t>(walk.size());
      if (links.conflicting[current]) {
        result = -1;
        break;
      }
      const std::int32_t up = links.parent[current];
      // The top of a chain serves as ancestor only under a name that is not empty and does not
      // start with '*'. The prefixes come off first, since they would hide the '*' of a referenced
      // definition.
      if (up < 0) {
        const std::string_view name = withoutReferencePrefixes(document.blocks[current].name);
        result = !name.empty() && name.front() != '*' ? current : -1;
        break;
      }
      current = up;
    }
    for (const std::int32_t member : walk) {
      ancestor[member] = result;
      walkPosition[member] = 0;
    }
  }
  // The walks let a named top resolve to itself, but the graph reports -1 for it. With *U7 made
  // from *U3 and *U3 from DOOR, both anonymous ones get DOOR and DOOR gets -1.
  std::vector<std::int32_t> named(n, -1);
  for (std::size_t d = 0; d < n; ++d) {
    const std::int32_t a = ancestor[d];
    if (links.parent[d] >= 0 && a >= 0 && static_cast<std::size_t>(a) != d) named[d] = a;
  }
  return named;
}

}  // namespace

std::string_view withoutReferencePrefixes(std::string_view name) {
  // Nested references stack their prefixes, hence the loop. The result is a view into the caller's
  // characters and is empty for a name that is nothing but prefixes.
  while (name.size() >= kReferencePrefixBytes && name.substr(0, 3) == "XR$" &&
         name[kReferencePrefixBytes - 1] == '$')
    name.remove_prefix(kReferencePrefixBytes);
  return name;
}

bool isAnonymousDefinitionName(std::string_view name) {
  const std::string_view bare = withoutReferencePrefixes(name);
  return bare.size() >= 2 && bare[0] == '*' && (bare[1] == 'U' || bare[1] == 'u');
}

DwgDefinitionGraph buildDwgDefinitionGraph(const DwgStagingDocument& document) {
  const std::size_t n = document.blocks.size();
  DwgDefinitionGraph graph;
  ParentLinks links(n);
  std::vector<std::vector<std::int32_t>> children(n);
  for (std::size_t d = 0; d < n; ++d) {
    if (isAnonymousDefinitionName(document.blocks[d].name)) ++graph.anonymousDefinitions;
    const std::int32_t source = document.blocks[d].dynamicSource;
    // These links come before those of the INSERTs below, so a definition's own source stays its
    // parent when an INSERT names another root.
    if (validIndex(source, n) && static_cast<std::size_t>(source) != d) links.link(d, source);
  }
  for (const DwgStagedEntity& entity : document.entities) {
    if (entity.type != static_cast<std::uint8_t>(DwgStagedType::Insert)) continue;
    const std::int32_t r = entity.definitionIndex;
    if (!validIndex(r, n)) continue;
    const std::int32_t owner = entity.ownerDefinition;
    // The edge ranks an owner before what it inserts. A definition inserting itself gets no edge,
    // as it could then never become ready.
    if (validIndex(owner, n) && owner != r) children[owner].push_back(r);
    const std::int32_t root = entity.dynamicRoot;
    if (validIndex(root, n) && root != r) links.link(static_cast<std::size_t>(r), root);
  }
  graph.dynamicLinks = links.links;
  graph.conflictingSources = links.conflicts;
  graph.namedAncestor = resolveAncestors(document, links, graph.unordered);
  for (std::size_t d = 0; d < n; ++d) {
    const std::int32_t a = graph.namedAncestor[d];
    if (isAnonymousDefinitionName(document.blocks[d].name)) {
      ++(a >= 0 ? graph.anonymousWithAncestor : graph.anonymousWithoutAncestor);
    }
    // A named ancestor also ranks before the definitions derived from it, even when no INSERT
    // connects the two.
    if (a >= 0 && static_cast<std::size_t>(a) != d)
      children[a].push_back(static_cast<std::int32_t>(d));
  }
  std::vector<std::uint32_t> inDegree(n, 0);
  for (std::vector<std::int32_t>& list : children) {
    std::sort(list.begin(), list.end());
    // Several INSERTs of one definition in the same owner, or an INSERT and an ancestor link
    // between the same pair, count as one edge.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (const std::int32_t child : list)
      ++inDegree[child];
  }
  // Ready definitions leave the queue by handle string, then name, then index.
  const auto later = [&document](std::int32_t a, std::int32_t b) {
    const DwgStagedBlock& x = document.blocks[a];
    const DwgStagedBlock& y = document.blocks[b];
    // The queue hands out its largest element first, so the comparison is reversed to release the
    // smallest key.
    return std::tie(x.sourceHandle, x.name, a) > std::tie(y.sourceHandle, y.name, b);
  };
  std::priority_queue<std::int32_t, std::vector<std::int32_t>, decltype(later)> ready(later);
  for (std::size_t d = 0; d < n; ++d) {
    if (inDegree[d] == 0) ready.push(static_cast<std::int32_t>(d));
  }
  graph.topologicalRank.assign(n, -1);
  std::int32_t rank = 0;
  while (!ready.empty()) {
    const std::int32_t d = ready.top();
    ready.pop();
    graph.topologicalRank[d] = rank++;
    for (const std::int32_t child : children[d]) {
      if (--inDegree[child] == 0) ready.push(child);
    }
  }
  // What is left lies on a cycle of edges or below one. It is ranked after the ordered
  // definitions, by index, so the ranks still cover 0 to n - 1 without gaps or repeats.
  for (std::size_t d = 0; d < n; ++d) {
    if (graph.topologicalRank[d] >= 0) continue;
    graph.topologicalRank[d] = rank++;
    ++graph.unordered;
  }
  return graph;
}

}  // namespace kv
