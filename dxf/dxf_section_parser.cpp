// The section walk of a DXF file: which reader takes which group.
#include "dxf/dxf_section_parser.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "core/text/ascii_upper.h"
#include "dxf/drawing_units.h"
#include "dxf/dxf_text_loader.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"
#include "platform/sysinfo/host_facts.h"

namespace kv {
namespace dxf_internal {

std::size_t nextCodeZero(const std::vector<DxfGroup>& groups, std::size_t i) {
  while (i < groups.size() && groups[i].code != 0)
    ++i;
  return i;
}

double unitScale(const ParsedDxf& parsed) {
  return insunitsToMillimetres(static_cast<std::uint32_t>(parsed.insunits));
}

}  // namespace dxf_internal

namespace {

using dxf_internal::equalsKeyword;

// The readers of blocks and entities share the groups with the record tables they cut.
void walkSections(const std::shared_ptr<std::vector<DxfGroup>>& sharedGroups, ParsedDxf& parsed,
                  std::uint32_t workers) {
  const std::vector<DxfGroup>& groups = *sharedGroups;
  std::string section;
  std::vector<dxf_internal::DxfGroupRange> entitySections;
  bool sawEof = false;
  std::size_t i = 0;
  while (i < groups.size()) {
    const DxfGroup& group = groups[i];
    if (group.code == 0 && equalsKeyword(group.value, "SECTION") && i + 1 < groups.size() &&
        groups[i + 1].code == 2) {
      section = asciiUpperCopy(groups[i + 1].value);
      parsed.hasSections = true;
      i += 2;
    } else if (group.code == 0 &&
               (equalsKeyword(group.value, "ENDSEC") || equalsKeyword(group.value, "EOF"))) {
      // EOF closes an unterminated section too: the ENTITIES reader stops at it and would
      // otherwise be handed the same group again, forever.
      section.clear();
      sawEof = sawEof || equalsKeyword(group.value, "EOF");
      ++i;
    } else if (section == "HEADER" && group.code == 9) {
      i = dxf_internal::readHeaderVariable(groups, i, parsed);
    } else if (section == "TABLES" && group.code == 0) {
      i = dxf_internal::readTableRecord(groups, i, parsed);
    } else if (section == "OBJECTS" && group.code == 0) {
      i = dxf_internal::readObjectRecord(groups, i, parsed);
    } else if (section == "BLOCKS" && group.code == 0 && equalsKeyword(group.value, "BLOCK")) {
      i = dxf_internal::readBlock(sharedGroups, i, parsed);
    } else if (section == "ENTITIES") {
      const std::size_t end = dxf_internal::findSectionEnd(groups, i, workers);
      entitySections.push_back({i, end});
      i = end;
    } else {
      // A record between sections belongs to none: the reader skips it, and says so.
      if (section.empty() && group.code == 0) ++parsed.recordsOutsideSections;
      ++i;
    }
  }
  dxf_internal::readEntities(sharedGroups, entitySections, parsed, workers);
  // What was read is kept; the user hears that the drawing may be incomplete.
  if (!section.empty()) {
    parsed.truncationWarning =
        "DXF file ends inside section " + section + std::string(kDxfTruncationNote);
  } else if (!sawEof) {
    parsed.truncationWarning =
        "DXF file ends without EOF after its last section" + std::string(kDxfTruncationNote);
  }
}

}  // namespace

bool isDxfTruncationWarning(std::string_view warning) {
  return warning.starts_with("DXF file ends ") && warning.ends_with(kDxfTruncationNote);
}

bool parseDxfSections(const std::filesystem::path& path, ParsedDxf& parsed, std::string* error,
                      std::uint32_t workers) {
  try {
    auto groups = std::make_shared<std::vector<DxfGroup>>();
    ParsedDxf result;
    result.sourcePath = path;
    if (!loadDxfText(path, *groups, result.text, error, workers, &result.codePageWarning))
      return false;
    walkSections(groups, result, workers != 0 ? workers : platform::usableProcessorCount());
    dxf_internal::finishDimStyles(result);
    parsed = std::move(result);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace kv
