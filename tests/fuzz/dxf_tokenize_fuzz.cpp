// libFuzzer target for splitting DXF text into group pairs on several threads: whatever the
// text, every worker count gives the pairs, or the error message, of a single reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_group.h"
#include "dxf/internal/tokenizer.h"

namespace {

struct Outcome {
  std::vector<kv::DxfGroup> pairs;
  std::string error;
};

Outcome tokenize(std::string_view text, std::uint32_t workers) {
  Outcome outcome;
  try {
    kv::dxf_internal::tokenizeDxfPairs(text, outcome.pairs, workers);
  } catch (const std::runtime_error& e) {
    outcome.error = e.what();
  }
  return outcome;
}

bool same(const Outcome& a, const Outcome& b) {
  if (a.error != b.error) return false;
  if (!a.error.empty()) return true;  // pairs before a failure are for the caller to discard
  if (a.pairs.size() != b.pairs.size()) return false;
  for (std::size_t i = 0; i < a.pairs.size(); ++i) {
    if (a.pairs[i].code != b.pairs[i].code || a.pairs[i].value.view() != b.pairs[i].value.view())
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the worker count; the rest is the text.
  const std::uint32_t workers = 2 + data[0] % 15;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!same(tokenize(text, 1), tokenize(text, workers))) std::abort();
  return 0;
}
