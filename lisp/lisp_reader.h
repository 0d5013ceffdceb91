// Reads LISP text into values: lists, quotes, strings with escapes, numbers and upper-cased
// symbols, with a nesting limit. Failures are one-line texts, never exceptions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lisp/lisp_value.h"

namespace kv {

// Deepest list nesting read; bounds the reader's recursion on hostile input.
inline constexpr std::size_t kLispMaxReadDepth = 512;

class LispReader {
 public:
  LispReader(const char* data, std::size_t size) : data_(data), size_(size) {}

  // One form at the given nesting depth; on failure no value and error() holds the reason.
  std::optional<LispValue> readForm(std::size_t depth);

  // Skips white space, the byte 0x1A and comments; true when input remains.
  bool skipToForm();

  const std::string& error() const { return error_; }

  // True when every form of text reads; the forms are discarded (source validation).
  static bool readAll(std::string_view text, std::size_t* count = nullptr,
                      std::string* error = nullptr);

  // The value when text holds exactly one form.
  static std::optional<LispValue> readOne(std::string_view text, std::string* error = nullptr);

 private:
  std::optional<LispValue> fail(const char* message);
  std::optional<LispValue> readList(std::size_t depth);
  std::optional<LispValue> readString();
  std::optional<LispValue> readToken();

  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace kv
