// libFuzzer target for the 3DM bridge's model stream: any bytes end in a model or in a
// "3DM bridge stream is malformed: " reason, and any model read imports and projects without
// a fault, and MAKE2D and ORTHO5 of it end in a result or a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/document.h"
#include "exchange/threedm/threedm_import.h"
#include "exchange/threedm/threedm_make2d.h"
#include "exchange/threedm/threedm_ortho5.h"
#include "exchange/threedm/threedm_stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bridge's stream is parsed where it lies, as here.
  kv::ThreeDmModel model;
  std::string reason;
  if (!kv::parseThreeDmModelStream(std::string_view(reinterpret_cast<const char*>(data), size),
                                   &model, &reason)) {
    if (!reason.starts_with("3DM bridge stream is malformed: ")) std::abort();
    return 0;
  }
  kv::ThreeDmOptions options;
  options.curveSamples = 8;
  for (std::int32_t mode : {0, 3, 7}) {
    options.viewMode = mode;
    kv::Document document;
    kv::ThreeDmImportReport report;
    kv::importThreeDmModel(document, model, options, report);
    if (report.messages.size() > kv::kMaxThreeDmReportMessages) std::abort();
  }
  // MAKE2D and ORTHO5 of the same model end in lines or in one message.
  options.viewMode = 0;
  kv::Document projected;
  std::string error;
  if (!kv::projectThreeDmModelMake2D(projected, model, kv::Make2DOptions{}, options, nullptr,
                                     &error) &&
      error.empty()) {
    std::abort();
  }
  kv::Document laidOut;
  if (!kv::importOrtho5FromModel(laidOut, model, kv::Ortho5Options{}, options, nullptr, &error) &&
      error.empty()) {
    std::abort();
  }
  return 0;
}
