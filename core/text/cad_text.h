// CAD text normalisation: "%%" control codes, "\U+" escapes and MTEXT formatting to plain UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Every function here is pure and copies bytes it does not recognise as part of a code
// unchanged (bytes of 0x80 and above included); none of them validates UTF-8.

// The "%%" codes as a drawing stores them: "%%c" gives the diameter sign U+2300, "%%d" the
// degree sign U+00B0, "%%p" the plus-minus sign U+00B1 (the letter in either case). The codes
// that save back as written stay: the line toggles "%%u", "%%o" and "%%k", "%%%" and "%%nnn"
// (three decimal digits). Any other "%%" passes through unchanged. Expanding twice changes
// nothing more.
std::string expandPercentCodes(std::string_view text);

// The "%%" codes as a text draws them: what expandPercentCodes gives, and besides the line
// toggles draw nothing, "%%%" one percent sign and "%%nnn" the character of that number
// (U+0020 and above, DEL excepted; a control character's number stays as written). Apply it
// once, to stored or written text: a drawn percent sign may start a code of its own.
std::string drawnPercentCodes(std::string_view text);

// "\U+XXXX" (capital U, four hexadecimal digits) becomes UTF-8; a surrogate pair of two such
// escapes becomes one code point. The value 0 and unpaired surrogates stay as text.
std::string decodeUnicodeEscapes(std::string_view text);

// The caret pairs of a DXF string as the characters they stand for: a caret and the character
// 64 places above a control character ("^I" a tab, "^J" a line feed), a caret and a blank a
// caret. NUL, which no text holds, is dropped; a caret before anything else stays.
std::string decodeDxfCaretPairs(std::string_view text);

// decodeUnicodeEscapes, then expandPercentCodes, so escaped percent signs form codes.
std::string normalizeCadText(std::string_view text);

// Removes MTEXT braces and formatting codes, writes paragraph and column breaks as line feeds,
// stacks as "a/b", decodes "\U+XXXX" outside the surrogate range, and finally resolves the
// "%%" codes as drawnPercentCodes does.
std::string stripMTextFormatting(std::string_view text);

// The text a TEXT (mtext false) or an MTEXT draws, the one form every output shows and
// measures: escapes decoded, MTEXT formatting stripped, "%%" codes as drawnPercentCodes gives.
std::string drawnCadText(std::string_view text, bool mtext);

}  // namespace kv
