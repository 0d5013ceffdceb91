// A project whose drawings are boxes written as text ("x0 y0 x1 y1"), read by a stand-in
// importer that draws the box's diagonal, and a private folder for the snapshot copies.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <sstream>
#include <string>

#include "document/document.h"
#include "kalvgit/commit_project.h"
#include "kalvgit/compare/mview_compare.h"
#include "kalvgit/repository.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::kalvgit::test {

// Reads "x0 y0 x1 y1" and adds the line between the two corners; anything else fails with
// "not a box".
inline bool importBoxDrawing(Document& document, const std::filesystem::path& file,
                             std::string* error) {
  std::istringstream in(readFile(file));
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!(in >> x0 >> y0 >> x1 >> y1)) {
    if (error) *error = "not a box";
    return false;
  }
  Vec2 from{x0, y0};
  Vec2 to{x1, y1};
  document.store.addLine(from, to, document.defaultEntityStyle());
  return true;
}

class CompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(root_);
    std::filesystem::create_directory(storage_);
    ASSERT_TRUE(initRepository(root_).ok);
  }
  // Every importer runs hook first (when set), then reads the box.
  CompareServices services() {
    CompareServices services;
    const CompareImporter importer = [this](Document& document, const std::filesystem::path& file,
                                            std::string* error) {
      if (hook_) hook_(file);
      return importBoxDrawing(document, file, error);
    };
    services.kvbin = services.dwg = services.dxf = services.threeDm = importer;
    services.snapshotStorage = [folder = storage_] { return folder; };
    return services;
  }
  Commit commit(const std::string& message) {
    Commit made;
    const Status status = commitProject(root_, message, true, &made);
    EXPECT_TRUE(status.ok) << status.message;
    return made;
  }
  int snapshotFolders() const { return countEntriesContaining(storage_, kCompareFolderPrefix); }

  kv::test::TempDir dir_;
  std::filesystem::path root_ = dir_ / "proj";
  std::filesystem::path storage_ = dir_ / "tmp";
  std::function<void(const std::filesystem::path&)> hook_;
};

}  // namespace kv::kalvgit::test
