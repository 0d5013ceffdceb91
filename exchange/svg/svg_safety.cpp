// The safety check applied to every start tag.
#include "exchange/svg/svg_safety.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "text/ascii_text.h"

namespace kv {
namespace {

// Names are compared exactly, and the tokenizer lower-cases every tag name, so an entry must be
// lower case to match: foreignObject in a file arrives as "foreignobject".
constexpr std::string_view kUnsafeElements[] = {"script", "style",  "foreignobject", "image",
                                                "iframe", "object", "embed"};

constexpr std::string_view kUrlAttributes[] = {"style",        "fill",       "stroke",    "filter",
                                               "clip-path",    "mask",       "cursor",    "marker",
                                               "marker-start", "marker-mid", "marker-end"};

constexpr std::string_view kExternalPrefixes[] = {"http:", "https:", "file:", "data:", "//"};

bool isReferenceAttribute(std::string_view name) {
  return name == "href" || name == "xlink:href" || name == "src";
}

}  // namespace

bool isSvgUrlAttribute(std::string_view name) {
  return std::find(std::begin(kUrlAttributes), std::end(kUrlAttributes), name) !=
         std::end(kUrlAttributes);
}

// Works on a trimmed, lower-cased copy, so " HTTP:" is caught like "http:". Plain values such as
// "red" hold neither a listed prefix nor url( and return false. For "url('#g')" the closing
// parenthesis is at index 8, the target is the four characters '#g' with their quotes, and
// stripping the quotes leaves #g, which is local.
bool isExternalSvgReference(std::string_view value) {
  const std::string lowered = toLowerAscii(std::string(trimSvgWhitespace(value)));
  const std::string_view text = lowered;
  for (std::string_view prefix : kExternalPrefixes)
    if (text.starts_with(prefix)) return true;
  const std::size_t open = text.find("url(");
  if (open == std::string_view::npos) return false;
  const std::size_t close = text.find(')', open + 4);
  if (close == std::string_view::npos) return true;
  std::string_view target = trimSvgWhitespace(text.substr(open + 4, close - open - 4));
  // The size test keeps a lone quote character from counting as both ends of a quoted pair.
  if (target.size() > 1 && (target.front() == '"' || target.front() == '\'') &&
      target.back() == target.front())
    target = target.substr(1, target.size() - 2);
  // An empty target, as in "url()", counts as external too.
  return !(!target.empty() && target.front() == '#');
}

void validateSvgElement(const SvgToken& startTag) {
  for (std::string_view unsafe : kUnsafeElements)
    if (startTag.name == unsafe)
      throw std::runtime_error("Rejected unsafe SVG element: <" + startTag.name + ">");

  // Sorting pointers leaves the token's map untouched and copies no strings; the pointers stay
  // valid because the tag is const here and outlives the call.
  std::vector<const std::pair<const std::string, std::string>*> attributes;
  attributes.reserve(startTag.attributes.size());
  for (const auto& attribute : startTag.attributes)
    attributes.push_back(&attribute);
  std::sort(attributes.begin(), attributes.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });

  for (const auto* attribute : attributes) {
    const std::string& name = attribute->first;
    const std::string& value = attribute->second;
    if (name.size() > 2 && name.starts_with("on"))
      throw std::runtime_error("Rejected SVG event handler: " + name);
    // The value is not trimmed, so an empty reference or one with a blank before the # is rejected
    // as well.
    if (isReferenceAttribute(name) && !value.starts_with('#'))
      throw std::runtime_error("Rejected external SVG reference");
    if (isSvgUrlAttribute(name) && isExternalSvgReference(value))
      throw std::runtime_error("Rejected external SVG resource");
  }
}

}  // namespace kv
