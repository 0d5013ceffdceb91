// libFuzzer target for what the plot-style editor reads from its typed fields. The first byte
// picks the reader. ACI selections: an accepted text gives ACIs of 1..255, each once, and a
// refused one leaves the list alone with one of the selection messages. Page fields (seven lines:
// RGB, lineweight, screening and four codes): an accepted set stores only values in range and
// shows again as fields that commit to the same entry but for the lineweight's last digits; a
// refused set leaves the entry untouched.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/plot_style_editor/aci_selection.h"
#include "app/plot_style_editor/ctb_editor_fields.h"

namespace {

void checkSelection(std::string_view text) {
  std::vector<std::uint8_t> acis{42};
  std::string error;
  if (!kv::parseAciSelection(text, acis, &error)) {
    const bool known = error == kv::kAciSelectionEmpty || error == kv::kAciOutOfRange ||
                       error == kv::kAciRangeReversed || error == kv::kAciTrailingComma ||
                       error == kv::kAciMissingComma;
    if (!known || acis != std::vector<std::uint8_t>{42}) std::abort();
    return;
  }
  std::array<bool, 256> seen{};
  if (acis.empty() || !error.empty()) std::abort();
  for (const std::uint8_t aci : acis) {
    if (aci == 0 || seen[aci]) std::abort();
    seen[aci] = true;
  }
}

void checkFields(std::string_view text) {
  std::array<std::string, 7> lines;
  std::size_t line = 0;
  for (const char c : text) {
    if (c == '\n' && line + 1 < lines.size())
      ++line;
    else
      lines[line].push_back(c);
  }
  kv::CtbEntryFields fields;
  fields.rgb = lines[0];
  fields.lineweight = lines[1];
  fields.screening = lines[2];
  for (std::size_t k = 0; k < 4; ++k)
    fields.codes[k] = lines[3 + k];
  kv::PlotStyleEntry entry;
  const kv::PlotStyleEntry before = entry;
  std::string error;
  if (!kv::commitCtbFields(fields, entry, &error)) {
    if (!(entry == before) || error.empty()) std::abort();
    return;
  }
  if (entry.rgb > 0xFFFFFFu || !std::isfinite(entry.lineweightMm) || entry.lineweightMm < 0.0 ||
      entry.lineweightMm > 10.0 || entry.screening < 0 || entry.screening > 100)
    std::abort();
  for (const std::int32_t code : {entry.linetype, entry.endStyle, entry.joinStyle, entry.fillStyle})
    if (code < -32768 || code > 32767) std::abort();
  kv::PlotStyleEntry again;
  if (!kv::commitCtbFields(kv::ctbFieldsFromEntry(entry), again, &error)) std::abort();
  // Four decimals, rounded half away from zero: at most half a unit of the last one off.
  if (std::fabs(again.lineweightMm - entry.lineweightMm) > 0.0000501) std::abort();
  again.lineweightMm = entry.lineweightMm;
  if (!(again == entry)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0)
    checkSelection(text);
  else
    checkFields(text);
  return 0;
}
