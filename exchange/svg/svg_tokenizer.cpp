// The safe-subset tokenizer and the entity helpers.
#include "exchange/svg/svg_tokenizer.h"

#include <stdexcept>

#include "text/ascii_text.h"

namespace kv {
namespace {

bool isXmlWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

struct EntityReference {
  std::string_view text;
  char replacement;
};

constexpr EntityReference kEntityReferences[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};

[[noreturn]] void failSvgToken(const char* message) {
  throw std::runtime_error(message);
}

}  // namespace

// Decodes in one pass and never rescans its output, so "&amp;lt;" becomes the text "&lt;" and not
// "<".
std::string decodeXmlEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    // Provisionally steps over the ampersand alone. A matching reference is at least four
    // characters long and moves pos further, so pos still at amp + 1 after the loop means that
    // nothing matched and the ampersand is kept as text.
    pos = amp + 1;
    const std::string_view rest = text.substr(amp);
    for (const EntityReference& reference : kEntityReferences) {
      if (rest.starts_with(reference.text)) {
        out.push_back(reference.replacement);
        pos = amp + reference.text.size();
        break;
      }
    }
    if (pos == amp + 1) out.push_back('&');
  }
  return out;
}

// Copies unescaped stretches whole: runStart marks the first byte not yet written. For "a<b" the
// loop writes "a" and "&lt;" and sets runStart to 2, and the final append adds "b". Apostrophes
// pass unchanged, so the result suits element text and double-quoted attributes, not single-quoted
// ones.
void appendEscapedXmlText(std::string& out, std::string_view bytes) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string_view reference;
    switch (bytes[i]) {
      case '"':
        reference = "&quot;";
        break;
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      default:
        // Continues the for loop, not the switch, so an ordinary byte just extends the current
        // run.
        continue;
    }
    out.append(bytes.substr(runStart, i - runStart));
    out.append(reference);
    runStart = i + 1;
  }
  out.append(bytes.substr(runStart));
}

std::string escapeXmlText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  appendEscapedXmlText(out, bytes);
  return out;
}

void SvgTokenizer::skipWhitespace() {
  while (pos_ < input_.size() && isXmlWhitespace(input_[pos_]))
    ++pos_;
}

// Returns an empty string, without moving, when no name byte stands at pos_; readTag turns that
// into an error. Lower-casing here makes tag and attribute names case-insensitive for everything
// that reads the tokens.
std::string SvgTokenizer::readName() {
  const std::size_t start = pos_;
  while (pos_ < input_.size() && isNameByte(input_[pos_]))
    ++pos_;
  return toLowerAscii(std::string(input_.substr(start, pos_ - start)));
}

// Returns one text run or tag per call and loops past comments and processing instructions. At the
// end of the input it returns a default-constructed token, and does so again on later calls
// because pos_ no longer moves.
SvgToken SvgTokenizer::next() {
  for (;;) {
    if (pos_ >= input_.size()) return SvgToken{};
    if (input_[pos_] != '<') {
      std::size_t end = input_.find('<', pos_);
      if (end == std::string_view::npos) end = input_.size();
      SvgToken token;
      token.kind = SvgTokenKind::Text;
      // Entities are decoded only after the run has been cut at the next "<", so an escaped "&lt;"
      // cannot open a tag. Runs of blanks are returned as text tokens too.
      token.text = decodeXmlEntities(input_.substr(pos_, end - pos_));
      pos_ = end;
      return token;
    }
    const std::string_view rest = input_.substr(pos_);
    if (rest.starts_with("<!--")) {
      // The search begins after the four opening characters so that their dashes cannot serve as
      // the closing ones; the shortest complete comment, "<!---->", has seven. The index found is
      // relative to rest, hence the addition to pos_.
      const std::size_t close = rest.size() < 7 ? std::string_view::npos : rest.find("-->", 4);
      if (close == std::string_view::npos) failSvgToken("Unclosed SVG comment");
      pos_ += close + 3;
      continue;
    }
    if (rest.starts_with("<?")) {
      const std::size_t close = rest.size() < 4 ? std::string_view::npos : rest.find("?>", 2);
      if (close == std::string_view::npos) failSvgToken("Unclosed XML declaration");
      pos_ += close + 2;
      continue;
    }
    // Comments and CDATA also begin with "<!", so both must be tested before the general "<!" case
    // below.
    if (rest.starts_with("<![CDATA[")) failSvgToken("CDATA is not accepted by the safe SVG subset");
    if (rest.starts_with("<!"))
      failSvgToken("DOCTYPE/XML declarations are rejected by safe SVG import");
    return readTag();
  }
}

SvgToken SvgTokenizer::readTag() {
  ++pos_;  // the less-than sign
  SvgToken token;
  token.kind = SvgTokenKind::StartTag;
  if (pos_ < input_.size() && input_[pos_] == '/') {
    token.kind = SvgTokenKind::EndTag;
    ++pos_;
  }
  skipWhitespace();
  token.name = readName();
  if (token.name.empty()) failSvgToken("Malformed SVG tag");

  // An end tag takes no attributes: after its name only blanks may precede the ">".
  if (token.kind == SvgTokenKind::EndTag) {
    skipWhitespace();
    if (pos_ >= input_.size() || input_[pos_] != '>') failSvgToken("Malformed SVG closing tag");
    ++pos_;
    return token;
  }

  for (;;) {
    skipWhitespace();
    if (pos_ >= input_.size()) failSvgToken("Unclosed SVG tag");
    if (input_[pos_] == '>') {
      ++pos_;
      return token;
    }
    // A slash is not a name byte, so "<rect/>" ends its name before it. A slash without ">"
    // directly after it falls through to readName, which finds no name, and the tag fails as a
    // malformed attribute.
    if (input_.substr(pos_).starts_with("/>")) {
      pos_ += 2;
      token.selfClosing = true;
      return token;
    }
    std::string name = readName();
    if (name.empty()) failSvgToken("Malformed SVG attribute");
    skipWhitespace();
    if (pos_ >= input_.size() || input_[pos_] != '=') failSvgToken("SVG attributes must be quoted");
    ++pos_;
    skipWhitespace();
    if (pos_ >= input_.size() || (input_[pos_] != '"' && input_[pos_] != '\''))
      failSvgToken("SVG attributes must be quoted");
    const char quote = input_[pos_++];
    // The value runs to the next quote of the same kind, so it may hold ">", "/" or the other
    // quote character.
    const std::size_t close = input_.find(quote, pos_);
    if (close == std::string_view::npos) failSvgToken("Unclosed SVG attribute");
    std::string value = decodeXmlEntities(input_.substr(pos_, close - pos_));
    // The names are already lower-cased, so "Fill" and "fill" in one tag count as duplicates;
    // emplace reports the clash instead of overwriting the first value.
    if (!token.attributes.emplace(std::move(name), std::move(value)).second)
      failSvgToken("Duplicate SVG attribute is rejected");
    pos_ = close + 1;
  }
}

}  // namespace kv
