/*
 * Checks that the font folder path kept for each thread follows the drawing in use and is put back
 * afterwards. Exchanging in an empty path only reads the current one, as the repeated reads below
 * show. Each test saves the path it found and restores it at the end, so later tests on the same
 * thread are not affected.
 */
#include "render/core/use_document_font_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "document/document.h"
#include "text/shx/font_lookup.h"

namespace kv::shx {
namespace {

namespace fs = std::filesystem;

TEST(UseDocumentFontFolder, SwitchesThisThreadToTheDrawingAndReturnsThePrevious) {
  const fs::path before = exchangeThreadFontFolder("/caller/first.dwg");
  Document withFile;
  withFile.sourcePath = std::make_shared<fs::path>("/drawings/site/plan.kvbin");
  EXPECT_EQ(useDocumentFontFolder(withFile), fs::path("/caller/first.dwg"));
  EXPECT_EQ(exchangeThreadFontFolder({}), fs::path("/drawings/site/plan.kvbin"));

  // Another thread's path is its own.
  std::thread([] { EXPECT_EQ(exchangeThreadFontFolder({}), fs::path()); }).join();

  // A document without a file leaves the thread's path in force.
  const Document withoutFile;
  EXPECT_EQ(useDocumentFontFolder(withoutFile), fs::path("/drawings/site/plan.kvbin"));
  EXPECT_EQ(exchangeThreadFontFolder({}), fs::path("/drawings/site/plan.kvbin"));
  restoreThreadFontFolder(before);
}

TEST(DocumentFontFolderScope, PutsThePreviousPathBackHoweverTheScopeEnds) {
  const fs::path before = exchangeThreadFontFolder("/caller/first.dwg");
  Document withFile;
  withFile.sourcePath = std::make_shared<fs::path>("/drawings/site/plan.kvbin");
  try {
    // The scope's destructor runs while the exception unwinds, before the handler is entered, so
    // the caller's path is already back when it is read below.
    const DocumentFontFolderScope scope(withFile);
    EXPECT_EQ(exchangeThreadFontFolder("/drawings/site/plan.kvbin"),
              fs::path("/drawings/site/plan.kvbin"));
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(exchangeThreadFontFolder({}), fs::path("/caller/first.dwg"));
  restoreThreadFontFolder(before);
}

}  // namespace
}  // namespace kv::shx
