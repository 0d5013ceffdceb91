// Writes LISP values as text that the reader reads back to the same value.
#pragma once

#include <string>

namespace kv {

class LispValue;

std::string printLispValue(const LispValue& value);

// Appends the text of value to out; lets callers build one text from several values.
void appendLispValue(const LispValue& value, std::string& out);

}  // namespace kv
