/*
 * Exchanges the calling thread's font lookup path for the document's file path, and the scope's
 * destructor hands the saved path back.
 */
#include "render/core/use_document_font_folder.h"

#include "document/document.h"
#include "text/shx/font_lookup.h"

namespace kv::shx {

std::filesystem::path useDocumentFontFolder(const Document& document) {
  return exchangeThreadFontFolder(document.sourcePath ? *document.sourcePath
                                                      : std::filesystem::path());
}

DocumentFontFolderScope::~DocumentFontFolderScope() {
  // The path belongs to a thread, so the scope must end on the thread that created it.
  restoreThreadFontFolder(std::move(saved_));
}

}  // namespace kv::shx
