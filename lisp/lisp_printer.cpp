// Writes LISP values as text that the reader reads back to the same value.
#include "lisp/lisp_printer.h"

#include <charconv>

#include "lisp/lisp_value.h"

namespace kv {

namespace {

// 17 significant digits in general notation, the same text as printf's "%.17g".
void appendNumber(double number, std::string& out) {
  char buffer[64];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 17);
  out.append(buffer, result.ptr);
}

// Quotes, backslashes and line breaks are escaped the way the reader decodes them, so a
// string that crosses the pipe arrives unchanged.
void appendString(const std::string& text, std::string& out) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  out.push_back('"');
}

}  // namespace

void appendLispValue(const LispValue& value, std::string& out) {
  switch (value.kind()) {
    case LispKind::Nil:
      out += "nil";
      return;
    case LispKind::Number:
      appendNumber(value.numberOr(0.0), out);
      return;
    case LispKind::String:
      appendString(*value.textOrNull(), out);
      return;
    case LispKind::Symbol:
      out += *value.textOrNull();
      return;
    case LispKind::List: {
      out.push_back('(');
      bool first = true;
      for (const LispValue& item : *value.listOrNull()) {
        if (!first) out.push_back(' ');
        first = false;
        appendLispValue(item, out);
      }
      out.push_back(')');
      return;
    }
  }
}

std::string printLispValue(const LispValue& value) {
  std::string out;
  appendLispValue(value, out);
  return out;
}

}  // namespace kv
