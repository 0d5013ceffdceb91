// The solid hatches solid_hatch_dxf.py writes with ezdxf, imported into a drawing through the
// DXF import: the screen, review snapshot and print tests fill them. The target that includes
// this defines KV_SOLID_HATCH_SCRIPT, the script's path.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dxf/import/dxf_import.h"
#include "platform/process/restricted_process.h"

namespace kv::test {

// Where the script puts each hatch, in millimetres, and the colour it fills with.
struct SolidHatchSample {
  Vec2 inside;
  std::uint32_t rgb;
};
// Red inside the holed square, green by layer, blue in the inserted block.
inline constexpr SolidHatchSample kSolidHatchSamples[] = {
    {{20, 20}, 0xFF0000}, {{175, 25}, 0x00FF00}, {{260, 10}, 0x0000FF}};
// The middle of the red square's hole, which stays empty.
inline constexpr Vec2 kSolidHatchHole{50, 50};

// Writes solid_hatches.dxf into folder with Debian's interpreter, which sees python3-ezdxf, and
// imports it into document; false with the reason otherwise.
inline bool importSolidHatches(const std::filesystem::path& folder, Document& document,
                               std::string* reason) {
  platform::RestrictedProcess writer;
  if (!platform::launchRestrictedProcess(
          writer, {"/usr/bin/python3", KV_SOLID_HATCH_SCRIPT, folder.string()}, folder) ||
      writer.wait(std::chrono::seconds(60)) != 0) {
    *reason = "solid_hatch_dxf.py could not write the drawing";
    return false;
  }
  DwgImportOptions options;
  options.resolveXrefs = false;
  return importCanonicalDxf(document, folder / "solid_hatches.dxf", options, {}, nullptr, reason);
}

}  // namespace kv::test
