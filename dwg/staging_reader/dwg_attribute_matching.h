// Matching the attributes of staged INSERTs to the attribute definitions of their blocks, by
// the rule the DXF import follows.
#pragma once

namespace kv {

struct DwgStagingDocument;

// Tags compare without regard to the case of ASCII letters, and of a block's definitions whose
// tags compare equal the first is the definition; the others stay plain texts of the block, as
// in DXF. An attribute takes the spelling of the definition it matches. One that no definition
// takes stands for the text it draws: that text joins the drawing as a text of the INSERT's
// owner, hidden with an invisible INSERT, unless it has nothing to show. One staged without its
// text stays a value that nothing shows.
void matchDwgAttributeTags(DwgStagingDocument& document);

}  // namespace kv
