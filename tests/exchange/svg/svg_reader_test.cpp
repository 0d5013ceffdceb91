// The safe-subset tokenizer, the safety rules, the DOM and the id index.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "exchange/svg/svg_dom.h"
#include "exchange/svg/svg_safety.h"
#include "exchange/svg/svg_tokenizer.h"
#include "tests/support/thrown_message.h"

namespace kv {
namespace {

using test::thrownMessage;

// Short SVG strings go in, and the tests check which are refused, with what exact message, and
// what the accepted ones become. Refusals of whole documents go through this helper, which keeps
// only the text of what buildSvgDom throws and drops the tree. The tokenizer, the reference
// predicates and the entity helpers are also called directly, so a failure there points at one
// stage rather than at the whole build. Id indexing is a separate step that needs a finished tree,
// so its test calls buildSvgDom first and indexSvgIds second. The tests share no state.
std::string buildMessage(std::string_view svg) {
  return thrownMessage([&] { buildSvgDom(svg); });
}

TEST(SvgReader, RefusesWhatTheSafeSubsetDoesNotNeed) {
  // An empty message marks input that must be accepted.
  struct Case {
    const char* svg;
    const char* message;
  };
  // The expected texts fix details beyond the refusal itself. Names are reported lower-cased, so
  // SCRIPT comes back as script, and X collides with x as a duplicate. A mismatch names the
  // closing tag that was found, while an unclosed document names the innermost open element:
  // "<svg><g>" reports g. A comment's closing "-->" cannot borrow dashes from its opening, so
  // "<!---->" is complete and "<!--->" is not.
  const Case cases[] = {
      {"<!DOCTYPE svg><svg/>", "DOCTYPE/XML declarations are rejected by safe SVG import"},
      {"<svg><!ENTITY x \"y\"></svg>", "DOCTYPE/XML declarations are rejected by safe SVG import"},
      {"<svg><![CDATA[x]]></svg>", "CDATA is not accepted by the safe SVG subset"},
      {"<svg width=10/>", "SVG attributes must be quoted"},
      {"<svg width/>", "SVG attributes must be quoted"},
      {"<svg/><!--", "Unclosed SVG comment"},
      {"<svg/><!---->", ""},
      {"<svg/><!--->", "Unclosed SVG comment"},
      {"<?xml", "Unclosed XML declaration"},
      {"<svg><image/></svg>", "Rejected unsafe SVG element: <image>"},
      {"<svg><style/></svg>", "Rejected unsafe SVG element: <style>"},
      {"<svg><SCRIPT>x</SCRIPT></svg>", "Rejected unsafe SVG element: <script>"},
      {"<svg><foreignObject/></svg>", "Rejected unsafe SVG element: <foreignobject>"},
      {"<svg onload=\"x()\"/>", "Rejected SVG event handler: onload"},
      {"<svg><rect OnClick=''/></svg>", "Rejected SVG event handler: onclick"},
      {"<svg><use href=\"http://x\"/></svg>", "Rejected external SVG reference"},
      {"<svg><use xlink:href=\"\"/></svg>", "Rejected external SVG reference"},
      {"<svg><a src=\"file:///etc/passwd\"/></svg>", "Rejected external SVG reference"},
      {"<svg><rect fill=\"url(http://a/#b)\"/></svg>", "Rejected external SVG resource"},
      {"<svg><rect style=\"fill:red;stroke:url( 'data:image/png;base64,AA' )\"/></svg>",
       "Rejected external SVG resource"},
      {"<svg><rect mask=\"url(#m\"/></svg>", "Rejected external SVG resource"},
      {"<svg><rect filter=\"  HTTPS://x/f\"/></svg>", "Rejected external SVG resource"},
      {"<svg><rect X=\"1\" x=\"2\"/></svg>", "Duplicate SVG attribute is rejected"},
      {"<svg/><svg/>", "Multiple SVG root elements are not allowed"},
      {"<g/>", "SVG root element is required"},
      {"", "SVG root element is required"},
      {"  text only ", "SVG root element is required"},
      {"<svg><g></svg>", "Mismatched SVG closing tag while indexing definitions: svg"},
      {"<svg></g>", "Mismatched SVG closing tag while indexing definitions: g"},
      {"<svg/></svg>", "Mismatched SVG closing tag while indexing definitions: svg"},
      {"<svg><g>", "Unclosed SVG element while indexing definitions: <g>"},
      {"<svg><>", "Malformed SVG tag"},
      {"<svg></ g x>", "Malformed SVG closing tag"},
      {"<svg><g", "Unclosed SVG tag"},
      {"<svg><g =\"1\"/></svg>", "Malformed SVG attribute"},
      {"<svg><g a=\"1/></svg>", "Unclosed SVG attribute"},
      // Accepted: an XML declaration, comments anywhere, a local url(), and namespace
      // declarations holding web addresses.
      {"<?xml version=\"1.0\"?><!-- a --><svg xmlns=\"http://www.w3.org/2000/svg\" "
       "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><!-- b --><rect fill=\"url(#g)\" "
       "stroke=\"url( '#s' )\" style=\"fill:url(#g)\"/></svg><!-- c -->",
       ""},
      {"<svg><use href='#a'/><use xlink:href=\"#a\"/></svg>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    const std::string message = buildMessage(c.svg);
    // thrownMessage reports a call that threw nothing with this placeholder, so the table's empty
    // string has to be mapped to it before comparing.
    EXPECT_EQ(message, *c.message ? c.message : "<nothing thrown>");
  }
}

TEST(SvgReader, ExternalReferencePredicate) {
  struct Case {
    const char* value;
    bool external;
  };
  // A url() is local only when its target is a fragment: empty, unterminated or wrongly quoted
  // ones count as external. Letter case and leading blanks do not hide a scheme, as " Data:"
  // shows.
  const Case cases[] = {
      {"red", false},
      {"url(#a)", false},
      {"url( \"#a\" )", false},
      {"url()", true},
      {"url('')", true},
      {"url(a.svg#b)", true},
      {"url(#a", true},
      {"//cdn/x", true},
      {" Data:text/plain,x", true},
      {"#a", false},
      {"url(#a) url(http://x)", false},  // only the first url() counts
      {"URL('#a')", false},
      {"url(\"#a')", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(isExternalSvgReference(c.value), c.external);
  }
  EXPECT_TRUE(isSvgUrlAttribute("marker-end"));
  // Namespace declarations hold web addresses, so treating xmlns as a reference would refuse
  // ordinary documents.
  EXPECT_FALSE(isSvgUrlAttribute("xmlns"));
  EXPECT_FALSE(isSvgUrlAttribute("Fill"));  // names arrive lower-cased
}

TEST(SvgReader, TokensCarryLowerCasedNamesAndDecodedValues) {
  SvgTokenizer tokenizer("<SVG Width='1&amp;lt;2' b=\"&#65;&quot;\">a &gt; b<G/></Svg >");
  SvgToken start = tokenizer.next();
  EXPECT_EQ(start.kind, SvgTokenKind::StartTag);
  EXPECT_EQ(start.name, "svg");
  EXPECT_FALSE(start.selfClosing);
  // Decoding is a single pass: "&amp;lt;" yields "&lt;", and the result is not decoded again into
  // "<".
  EXPECT_EQ(start.attributes.at("width"), "1&lt;2");
  // Numeric references stay as written, while the named &quot; becomes a quote.
  EXPECT_EQ(start.attributes.at("b"), "&#65;\"");
  const SvgToken text = tokenizer.next();
  EXPECT_EQ(text.kind, SvgTokenKind::Text);
  EXPECT_EQ(text.text, "a > b");
  const SvgToken group = tokenizer.next();
  EXPECT_EQ(group.name, "g");
  EXPECT_TRUE(group.selfClosing);
  // The self-closing G produced one token and no end tag of its own, so the next token already
  // closes the root.
  const SvgToken end = tokenizer.next();
  EXPECT_EQ(end.kind, SvgTokenKind::EndTag);
  EXPECT_EQ(end.name, "svg");
  EXPECT_EQ(tokenizer.next().kind, SvgTokenKind::End);
  // Asking again after the end is allowed and gives End once more.
  EXPECT_EQ(tokenizer.next().kind, SvgTokenKind::End);
}

TEST(SvgReader, EntityHelpers) {
  EXPECT_EQ(decodeXmlEntities("&amp;lt;"), "&lt;");
  // Anything outside the five named entities passes through unchanged, including a lone ampersand.
  EXPECT_EQ(decodeXmlEntities("&#65;&#x41;&nbsp;&"), "&#65;&#x41;&nbsp;&");
  EXPECT_EQ(decodeXmlEntities("&lt;&gt;&quot;&apos;&amp;"), "<>\"'&");
  // The apostrophe is left alone, so escaped text fits inside double-quoted attributes but not
  // single-quoted ones. The bytes of a UTF-8 character are copied as they are.
  EXPECT_EQ(escapeXmlText("a\"b&c<d>e'f\xc3\xa9"), "a&quot;b&amp;c&lt;d&gt;e'f\xc3\xa9");
}

TEST(SvgReader, DomKeepsTextAndElementOrder) {
  const auto root =
      buildSvgDom("<?xml version='1.0'?>\n<svg a='1'> x <g/><!-- c --><rect/></svg>\n");
  ASSERT_EQ(root->name, "svg");
  // The three children are the text, g and rect: the comment leaves no node, and the line breaks
  // outside the root are dropped. This must be an ASSERT, since the lines below index the vector.
  ASSERT_EQ(root->children.size(), 3u);
  EXPECT_EQ(root->children[0].text, " x ");
  EXPECT_EQ(root->children[0].element, nullptr);
  EXPECT_EQ(root->children[1].element->name, "g");
  EXPECT_EQ(root->children[2].element->name, "rect");

  const auto empty = buildSvgDom("<svg/>");
  EXPECT_EQ(empty->name, "svg");
  EXPECT_TRUE(empty->children.empty());
}

TEST(SvgReader, IdIndexCountsIdsAndRefusesRepeats) {
  const auto root =
      buildSvgDom("<svg id='r'><g id='a'><rect id='A'/><rect id=''/></g><g id='b'/></svg>");
  SvgIdIndex index;
  SvgImportReport report;
  indexSvgIds(*root, index, report);
  // The four are r, a, A and b: the root counts, ids differing only in case are distinct, and the
  // empty id is skipped.
  EXPECT_EQ(report.indexedIds, 4u);
  ASSERT_EQ(index.count("A"), 1u);
  EXPECT_EQ(index.at("A")->name, "rect");
  EXPECT_EQ(index.at("a")->name, "g");
  EXPECT_EQ(index.count(""), 0u);

  // Building accepts the repeated id; the refusal comes only from indexing.
  const auto repeated = buildSvgDom("<svg><g id='x'/><rect id='x'/></svg>");
  // A fresh index ensures that the clash arises within this document, not from entries left by the
  // first.
  SvgIdIndex other;
  EXPECT_EQ(thrownMessage([&] { indexSvgIds(*repeated, other, report); }),
            "Duplicate SVG id is rejected: x");
}

}  // namespace
}  // namespace kv
