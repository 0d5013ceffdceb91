// A drawing imported from DXF text, and one saved as DXF and imported again, for the tests of
// what the import keeps.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dxf/import/dxf_import.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

inline Document importedDxf(const std::string& text) {
  TempDir dir;
  writeFileBytes(dir / "drawing.dxf", text);
  Document document;
  std::string error;
  EXPECT_TRUE(
      importCanonicalDxf(document, dir / "drawing.dxf", DwgImportOptions{}, {}, nullptr, &error))
      << error;
  return document;
}

inline Document savedAsDxfAndImported(const Document& document) {
  TempDir dir;
  std::string error;
  EXPECT_TRUE(document.exportDxf(dir / "saved.dxf", &error)) << error;
  return importedDxf(readFileBytes(dir / "saved.dxf"));
}

}  // namespace kv::test
