// Text helpers of a typed command line: tokens and alias resolution of a word or
// of a line's first word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Blanks and tabs separate tokens; double quotes group a token and are dropped. Never yields
// an empty token; an unclosed quote groups the rest of the line.
std::vector<std::string> tokenizeCommandLine(std::string_view line);

// The command an alias stands for, else the word upper-cased.
std::string resolveCommandAlias(std::string_view word);

// The line with its first word replaced by the command it is an alias of; everything else,
// leading white space included, stays byte for byte. A line without an alias is unchanged.
std::string expandCommandAlias(std::string_view line);

// The names of a list typed as one token: split at ',', ';' and '|', blanks and tabs trimmed
// from each piece, empty pieces dropped.
std::vector<std::string> splitNameList(std::string_view text);

}  // namespace kv
