// A repository with one commit of three drawings, and sheets that pin them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kalvgit/binder_draft.h"
#include "kalvgit/commit_project.h"
#include "kalvgit/repository.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::drawing_binder::test {

// Gives each binder test a fresh repository whose single commit holds three drawings with
// different extensions, one of them in a subfolder. SetUp writes the files before committing them,
// and sheet() then pins drawings to that commit's id, so it depends on SetUp having run.
class BinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kalvgit::initRepository(root()).ok);
    kalvgit::test::writeFile(root() / "A.dwg", "drawing a");
    kalvgit::test::writeFile(root() / "plans/B.dxf", "drawing b");
    kalvgit::test::writeFile(root() / "C.kvbin", "drawing c");
    ASSERT_TRUE(kalvgit::commitProject(root(), "m", true, &commit_).ok);
  }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path meta() const { return dir_ / ".kalvgit"; }
  // The path is not checked here, so a test can also pin a drawing that the commit lacks.
  Sheet sheet(const std::string& path, const std::string& number) const {
    Sheet s;
    s.commitId = commit_.id;
    s.path = path;
    s.sheetNumber = number;
    s.title = "Title " + number;
    return s;
  }

  kv::test::TempDir dir_;
  kalvgit::Commit commit_;
};

}  // namespace kv::drawing_binder::test
