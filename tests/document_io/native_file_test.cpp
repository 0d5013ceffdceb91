// Saving documents to ".kvbin" files and opening them: the temporary sibling, refusals, the
// state of the target after failures, and the extension test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "document_io/native/native_file.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/document_io/kvbin_fixture.h"
#include "tests/document_io/line_drawings.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

// Serialises in memory, without the file layer, to give the exact bytes a saved file must hold.
std::string imageOf(const Document& document) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  writeKvbin(document, out);
  return out.str();
}

TEST(NativeFile, SaveAndOpenRoundTripWithoutLeavingTheTemporaryFile) {
  TempDir dir;
  const auto target = dir / "plan.kvbin";
  KvbinParts parts = makeRichParts();
  const Document source = documentFrom(parts);
  std::string error;
  ASSERT_TRUE(source.saveKvbinFile(target, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "plan.kvbin.tmp"));
  EXPECT_EQ(readFileBytes(target), imageOf(source));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask can only be read by setting it, so it is zeroed and put back at once. It belongs to
  // the whole process: a file created by another thread in between would get wider permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The saved file must have the mode of an ordinarily created one, for example 0644 under a mask
  // of 022. A temporary file created as 0600 and then renamed would fail here.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  Document opened;
  // A value unlike the default shows that opening replaces the whole document instead of merging
  // the file into it.
  opened.textHeight = 9.0;
  ASSERT_TRUE(openKvbinFile(opened, target, &error)) << error;
  EXPECT_EQ(opened.textHeight, Document{}.textHeight);  // everything else is a fresh default
  KvbinContent content = contentOf(opened);
  expectSameContent(parts, content);
}

TEST(NativeFile, StaleTemporaryFilesAreReplacedWithoutTouchingWhatALinkNames) {
  TempDir dir;
  const auto target = dir / "plan.kvbin";
  const auto temporary = dir / "plan.kvbin.tmp";
  const auto victim = dir / "elsewhere.txt";
  writeFileBytes(victim, "keep me");
  Document document;
  addLine(document, 1);
  // The order matters little, but each pass must clear the temporary name: create_symlink throws
  // if the first pass left its file there. The second pass also saves over an existing target.
  for (bool planted : {false, true}) {
    SCOPED_TRACE(planted ? "symbolic link" : "leftover file");
    if (planted) {
      std::filesystem::create_symlink(victim, temporary);
    } else {
      writeFileBytes(temporary, "half a drawing from a crash");
    }
    std::string error;
    ASSERT_TRUE(document.saveKvbinFile(target, &error)) << error;
    // symlink_status looks at the directory entry itself, whereas a plain exists() would follow a
    // link and report on the file it names.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
    EXPECT_EQ(readFileBytes(target), imageOf(document));
    // Opening the temporary path for writing without first removing the link would have
    // overwritten this file.
    EXPECT_EQ(readFileBytes(victim), "keep me");
  }
}

