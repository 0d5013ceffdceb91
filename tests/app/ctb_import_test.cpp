// CTBIMPORT typed in the window: the plot-style file chosen in the open dialog, the drawing's
// table replaced only by a successful load, the native table and HEX report written beside the
// file, and a CTB the built-in reader refuses converted by our script, which a stand-in
// interpreter replaces for the failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "app/ctb_conversion_script.h"
#include "platform/paths/user_folders.h"
#include "plot/plot_styles/plot_table_file.h"
#include "tests/app/created_window.h"
#include "tests/app/ctb_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

// Drives CTBIMPORT through a test window and checks the status text, the drawing's table and the
// files on disk after each import. The import helper queues the dialog's answer before it submits
// the command, since the command takes the answer while it runs. Each test starts from a table
// with one odd lineweight, kept in before, so a kept table can be told from a replaced one. The
// stub and the converter settings steer what happens once the built-in reader has refused a file.
struct CtbImportWindow : CreatedWindow {
  CtbImportWindow() {
    before = window.document.plotStyles;
    before.entries[4].lineweightMm = 0.61;  // any table the imports must replace or keep
    window.document.plotStyles = before;
  }
  std::string import(const std::filesystem::path& path) {
    host.fileAnswers.push_back(platform::ui::FileChoice{path.string(), 1});
    submit("CTBIMPORT");
    return window.statusText;
  }
  // A stand-in interpreter: a shell script that gets the converter's arguments.
  void useStub(const std::string& body) {
    const std::filesystem::path stub = dir / "python-stub";
    test::writeFileBytes(stub, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    // A second call destroys the earlier override before it makes the new one, so overrides from
    // repeated calls do not stack.
    python.emplace("KALVENOR_PYTHON", stub.c_str());
  }
  // Leaves twin.ctb beside the refused file, so a test can still read the same content with the
  // built-in reader.
  std::filesystem::path refusedCtb() {
    const std::filesystem::path crlf = dir / "twin.ctb";
    test::writeCtbFixture(crlf);
    const std::filesystem::path lf = dir / "refused.ctb";
    test::writeLfHeaderTwin(crlf, lf);
    return lf;
  }
  // True while a process whose command line holds the marker runs.
  static bool processRunsWith(const std::string& marker) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      // The arguments in cmdline are separated by NUL bytes, so a marker must lie within one
      // argument. An entry without a readable cmdline, such as a process that has just ended,
      // gives an empty string and no match.
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (line.find(marker) != std::string::npos) return true;
    }
    return false;
  }

  // The system interpreter unless a test puts a stand-in in place.
  test::ScopedVariable systemPython{"KALVENOR_PYTHON", nullptr};
  // Declared after systemPython and so destroyed before it, which undoes the two overrides of the
  // same variable in reverse order.
  std::optional<test::ScopedVariable> python;
  test::TempDir dir;
  PlotStyleTable before;
};

TEST(CtbImport, ACtbTheReaderTakesLoadsWithoutTheScriptAndWritesItsCopies) {
  CtbImportWindow w;
  // The file started would be the trace of an interpreter run; its absence below shows that the
  // built-in reader did the work alone.
  w.useStub("touch '" + (w.dir / "started").string() + "'; exit 1");
  const std::filesystem::path ctb = w.dir / "acad.ctb";
  test::writeCtbFixture(ctb);
  EXPECT_EQ(w.import(ctb), "Plot style loaded: acad.ctb");
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  ASSERT_EQ(w.host.fileDialogs[0].filters.size(), 3u);
  EXPECT_EQ(w.host.fileDialogs[0].filters[0].name, "AutoCAD Plot Style (*.ctb)");
  EXPECT_EQ(w.host.fileDialogs[0].filters[2].pattern, "*.*");
  EXPECT_FALSE(std::filesystem::exists(w.dir / "started"));

  PlotStyleTable expected;
  ASSERT_TRUE(readCtbFile(expected, ctb));
  EXPECT_EQ(w.window.document.plotStyles, expected);
  const std::string native = test::readFileBytes(w.dir / "acad.kvplot");
  EXPECT_EQ(native.size(), 5626u);
  // The length is passed because the eighth byte is a NUL, at which a plain literal would end.
  EXPECT_EQ(native.substr(0, 8), std::string("KVPLOT1\0", 8));
  EXPECT_EQ(test::readFileBytes(w.dir / "acad.kvplot.hex.csv"), plotStyleHexReport(expected));

  // Capitals in the extension still mean CTB.
  const std::filesystem::path upper = w.dir / "UPPER.CTB";
  test::writeCtbFixture(upper);
  EXPECT_EQ(w.import(upper), "Plot style loaded: UPPER.CTB");
  EXPECT_TRUE(std::filesystem::exists(w.dir / "UPPER.kvplot"));
}

