// Writes a safe SVG DOM back to text with every <use> replaced by a group holding a copy of its
// target, so the import walks plain elements only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "exchange/svg/svg_dom.h"
#include "exchange/svg/svg_import_report.h"

namespace kv {

// Nested <use> elements multiply: a few kilobytes can name gigabytes of copies. The expanded text
// and the warnings it raises together stay below this, far above any ordinary drawing, and the
// expansion stops with kSvgExpansionLimitMessage before the memory is spent.
inline constexpr std::uint64_t kMaxExpandedSvgBytes = 256ull << 20;
inline constexpr std::string_view kSvgExpansionLimitMessage =
    "Expanded SVG exceeds the safe expansion limit of 256 MiB";

// The ids whose <use> expansion is in progress.
using SvgActiveUseSet = std::unordered_set<std::string>;

// Each attribute as ` name="value"`, sorted by name in byte order, values escaped; "id" is left
// out when skipId is set.
void writeSvgAttributes(std::string& out, const SvgAttributeMap& attributes, bool skipId);

// Appends the node and its subtree; inside a use expansion "symbol" and "defs" become "g" and ids
// are dropped. <use> problems that only skip the element are counted and warned in the report.
// Throws "Invalid SVG <use> x/y placement" and kSvgExpansionLimitMessage.
void writeSvgNode(const SvgDomNode& node, const SvgIdIndex& index, SvgActiveUseSet& active,
                  SvgImportReport& report, std::string& out, bool insideUse);

// Builds the DOM, indexes the ids and returns the root written out with every <use> expanded.
std::string expandSvgUses(std::string_view input, SvgImportReport& report);

}  // namespace kv
