// CAD text normalisation: "%%" control codes, "\U+" escapes and MTEXT formatting to plain UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Every function here is pure and copies bytes it does not recognise as part of a code
// unchanged (bytes of 0x80 and above included); none of them validates UTF-8.

// "%%c" gives the diameter sign U+2300, "%%d" the degree sign U+00B0, "%%p" the plus-minus sign
// U+00B1 (the letter in either case); every other "%%" passes through unchanged.
std::string expandPercentCodes(std::string_view text);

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
// stacks as "a/b", decodes "\U+XXXX" outside the surrogate range, and finally expands "%%"
// codes.
std::string stripMTextFormatting(std::string_view text);

}  // namespace kv