TEST(CtbImport, ALfHeaderCtbLoadsThroughTheRealScript) {
  CtbImportWindow w;
  const std::filesystem::path lf = w.refusedCtb();
  EXPECT_EQ(w.import(lf), "Plot style loaded: refused.ctb");
  // The twin's entries as the native table carries them (lineweights in single precision).
  PlotStyleTable twin;
  ASSERT_TRUE(readCtbFile(twin, w.dir / "twin.ctb"));
  // The trip through the native file rounds the expected lineweights as the import does: 1.2
  // becomes about 1.20000005 in single precision and would not equal the double read from the CTB.
  ASSERT_TRUE(writePlotTableFile(twin, w.dir / "twin.kvplot"));
  ASSERT_TRUE(readPlotTableFile(twin, w.dir / "twin.kvplot"));
  EXPECT_EQ(w.window.document.plotStyles.entries, twin.entries);
  EXPECT_EQ(w.window.document.plotStyles.name, "refused.ctb");
  EXPECT_TRUE(w.window.document.plotStyles.enabled);
  EXPECT_TRUE(std::filesystem::exists(w.dir / "refused.kvplot"));
}

TEST(CtbImport, FailedConversionsShowTheReadersTextAndKeepTheTable) {
  CtbImportWindow w;
  const std::filesystem::path lf = w.refusedCtb();

  w.window.printState.ctbConversion.script = w.dir / "no_such_tools" / "ctb_to_kvplot.py";
  EXPECT_EQ(w.import(lf), "CTB error: unsupported CTB header");
  EXPECT_EQ(w.window.document.plotStyles, w.before);
  // With the path empty the converter is started again, which the stub below needs in order to
  // run.
  w.window.printState.ctbConversion.script.clear();

  const std::filesystem::path cwd = w.dir / "cwd.txt";
  // The stub records its working folder before it fails, so the test can check that the folder is
  // removed afterwards.
  w.useStub("pwd > '" + cwd.string() + "'; exit 3");
  EXPECT_EQ(w.import(lf), "CTB error: unsupported CTB header");
  EXPECT_EQ(w.window.document.plotStyles, w.before);
  std::string folder = test::readFileBytes(cwd);
  // An empty file would mean the stub never ran, and pop_back on an empty string is undefined. The
  // character removed is the newline pwd prints.
  ASSERT_FALSE(folder.empty());
  folder.pop_back();
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;

  // A script that never ends is ended with all it started.
  const std::string marker = "30." + std::to_string(::getpid());
  w.useStub("pwd > '" + cwd.string() + "'; sleep " + marker);
  w.window.printState.ctbConversion.timeLimit = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(w.import(lf), "CTB error: unsupported CTB header");
  // The bound lies between the 300 ms limit and the 30 second sleep, so merely waiting for the
  // sleep to finish fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(CtbImportWindow::processRunsWith(marker));
  // The shell is looked for by the stub's path, since the marker stands in the command line of
  // sleep and not in that of the shell.
  EXPECT_FALSE(CtbImportWindow::processRunsWith((w.dir / "python-stub").string()));
  folder = test::readFileBytes(cwd);
  ASSERT_FALSE(folder.empty());
  folder.pop_back();
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  EXPECT_EQ(w.window.document.plotStyles, w.before);
  // Put back so that the next stub is not held to 300 ms.
  w.window.printState.ctbConversion.timeLimit = kCtbScriptTimeLimit;

  // The third argument is the output path. This stub ends with success but leaves ten bytes that
  // are no table, so the message now comes from reading the native table and not from the CTB
  // reader.
  w.useStub("printf 0123456789 > \"$3\"");
  EXPECT_EQ(w.import(lf), "CTB error: bad Kalvenor plot table");
  EXPECT_EQ(w.window.document.plotStyles, w.before);
}

