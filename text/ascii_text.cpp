/*
 * Folds by explicit letter range, so the locale has no influence.
 */
#include "text/ascii_text.h"

namespace kv {

std::string toLowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace kv
