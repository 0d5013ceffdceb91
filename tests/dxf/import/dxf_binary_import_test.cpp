// A binary DXF drawing imports as its ASCII twin does, in either code width: the same drawing,
// byte for byte in the native file.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "tests/dxf/ezdxf_fixture.h"
#include "tests/dxf/import/ezdxf_kind_drawing.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

struct ImportedTwin {
  std::string kvbin;
  std::set<std::string> texts;
  std::size_t entities = 0;
  std::string warnings;
};

// Imports the file under one name for both twins, so that nothing but the content differs.
ImportedTwin importTwin(const std::filesystem::path& source, const std::filesystem::path& as) {
  test::writeFileBytes(as, test::readFileBytes(source));
  Document document;
  DwgValidationReport report;
  std::string error;
  EXPECT_TRUE(importCanonicalDxf(document, as, DwgImportOptions{}, {}, &report, &error)) << error;
  ImportedTwin imported;
  std::ostringstream out;
  writeKvbin(document, out);
  imported.kvbin = out.str();
  for (const std::uint64_t id : document.store.entityIds()) {
    ++imported.entities;
    if (const std::optional<TextRecord> text = document.store.findText(id))
      imported.texts.insert(text->text);
  }
  for (const std::string& warning : report.warnings)
    imported.warnings += warning + "\n";
  return imported;
}

TEST(DxfBinaryImport, ImportsAsItsAsciiTwin) {
  // R12 writes one-byte group codes, R2000 two-byte codes in ANSI_1252, R2018 in UTF-8.
  const struct {
    const char* version;
    std::size_t entities;
  } cases[] = {{"R12", 7}, {"R2000", 9}, {"R2018", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    test::TempDir folder;
    KV_SKIP_UNLESS_EZDXF_WROTE(test::runEzdxfScript(
        "ezdxf_binary_twins.py", {folder.path().string(), c.version}, folder.path()));
    const ImportedTwin ascii = importTwin(folder / "ascii.dxf", folder / "drawing.dxf");
    const ImportedTwin binary = importTwin(folder / "binary.dxf", folder / "drawing.dxf");
    EXPECT_EQ(ascii.entities, c.entities);
    EXPECT_EQ(ascii.texts.count("\xC3\x98"
                                "45,6 caf\xC3\xA9"),
              1u);
    EXPECT_EQ(binary.entities, ascii.entities);
    EXPECT_EQ(binary.texts, ascii.texts);
    EXPECT_EQ(binary.warnings, ascii.warnings);
    EXPECT_TRUE(binary.kvbin == ascii.kvbin) << "the native files of the twins differ";
  }
}

}  // namespace
}  // namespace kv
