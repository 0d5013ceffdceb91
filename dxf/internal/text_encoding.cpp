// Version and code-page detection of a loaded DXF file and conversion of its text values.
#include "dxf/internal/text_encoding.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "dxf/dxf_code_page.h"
#include "dxf/internal/group_code_types.h"

namespace kv::dxf_internal {
namespace {

// Works out which code page a drawing's text is in, then rewrites that text as UTF-8 in place. The
// page is found first by scanning the pairs for two header variables, and the result carries both
// a number and the reason it was chosen. Conversion uses the number, while its error text and the
// import warning use the reason.
constexpr std::uint32_t kUtf8CodePage = 65001;
// AC1021 was the first version written in UTF-8.
constexpr int kFirstUtf8Version = 1021;

// A version must be AC and exactly four digits: AC1021 gives 1021 and passes, AC1015 does not.
// Text of another shape counts as older, which leaves the choice to $DWGCODEPAGE.
bool isUtf8Version(std::string_view version) {
  if (version.size() != 6 || !version.starts_with("AC")) return false;
  int number = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    if (version[i] < '0' || version[i] > '9') return false;
    number = number * 10 + (version[i] - '0');
  }
  return number >= kFirstUtf8Version;
}

}  // namespace

bool hasHighByte(std::string_view text) {
  // Blocks without an early exit inside, so that the compiler can vectorise the scan of a file.
  constexpr std::size_t kBlock = 64;
  // OR-ing bytes keeps the top bit once one byte has it: 0x41 | 0xC3 is 0xC3, so one comparison
  // per block is enough.
  unsigned char seen = 0;
  std::size_t i = 0;
  for (; i + kBlock <= text.size(); i += kBlock) {
    for (std::size_t k = 0; k < kBlock; ++k)
      seen |= static_cast<unsigned char>(text[i + k]);
    if (seen >= 0x80) return true;
  }
  for (; i < text.size(); ++i)
    seen |= static_cast<unsigned char>(text[i]);
  return seen >= 0x80;
}

bool isDxfTextGroupCode(std::int32_t code) {
  return dxfGroupType(code) == DxfGroupType::kText;
}

DxfCodePage dxfCodePage(std::span<const DxfGroup> pairs) {
  std::string_view version;
  std::string codePageName;
  // A variable's value sits in the pair after its name, so a name in the last pair is ignored.
  // When a name repeats, the later value wins.
  for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
    if (pairs[i].code != 9) continue;
    if (pairs[i].value == "$ACADVER") version = pairs[i + 1].value.view();
    if (pairs[i].value == "$DWGCODEPAGE") codePageName = pairs[i + 1].value;
  }
  // The version decides before the named page, so a UTF-8 drawing's $DWGCODEPAGE is not consulted.
  if (isUtf8Version(version)) return {kUtf8CodePage, DxfCodePage::Source::kVersion, {}};
  if (codePageName.empty()) return {};
  const std::uint32_t number = codePageForDwgCodePage(codePageName);
  if (number == 0)
    return {kDefaultDxfCodePage, DxfCodePage::Source::kUnknownName, std::move(codePageName)};
  return {number, DxfCodePage::Source::kNamed, {}};
}

std::size_t convertDxfTextToUtf8(std::span<DxfGroup> pairs, const DxfCodePage& codePage) {
  std::string converted;
  std::size_t count = 0;
  for (DxfGroup& pair : pairs) {
    if (!isDxfTextGroupCode(pair.code) || !hasHighByte(pair.value)) continue;
    if (!transcodeToUtf8(pair.value, codePage.number, converted)) {
      std::string message = "invalid DXF text encoding in group " + std::to_string(pair.code) +
                            " for code page " + std::to_string(codePage.number);
      if (codePage.source == DxfCodePage::Source::kDefault) message += " (no $DWGCODEPAGE)";
      if (codePage.source == DxfCodePage::Source::kUnknownName)
        message += " (in place of $DWGCODEPAGE " + codePage.unknownName + ")";
      // Pairs before this one are already converted when this throws.
      throw std::runtime_error(message);
    }
    pair.value = DxfValue(converted);
    ++count;
  }
  return count;
}

std::string dxfCodePageWarning(const DxfCodePage& codePage) {
  if (codePage.source != DxfCodePage::Source::kUnknownName) return {};
  return "DXF $DWGCODEPAGE " + codePage.unknownName +
         " names no code page this reader knows; its text was read as ANSI_1252";
}

}  // namespace kv::dxf_internal
