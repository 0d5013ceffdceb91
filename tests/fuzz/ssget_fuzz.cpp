// Fuzzes SSGET's host side: any argument list a LISP program sends answers nil with a reason
// or a selection set of the drawing's objects, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/selection/ssget/ssget.h"
#include "document/document.h"
#include "lisp/lisp_reader.h"

namespace {

// Lines on a layer that is on, one that is off and a named layer; a block instance.
kv::Document& drawing() {
  static kv::Document* made = [] {
    auto* doc = new kv::Document;
    const std::uint32_t walls = *doc->layers.ensureLayer("WALLS");
    const std::uint32_t off = *doc->layers.ensureLayer("OFF");
    doc->layers.setLayerOn(off, false);
    for (int i = 0; i < 6; ++i) {
      kv::EntityStyle style = doc->defaultEntityStyle();
      style.layerId = static_cast<std::int32_t>(i % 3 == 0 ? 0 : (i % 3 == 1 ? walls : off));
      kv::Vec2 a{static_cast<double>(i), 0};
      kv::Vec2 b{static_cast<double>(i) + 5, 5};
      doc->store.addLine(a, b, style);
    }
    kv::EntityStyle content = doc->defaultEntityStyle();
    content.flags |= kv::kStyleNotShownAlone;
    kv::Vec2 a{0, 0};
    kv::Vec2 b{1, 1};
    const std::uint32_t block =
        doc->blocks.createDefinitionWithMembers("B", {doc->store.addLine(a, b, content)});
    doc->blocks.addInstance(block, kv::AffineFunction2D::translation({2, 2}), 0, 0, "");
    return doc;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<kv::LispValue> call = kv::LispReader::readOne(text);
  if (!call || call->listOrNull() == nullptr) return 0;
  kv::Document& doc = drawing();
  std::string error = "stale";
  const kv::LispValue answer = kv::evaluateSsget(doc, *call->listOrNull(), &error);
  if (answer.isNil()) return 0;
  // A set carries no error, holds at least one token and leaves the selection alone.
  if (!error.empty() || !kv::isSelectionSetToken(answer) || answer.listOrNull()->size() < 2)
    std::abort();
  if (!doc.selectedEntities.empty() || !doc.selectedInstances.empty()) std::abort();
  return 0;
}
