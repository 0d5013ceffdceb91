// Lets SHX fonts stored beside a drawing be found on the thread that draws or exports it.
#pragma once

#include <filesystem>

namespace kv {
class Document;
}

namespace kv::shx {

// Makes the document's file the calling thread's drawing path for font lookups and returns the
// previous one, which the caller puts back with restoreThreadFontFolder when done, on failure
// too. A document without a file leaves the thread's path in force.
std::filesystem::path useDocumentFontFolder(const Document& document);

// useDocumentFontFolder for the scope's life: the previous path comes back however it ends.
class DocumentFontFolderScope {
 public:
  explicit DocumentFontFolderScope(const Document& document)
      : saved_(useDocumentFontFolder(document)) {}
  ~DocumentFontFolderScope();
  DocumentFontFolderScope(const DocumentFontFolderScope&) = delete;
  DocumentFontFolderScope& operator=(const DocumentFontFolderScope&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace kv::shx
