// The command line a COMMAND argument of a LISP program stands for.
#pragma once

#include <string>

#include "lisp/lisp_value.h"

namespace kv::ui {

// nil: an empty line; a string or symbol: its text; a list of two or three numbers: the numbers
// with 17 significant digits joined by ","; anything else: its printed LISP form.
std::string lispCommandLine(const LispValue& argument);

}  // namespace kv::ui