TEST(CtbImport, NativeTablesAreReadRefusedWhenTruncatedAndRewrittenInPlace) {
  CtbImportWindow w;
  const std::filesystem::path native = w.dir / "mine.kvplot";
  ASSERT_TRUE(writePlotTableFile(test::ctbFixtureTable(), native));
  PlotStyleTable table;
  ASSERT_TRUE(readPlotTableFile(table, native));
  std::string bytes = test::readFileBytes(native);

  test::writeFileBytes(w.dir / "short.kvplot", bytes.substr(0, 1000));
  EXPECT_EQ(w.import(w.dir / "short.kvplot"), "CTB error: truncated plot table");
  EXPECT_EQ(w.window.document.plotStyles, w.before);
  // A failed load writes no report either.
  EXPECT_FALSE(std::filesystem::exists(w.dir / "short.kvplot.hex.csv"));

  // An undefined lineweight reads as 0, so the rewritten file differs from the picked one.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The patched float is the lineweight of ACI 1, 8 bytes into the first record after the header.
  // The table was read before the patch, so its expected entry is set to 0 by hand below.
  std::memcpy(bytes.data() + kPlotTableHeaderBytes + 8, &nan, sizeof nan);
  test::writeFileBytes(native, bytes);
  EXPECT_EQ(w.import(native), "Plot style loaded: mine.kvplot");
  table.entries[1].lineweightMm = 0.0;
  EXPECT_EQ(w.window.document.plotStyles.entries, table.entries);
  const std::string rewritten = test::readFileBytes(native);
  // The picked file is itself the output, as its name already ends in kvplot.
  EXPECT_NE(rewritten, bytes);
  EXPECT_EQ(rewritten.size(), kPlotTableFileBytes);
  EXPECT_TRUE(std::filesystem::exists(w.dir / "mine.kvplot.hex.csv"));
}

TEST(CtbImport, ALinkAtTheOldSharedOutputNameIsNeverTouched) {
  CtbImportWindow w;
  const std::filesystem::path lf = w.refusedCtb();
  test::TempDir shared;
  // Must be set before temporaryFolder is asked, so that the link is planted in this test's own
  // folder.
  test::ScopedVariable tmp("TMPDIR", shared.path().c_str());
  const std::filesystem::path victim = w.dir / "victim.txt";
  test::writeFileBytes(victim, "victim");
  const std::filesystem::path planted = platform::temporaryFolder() / kCtbImportOutputName;
  std::filesystem::create_symlink(victim, planted);
  w.useStub("printf 0123456789 > \"$3\"");
  // This message shows that the stub's bytes were written and read back, so the conversion got as
  // far as its output while the link's target kept its content.
  EXPECT_EQ(w.import(lf), "CTB error: bad Kalvenor plot table");
  EXPECT_EQ(test::readFileBytes(victim), "victim");
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

TEST(CtbImport, CancelChangesNothing) {
  CtbImportWindow w;
  // No answer is queued for the dialog, which stands for a cancel; the dialog itself is still
  // counted.
  w.submit("CTBIMPORT");
  EXPECT_EQ(w.window.document.plotStyles, w.before);
  EXPECT_EQ(w.host.fileDialogs.size(), 1u);
}

}  // namespace
}  // namespace kv::ui
