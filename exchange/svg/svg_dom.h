// The small DOM of a safe SVG document and the index of its element ids. Building, indexing and
// releasing the tree are iterative, so a file of millions of nested elements never exhausts the
// call stack.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/svg/svg_import_report.h"
#include "exchange/svg/svg_values.h"

namespace kv {

struct SvgDomNode;

// One child: a text run, or an element when `element` is set.
struct SvgDomChild {
  std::string text;
  std::shared_ptr<SvgDomNode> element;
};

struct SvgDomNode {
  std::string name;  // lower-cased
  SvgAttributeMap attributes;
  std::vector<SvgDomChild> children;

  SvgDomNode() = default;
  SvgDomNode(const SvgDomNode&) = delete;
  SvgDomNode& operator=(const SvgDomNode&) = delete;
  // Releases the subtree without recursion.
  ~SvgDomNode();
};

// Id to the node that carries it; ids match case-sensitively. The nodes belong to the tree.
using SvgIdIndex = std::unordered_map<std::string, const SvgDomNode*>;

// Tokenizes, checks every start tag for safety and builds the tree. Throws on any syntax, safety
// or structure error, among them "Multiple SVG root elements are not allowed", "SVG root element
// is required" and the unclosed and mismatched element messages.
std::shared_ptr<SvgDomNode> buildSvgDom(std::string_view input);

// Enters every non-empty id in document order and counts it in indexedIds. Throws "Duplicate SVG
// id is rejected: <id>".
void indexSvgIds(const SvgDomNode& root, SvgIdIndex& index, SvgImportReport& report);

}  // namespace kv
