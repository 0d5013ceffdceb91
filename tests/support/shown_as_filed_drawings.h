// The drawings shown_as_filed_dxf.py writes with ezdxf, imported through the DXF import, and
// the samples it lists in samples.json beside them: the boxes where the screen, review snapshot,
// print and SVG tests look for ink or for none. The target that includes this defines
// KV_SHOWN_AS_FILED_SCRIPT, the script's path.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/json/json_reader.h"
#include "core/json/json_value.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dxf/import/dxf_import.h"
#include "platform/process/restricted_process.h"

namespace kv::test {

// A box in a drawing (drawing units) and whether the drawing shows ink in it.
struct ShownSample {
  std::string what;
  Aabb2 box;
  bool inked = false;
};

// One drawing of the script: its file, the box its ink covers, and its samples. Far content
// has no samples: all its ink must stand clear of the picture's edges.
struct ShownAsFiledDrawing {
  std::string file;
  Aabb2 ink;
  std::vector<ShownSample> samples;
  bool farContent = false;
};

namespace shown_as_filed {

inline const JsonValue& member(const JsonValue& value, std::string_view key) {
  static const JsonValue kNone;
  const JsonValue* found = JsonValue::find(&value, key);
  return found != nullptr ? *found : kNone;
}

inline const JsonValue::Array& arrayOf(const JsonValue& value) {
  static const JsonValue::Array kEmpty;
  const auto* array = std::get_if<JsonValue::Array>(&value.data);
  return array != nullptr ? *array : kEmpty;
}

inline Aabb2 boxOf(const JsonValue& value) {
  const JsonValue::Array& corners = arrayOf(value);
  if (corners.size() != 4) return Aabb2::empty();
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* number = std::get_if<double>(&corners[i].data);
    if (number == nullptr) return Aabb2::empty();
    v[i] = *number;
  }
  return {v[0], v[1], v[2], v[3]};
}

inline bool flagOf(const JsonValue& value) {
  const auto* flag = std::get_if<bool>(&value.data);
  return flag != nullptr && *flag;
}

}  // namespace shown_as_filed

// Writes every drawing of the script and its samples.json into folder with Debian's
// interpreter, which sees python3-ezdxf, and reads the samples; false with the reason otherwise.
inline bool writeShownAsFiledDrawings(const std::filesystem::path& folder,
                                      std::vector<ShownAsFiledDrawing>& drawings,
                                      std::string* reason) {
  platform::RestrictedProcess writer;
  if (!platform::launchRestrictedProcess(
          writer, {"/usr/bin/python3", KV_SHOWN_AS_FILED_SCRIPT, folder.string()}, folder) ||
      writer.wait(std::chrono::seconds(60)) != 0) {
    *reason = "shown_as_filed_dxf.py could not write the drawings";
    return false;
  }
  std::ifstream in(folder / "samples.json", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  JsonValue root;
  JsonReader reader{text, 1u << 20, 16, 10000};
  if (!reader.parse(root, reason)) return false;
  using namespace shown_as_filed;
  drawings.clear();
  for (const JsonValue& entry : arrayOf(member(root, "drawings"))) {
    ShownAsFiledDrawing drawing;
    const auto* file = std::get_if<std::string>(&member(entry, "file").data);
    if (file == nullptr) {
      *reason = "samples.json names a drawing without its file";
      return false;
    }
    drawing.file = *file;
    drawing.ink = boxOf(member(entry, "ink"));
    drawing.farContent = flagOf(member(entry, "farContent"));
    for (const JsonValue& sample : arrayOf(member(entry, "samples"))) {
      const JsonValue::Array& fields = arrayOf(sample);
      const auto* what = fields.size() == 3 ? std::get_if<std::string>(&fields[0].data) : nullptr;
      if (what == nullptr || !boxOf(fields[1]).isValid()) {
        *reason = "samples.json holds a sample of " + drawing.file + " that is no sample";
        return false;
      }
      drawing.samples.push_back({*what, boxOf(fields[1]), flagOf(fields[2])});
    }
    drawings.push_back(std::move(drawing));
  }
  if (drawings.empty()) *reason = "samples.json lists no drawing";
  return !drawings.empty();
}

// Imports one written drawing into document; false with the reason otherwise.
inline bool importShownAsFiled(const std::filesystem::path& folder, const std::string& file,
                               Document& document, std::string* reason) {
  DwgImportOptions options;
  options.resolveXrefs = false;
  return importCanonicalDxf(document, folder / file, options, {}, nullptr, reason);
}

}  // namespace kv::test
