// Text for display: the painters take UTF-8 from documents, commands and LISP sources and show
// valid UTF-8 only, falling back from strict to lenient reading and to one replacement
// character, so an undecodable text still shows something.
#pragma once

#include <string>
#include <string_view>

namespace kv::ui {

enum class Utf8Conversion : unsigned char {
  Strict,   // any ill-formed sequence fails the whole conversion
  Lenient,  // each ill-formed sequence becomes one U+FFFD
};

// Empty for empty input and for a failed conversion.
std::string utf8ToWide(std::string_view text, Utf8Conversion mode);
std::string utf8ToWideStrict(std::string_view text);
// Strict, else lenient, so C3 28 shows as U+FFFD "(".
std::string widenUtf8(std::string_view text);
// A LISP source's comment: strict UTF-8, else code page 949 (Korean), else widenUtf8.
std::string widenScriptText(std::string_view text);
// Text on its way out of the painters (a lone surrogate reads as ED A0 80 and the like).
std::string wideToUtf8(std::string_view text, Utf8Conversion mode);
// Strict, else lenient.
std::string narrowToUtf8(std::string_view text);
// The bytes below 128, in order; everything else is dropped.
std::string toAsciiOnly(std::string_view text);

}  // namespace kv::ui
