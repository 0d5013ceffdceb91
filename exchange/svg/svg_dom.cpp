// DOM building, the id index and the iterative release of the tree.
#include "exchange/svg/svg_dom.h"

#include <stdexcept>
#include <utility>

#include "exchange/svg/svg_safety.h"
#include "exchange/svg/svg_tokenizer.h"

namespace kv {
namespace {

// Turns SVG text into a tree of shared nodes and maps element ids to nodes in it. The builder
// pulls tokens one at a time and keeps the chain of unclosed elements on an explicit stack, whose
// top receives each new child. The index is filled from the finished tree and holds plain
// pointers, so the tree has to outlive it. Release moves child pointers onto a heap list, so depth
// costs memory there and not call stack.
void takeElementChildren(SvgDomNode& node, std::vector<std::shared_ptr<SvgDomNode>>& pending) {
  for (SvgDomChild& child : node.children)
    if (child.element) pending.push_back(std::move(child.element));
  node.children.clear();
}

}  // namespace

SvgDomNode::~SvgDomNode() {
  std::vector<std::shared_ptr<SvgDomNode>> pending;
  takeElementChildren(*this, pending);
  while (!pending.empty()) {
    std::shared_ptr<SvgDomNode> node = std::move(pending.back());
    // A node that is still shared loses just this reference and keeps its children.
    pending.pop_back();
    // Only a node nobody else holds dies here; its children leave first, so its own destructor
    // finds nothing to recurse into.
    if (node.use_count() == 1) takeElementChildren(*node, pending);
  }
}

std::shared_ptr<SvgDomNode> buildSvgDom(std::string_view input) {
  SvgTokenizer tokenizer(input);
  std::shared_ptr<SvgDomNode> root;
  std::vector<SvgDomNode*> open;
  for (;;) {
    SvgToken token = tokenizer.next();
    switch (token.kind) {
      case SvgTokenKind::StartTag: {
        // Runs while the token is whole; the name and attributes are moved out of it below.
        validateSvgElement(token);
        auto node = std::make_shared<SvgDomNode>();
        node->name = std::move(token.name);
        node->attributes = std::move(token.attributes);
        // Taken before the move empties `node`. It stays valid because growing a `children` vector
        // moves the shared pointers, not the nodes.
        SvgDomNode* raw = node.get();
        if (open.empty()) {
          if (root) throw std::runtime_error("Multiple SVG root elements are not allowed");
          root = std::move(node);
        } else {
          open.back()->children.push_back(SvgDomChild{{}, std::move(node)});
        }
        if (!token.selfClosing) open.push_back(raw);
        break;
      }
      case SvgTokenKind::Text:
        // Text outside the root element is dropped.
        if (!open.empty()) open.back()->children.push_back(SvgDomChild{std::move(token.text), {}});
        break;
      case SvgTokenKind::EndTag:
        // For `<svg><g></svg>` the innermost open name is "g", so the closing "svg" throws.
        if (open.empty() || open.back()->name != token.name)
          throw std::runtime_error("Mismatched SVG closing tag while indexing definitions: " +
                                   token.name);
        open.pop_back();
        break;
      case SvgTokenKind::End:
        if (!open.empty())
          throw std::runtime_error("Unclosed SVG element while indexing definitions: <" +
                                   open.back()->name + ">");
        if (!root || root->name != "svg") throw std::runtime_error("SVG root element is required");
        return root;
    }
  }
}

void indexSvgIds(const SvgDomNode& root, SvgIdIndex& index, SvgImportReport& report) {
  std::vector<const SvgDomNode*> pending{&root};
  while (!pending.empty()) {
    const SvgDomNode* node = pending.back();
    pending.pop_back();
    const auto id = node->attributes.find("id");
    // An empty id counts as none, so several elements may carry one.
    if (id != node->attributes.end() && !id->second.empty()) {
      // `emplace` leaves an existing entry alone, so ids already in the caller's index collide
      // too.
      if (!index.emplace(id->second, node).second)
        throw std::runtime_error("Duplicate SVG id is rejected: " + id->second);
      ++report.indexedIds;
    }
    // Children go on in reverse so they come off in document order (a pre-order walk).
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
      if (child->element) pending.push_back(child->element.get());
  }
}

}  // namespace kv
