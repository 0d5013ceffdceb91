// The reference source behind a placed reference instance, which XREFEDIT opens for editing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace kv {

class Document;
class XrefRegistry;

// The answer of Document::resolveXrefInsertSource.
struct XrefInsertSource {
  std::shared_ptr<XrefRegistry> registry;
  std::uint64_t sourceId = 0;
  std::shared_ptr<Document> sourceDocument;
  // As the registry records it.
  std::filesystem::path sourcePath;
};

}  // namespace kv
