// Runs the PDF inspection tools (qpdf, pdfinfo, pdffonts, pdftotext) from tests: an argument
// vector, no shell, a time limit, and the standard output captured.
#pragma once

#include <string>
#include <vector>

namespace kv::test {

struct ToolResult {
  bool started = false;  // false when the program could not be run at all
  bool timedOut = false;
  int exitCode = -1;   // valid when the program exited normally
  std::string output;  // standard output and standard error together
};

// Runs argv[0] (looked up on PATH) with the given arguments; ends it after timeoutSeconds.
ToolResult runTool(const std::vector<std::string>& argv, int timeoutSeconds = 30);

}  // namespace kv::test
