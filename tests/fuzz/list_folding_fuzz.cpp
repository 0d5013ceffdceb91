// libFuzzer target for the folding of list overlays, whose lines carry names from imported
// drawings: the folded list keeps the order of the lines it keeps, drops only lines of a folded
// group, and leaves a list without any line key as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/runtime/list_folding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool anyKey = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    anyKey |= !kv::listLineKey(lines.back()).empty();
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  const std::vector<std::string> folded = kv::collapseSimilarListLines(lines);
  if (folded.size() > lines.size()) std::abort();
  if (!anyKey && folded != lines) std::abort();
  // Each kept line is a later input line, or one with the count of the lines it stands for.
  const auto standsFor = [](std::string_view kept, std::string_view input) {
    if (!kept.starts_with(input)) return false;
    const std::string_view rest = kept.substr(input.size());
    return rest.empty() || (rest.starts_with("  [+") && rest.ends_with(" similar names hidden]"));
  };
  std::size_t next = 0;
  for (const std::string& line : folded) {
    while (next < lines.size() && !standsFor(line, lines[next]))
      ++next;
    if (next == lines.size()) std::abort();
    ++next;
  }
  return 0;
}
