// The serialiser with <use> expansion, walked with an explicit stack.
#include "exchange/svg/svg_use_expansion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/svg/svg_tokenizer.h"

namespace kv {
namespace {

// The length of appendEscapedXmlText's output for `text`.
std::uint64_t escapedSize(std::string_view text) {
  // A quote grows to six bytes, an ampersand to five and an angle bracket to four, so each adds
  // its new length less the byte already counted: `a<b` gives 3 + 3 = 6. The sum must match the
  // escaper exactly, or the budget would check the wrong size.
  std::uint64_t size = text.size();
  for (const char c : text) {
    if (c == '"') size += 5;
    if (c == '&') size += 4;
    if (c == '<' || c == '>') size += 3;
  }
  return size;
}

// Charges output and warnings against kMaxExpandedSvgBytes before they are stored, and grows the
// output itself (doubling, but never past the limit) so its buffer cannot outgrow the limit either.
class ExpansionBudget {
 public:
  // Text the caller already had in the output becomes the base and does not count against the
  // limit.
  explicit ExpansionBudget(std::string& out) : out_(out), base_(out.size()) {}

  void append(std::string_view text) {
    charge(text.size());
    out_.append(text);
  }
  void appendEscaped(std::string_view text) {
    // The escaped length is charged, because a run of ampersands is five times longer once
    // written.
    charge(escapedSize(text));
    appendEscapedXmlText(out_, text);
  }
  void warn(SvgImportReport& report, std::string warning) {
    // Added to the total first, so that charge(0) tests it and throws before the report stores the
    // warning.
    warningBytes_ += warning.size();
    charge(0);
    report.warnings.push_back(std::move(warning));
  }

 private:
  void charge(std::uint64_t bytes) {
    // Output is measured from the string itself; warnings live in the report, so they need a
    // counter of their own.
    const std::uint64_t used = out_.size() - base_ + warningBytes_;
    if (used + bytes > kMaxExpandedSvgBytes)
      throw std::runtime_error(std::string(kSvgExpansionLimitMessage));
    const std::size_t needed = out_.size() + static_cast<std::size_t>(bytes);
    if (needed > out_.capacity()) {
      // Past the check above, `needed` cannot exceed this ceiling, so clipping still leaves room.
      // With an empty base and a capacity of 200 MiB, a need of 201 MiB reserves 256 MiB and not
      // 400.
      const std::size_t ceiling = base_ + static_cast<std::size_t>(kMaxExpandedSvgBytes);
      out_.reserve(std::min(std::max(needed, out_.capacity() * 2), ceiling));
    }
  }

  std::string& out_;
  std::size_t base_;
  std::uint64_t warningBytes_ = 0;
};

std::string formatSignificant17(double value) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, result.ptr);
}

// The group transform of an expanded <use>: its own transform, then the x/y placement.
std::string useTransform(const SvgAttributeMap& attributes, double x, double y) {
  // The placement goes last because the rightmost item applies first: "rotate(90)" with x = 10
  // gives "rotate(90) translate(10 0)", which moves the copy and then turns it.
  std::string text;
  const auto own = attributes.find("transform");
  if (own != attributes.end() && !trimSvgWhitespace(own->second).empty()) {
    text = own->second;
    text.push_back(' ');
  }
  // Offsets up to 1e-15 on both axes count as zero. With no own transform either, the result is
  // empty, which groupTag reads as no transform at all.
  if (std::fabs(x) > 1e-15 || std::fabs(y) > 1e-15)
    text += "translate(" + formatSignificant17(x) + " " + formatSignificant17(y) + ")";
  return std::string(trimSvgWhitespace(text));
}

// One entry of the walk: an element whose children are being written, or the group around an
// expanded <use> that closes when its target is done.
struct WalkFrame {
  const SvgDomNode* node = nullptr;  // null for a use group
  // The name for the end tag, which can be "g" where the node says "symbol". It is a view, so the
  // node tree must outlive the walk.
  std::string_view name;
  bool insideUse = false;
  std::size_t nextChild = 0;
  // A view into the plan's id, valid because plans do not move in their map; it tells which id to
  // release when the group closes.
  std::string_view useId;
};

