// The tokenizer of the safe SVG subset: start tags, end tags and text over raw bytes, with every
// XML construct the subset does not need refused. Names are ASCII lower-cased; text and values
// are bytes, so UTF-8 passes through unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "exchange/svg/svg_values.h"

namespace kv {

enum class SvgTokenKind { StartTag = 0, EndTag = 1, Text = 2, End = 3 };

struct SvgToken {
  SvgTokenKind kind = SvgTokenKind::End;
  std::string name;            // start and end tags, lower-cased
  SvgAttributeMap attributes;  // start tags: lower-cased names, entity-decoded values
  std::string text;            // text tokens, entity-decoded
  bool selfClosing = false;    // a start tag that ended with "/>"
};

// A view of the input and a cursor; the caller keeps the bytes alive.
class SvgTokenizer {
 public:
  explicit SvgTokenizer(std::string_view input) : input_(input) {}

  // The next token; after End it keeps returning End. Comments, the XML declaration and
  // processing instructions are skipped. Throws a runtime error naming the rule broken.
  SvgToken next();

 private:
  SvgToken readTag();
  std::string readName();
  void skipWhitespace();

  std::string_view input_;
  std::size_t pos_ = 0;
};

// Decodes "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;" in one left-to-right pass, so a
// replacement is never decoded again; every other ampersand, numeric references included, stays.
std::string decodeXmlEntities(std::string_view text);

// The double quote, ampersand, less-than and greater-than signs as entity references; every other
// byte, the apostrophe included, unchanged. Safe inside double-quoted attribute values and text.
std::string escapeXmlText(std::string_view bytes);

// escapeXmlText appended to `out`, without a temporary.
void appendEscapedXmlText(std::string& out, std::string_view bytes);

}  // namespace kv