TEST(NativeFile, FailedSavesKeepTheTarget) {
  TempDir dir;
  Document document;
  addLine(document, 1);
  const auto linkTarget = dir / "real.kvbin";
  writeFileBytes(linkTarget, "old");
  const auto link = dir / "link.kvbin";
  std::filesystem::create_symlink(linkTarget, link);
  // A folder in the target's place makes the rename fail.
  const auto folder = dir / "folder.kvbin";
  // The inner folder gives the target some content, so the check at the end can tell that the
  // failed rename left it in place.
  std::filesystem::create_directories(folder / "inside");
  struct Case {
    const char* name;
    std::filesystem::path target;
    std::string message;
  };
  // The cases fail at different stages: the link is refused as a target, the folder fails only at
  // the final rename, and the missing parent prevents the output from being opened.
  const Case cases[] = {
      {"symbolic link", link, "Refusing to replace a symbolic link"},
      {"rename fails", folder, "failed to promote KVBIN06 temp file: Is a directory"},
      {"no folder", dir / "missing" / "plan.kvbin", "cannot open output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(document.saveKvbinFile(c.target, &error));
    EXPECT_EQ(error, c.message);
    auto temporary = c.target;
    temporary += ".tmp";
    // This matters most for the failed rename, where a temporary file has been written and must be
    // removed again.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
  }
  // The link must survive as a link and its file keep the old bytes, so the save neither replaced
  // it nor wrote through it.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readFileBytes(linkTarget), "old");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
}

TEST(NativeFile, LazyDwgContentBesideUntrackedEditsIsRefused) {
  TempDir dir;
  const auto target = dir / "imported.kvbin";
  Document document;
  // A semantic store together with an entity added directly to the document is the combination
  // that both save methods must refuse.
  document.semanticStore = test::emptySemanticStore();
  addLine(document, 1);
  std::string error;
  EXPECT_FALSE(document.saveKvbinFile(target, &error));
  EXPECT_EQ(error, "KVBIN save refused: untracked native edits coexist with lazy DWG");
  EXPECT_FALSE(document.saveNativeFile(target, &error));
  EXPECT_EQ(error, "KVBIN save refused: untracked native edits coexist with lazy DWG");
  // Neither a target nor a temporary file may remain after the two refusals.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_NE(document.semanticStore, nullptr);
}

TEST(NativeFile, OpenFailuresLeaveTheTargetUnchanged) {
  TempDir dir;
  const auto small = dir / "small.kvbin";
  writeFileBytes(small, "KVBIN");
  const auto dxf = dir / "plan.kvbin";
  // Under a .kvbin name this text is long enough to pass the size check, so it must be refused by
  // its content.
  writeFileBytes(dxf, "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n");
  const auto cut = dir / "cut.kvbin";
  KvbinParts parts = makeRichParts();
  const std::string image = writeImage(parts);
  // Dropping a single byte must be reported as truncation.
  writeFileBytes(cut, image.substr(0, image.size() - 1));
  struct Case {
    std::filesystem::path path;
    std::string message;
  };
  const auto pipe = dir / "pipe.kvbin";
  // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
  // open must therefore find out the file type without waiting, or the test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const Case cases[] = {
      {small, "binary input too small"},
      // The version is the program's own, the one its banner shows.
      {dxf, "unsupported Kalvenor binary: v1.5.50f accepts KVBIN06 only"},
      {dir / "missing.kvbin", "cannot open input"},
      {cut, "truncated binary input"},
      {pipe, "not a regular file: " + pipe.string()},  // at once, without a writer
      {dir.path(), "not a regular file: " + dir.path().string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    Document target;
    // The entity and the scale below are witnesses: a load that cleared or partly filled the
    // target before failing would lose one of them.
    const std::uint64_t id = addLine(target, 5);
    target.ltScale = 3.0;
    std::string error;
    EXPECT_FALSE(openKvbinFile(target, c.path, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(target.store.containsEntity(id));
    EXPECT_EQ(target.ltScale, 3.0);
  }
}

TEST(NativeFile, ExtensionTest) {
  const Document base = documentFrom(makeRichParts());
  Document added = base;
  addLine(added, 42);
  Document recoloured = base;
  const std::uint64_t first = recoloured.store.entityIds().front();
  EntityStyle style = recoloured.store.entityStyleOrDefault(first);
  // Flipping the lowest bit of each of the three low bytes changes any colour, for example
  // 0x000000 to 0x010101 and 0xFFFFFF to 0xFEFEFE.
  style.color ^= 0x010101;
  ASSERT_TRUE(recoloured.store.setEntityStyle(first, style));
  Document withStore = base;
  withStore.semanticStore = test::emptySemanticStore();
  Document withDatabase = base;
  withDatabase.xrefTreeDb = std::make_shared<XrefTreeDb>();
  Document clipped = base;
  for (const BlockDefinition& definition : clipped.blocks.definitions()) {
    // The loop sees components as const, so the edit looks each one up again by id. If the fixture
    // had no nested insert, this copy would equal the base and its case below would fail.
    for (const BlockComponent& component : definition.components) {
      if (component.kind != kBlockComponentNestedInsert) continue;
      const std::vector<Vec2> triangle{{0, 0}, {2, 0}, {0, 2}};
      clipped.blocks.findComponent(component.componentId)->clip =
          makeClipStackEntry(true, false, triangle, 1);
    }
  }
  Document relayered = base;
  relayered.layers.setLayerColor(relayered.layers.currentLayerId(), 0x123456);

  // Extended means that the other document keeps all the base has and may add entities; the strict
  // form also requires an addition. Hence a document extends itself, but not strictly.
  struct Case {
    const char* name;
    const Document* other;
    bool extended;
    bool strictlyExtended;
  };
  const Case cases[] = {
      {"itself", &base, true, false},
      {"one entity added", &added, true, true},
      {"one colour changed", &recoloured, false, false},
      {"layer changed", &relayered, false, false},
      {"component clipped", &clipped, false, false},
      {"imported DWG store", &withStore, false, false},
      {"encoded reference database", &withDatabase, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base.isExtendedBy(*c.other, false), c.extended);
    EXPECT_EQ(base.isExtendedBy(*c.other, true), c.strictlyExtended);
  }
  // The relation has a direction: the base lacks the line that was added, so it cannot extend the
  // larger document.
  EXPECT_FALSE(added.isExtendedBy(base, false));
}

}  // namespace
}  // namespace kv::test