// What a <use> element refers to and the group start tag it expands to, worked out once: a
// target inside nested uses is written again and again.
struct UsePlan {
  enum class Reference { NotLocal, NotFound, Found };
  Reference reference = Reference::NotLocal;
  std::string id;
  const SvgDomNode* target = nullptr;
  std::optional<std::string> groupTag;  // set once the placement was read
};

class NodeWriter {
 public:
  NodeWriter(const SvgIdIndex& index, SvgActiveUseSet& active, SvgImportReport& report,
             std::string& out)
      : index_(index), active_(active), report_(report), budget_(out) {}

  // Each round serves the top frame: it closes a finished group or element, or advances by one
  // child. An opened child with children of its own lands on top, so its subtree is finished
  // before the parent resumes.
  void write(const SvgDomNode& root, bool insideUse) {
    open(root, insideUse);
    while (!frames_.empty()) {
      WalkFrame& frame = frames_.back();
      if (frame.node == nullptr) {
        budget_.append("</g>");
        // Releasing the id here lets a later sibling use the same target again; only a use nested
        // within its own target is a cycle.
        active_.erase(std::string(frame.useId));
        ++report_.expandedUses;
        frames_.pop_back();
        continue;
      }
      if (frame.nextChild == frame.node->children.size()) {
        budget_.append("</");
        budget_.append(frame.name);
        budget_.append(">");
        frames_.pop_back();
        continue;
      }
      // The index advances before the child is opened, so the parent continues with the following
      // child when it is on top again.
      const SvgDomChild& child = frame.node->children[frame.nextChild++];
      if (child.element)
        open(*child.element, frame.insideUse);  // may push: `frame` is not used after this
      else
        budget_.appendEscaped(child.text);
    }
  }

 private:
  void open(const SvgDomNode& node, bool insideUse) {
    if (node.name == "use") {
      openUse(node);
      return;
    }
    std::string_view name = node.name;
    // SVG does not draw the content of these two in place, so a copy has to become a plain group
    // to be seen.
    if (insideUse && (name == "symbol" || name == "defs")) name = "g";
    if (insideUse) {
      // Written once per copy: the start tag is kept after the first.
      auto [cached, added] = copiedStartTags_.try_emplace(&node);
      // The node alone is a sufficient key: within a use the name is chosen the same way each time
      // and the id is dropped each time.
      if (added) cached->second = startTag(node, name, true);
      budget_.append(cached->second);
    } else {
      budget_.append(startTag(node, name, false));
    }
    // A node without children was already closed by "/>" in its start tag, so it needs no frame.
    if (!node.children.empty()) frames_.push_back(WalkFrame{&node, name, insideUse, 0, {}});
  }

  static std::string startTag(const SvgDomNode& node, std::string_view name, bool skipId) {
    std::string tag = "<";
    tag.append(name);
    writeSvgAttributes(tag, node.attributes, skipId);
    tag.append(node.children.empty() ? "/>" : ">");
    return tag;
  }

  UsePlan& planFor(const SvgDomNode& use) {
    auto [entry, added] = usePlans_.try_emplace(&use);
    UsePlan& plan = entry->second;
    // Failed lookups are kept too, so a broken use that is copied many times is resolved once.
    if (!added) return plan;
    auto reference = use.attributes.find("href");
    // The older name is tried only when "href" is absent; a non-local "href" is not replaced by
    // it. A bare "#" is too short to name an id.
    if (reference == use.attributes.end()) reference = use.attributes.find("xlink:href");
    if (reference == use.attributes.end() || reference->second.size() < 2 ||
        reference->second.front() != '#')
      return plan;
    plan.id = reference->second.substr(1);
    const auto target = index_.find(plan.id);
    plan.reference =
        target == index_.end() ? UsePlan::Reference::NotFound : UsePlan::Reference::Found;
    if (target != index_.end()) plan.target = target->second;
    return plan;
  }

  static std::string groupTag(const SvgDomNode& use) {
    // The offsets are in pixels, so "5mm" becomes about 18.9. A value such as "50%" cannot be
    // converted and stops the expansion.
    const std::optional<double> x = svgLengthToPx(use.attributes, "x", 0.0);
    const std::optional<double> y = svgLengthToPx(use.attributes, "y", 0.0);
    if (!x || !y) throw std::runtime_error("Invalid SVG <use> x/y placement");
    // What remains, such as a fill, stays on the group for the copy to inherit. The placement
    // attributes go because the transform now carries x and y.
    SvgAttributeMap group = use.attributes;
    for (const char* dropped : {"href", "xlink:href", "x", "y", "width", "height", "id"})
      group.erase(dropped);
    const std::string transform = useTransform(use.attributes, *x, *y);
    if (transform.empty())
      group.erase("transform");
    else
      group["transform"] = transform;
    std::string tag = "<g";
    writeSvgAttributes(tag, group, true);
    tag.push_back('>');
    return tag;
  }

  void openUse(const SvgDomNode& use) {
    UsePlan& plan = planFor(use);
    if (plan.reference == UsePlan::Reference::NotLocal) {
      ++report_.skippedElements;
      budget_.warn(report_, "SVG <use> without a local #id reference was skipped.");
      return;
    }
    if (plan.reference == UsePlan::Reference::NotFound) {
      ++report_.skippedElements;
      budget_.warn(report_, "SVG <use> target not found and was skipped: #" + plan.id);
      return;
    }
    // The insert fails when this id is already being expanded further down the stack. Following it
    // would never end, so the use is skipped and counted both as a cycle and as a skipped element.
    if (!active_.insert(plan.id).second) {
      ++report_.useCycles;
      ++report_.skippedElements;
      budget_.warn(report_, "SVG <use> cycle skipped: #" + plan.id);
      return;
    }
    // Built after the cycle check, so a bad x or y on a use that is skipped does not throw.
    if (!plan.groupTag) plan.groupTag = groupTag(use);
    budget_.append(*plan.groupTag);
    // Pushed before the target is opened, so the target's frame lies above it and "</g>" comes
    // after the whole copy. A childless target adds no frame, and the group closes in the next
    // round.
    frames_.push_back(WalkFrame{nullptr, {}, true, 0, plan.id});
    open(*plan.target, true);
  }

  const SvgIdIndex& index_;
  SvgActiveUseSet& active_;
  SvgImportReport& report_;
  ExpansionBudget budget_;
  std::vector<WalkFrame> frames_;
  // Node-keyed: the entries stay where they are while the maps grow.
  std::unordered_map<const SvgDomNode*, std::string> copiedStartTags_;
  std::unordered_map<const SvgDomNode*, UsePlan> usePlans_;
};

}  // namespace

void writeSvgAttributes(std::string& out, const SvgAttributeMap& attributes, bool skipId) {
  // The map has no defined order, so pointers to its entries are sorted; the same attributes then
  // give the same text, and no strings are copied.
  std::vector<const std::pair<const std::string, std::string>*> sorted;
  sorted.reserve(attributes.size());
  for (const auto& attribute : attributes)
    if (!(skipId && attribute.first == "id")) sorted.push_back(&attribute);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* attribute : sorted) {
    out.push_back(' ');
    out.append(attribute->first);
    out.append("=\"");
    appendEscapedXmlText(out, attribute->second);
    out.push_back('"');
  }
}

void writeSvgNode(const SvgDomNode& node, const SvgIdIndex& index, SvgActiveUseSet& active,
                  SvgImportReport& report, std::string& out, bool insideUse) {
  // Each call has its own writer, so the budget and the cached tags start afresh.
  NodeWriter(index, active, report, out).write(node, insideUse);
}

std::string expandSvgUses(std::string_view input, SvgImportReport& report) {
  // Held until the end because the index and the writer work with plain pointers into this tree.
  const std::shared_ptr<SvgDomNode> root = buildSvgDom(input);
  SvgIdIndex index;
  indexSvgIds(*root, index, report);
  SvgActiveUseSet active;
  std::string out;
  writeSvgNode(*root, index, active, report, out, false);
  return out;
}

}  // namespace kv
