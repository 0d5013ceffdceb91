// APPLOAD in the window: the preview question with its counts, the import on Yes, nothing on
// No, the usage line, and the once-per-user offer on the first start.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/lisp_host_window.h"
#include "tests/lisp/appload/appload_test_files.h"
#include "tests/support/scoped_variable.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// The two escaped bytes are the UTF-8 form of the middle dot; the space after them ends the hex
// escape, which would otherwise go on taking hex digits.
constexpr char kPreviewCaption[] = "Kalvenor APPLOAD \xC2\xB7 resource preview";

// The folder holds one font, one linetype file, one LISP source and one .fas, and the counts
// expected in the tests come from these four files. Adding a file here changes those texts.
struct ApploadWindow : LispHostWindow {
  ApploadWindow() {
    const std::filesystem::path folder = temp / "resources";
    test::writeResource(folder / "face.ttf", test::trueTypeBytes(3));
    test::writeResource(folder / "dash.lin", test::kOneLinetypeLin);
    test::writeResource(folder / "box.lsp", test::kBoxLisp);
    test::writeResource(folder / "tool.fas", "compiled");
  }
  std::string resources() const { return (temp / "resources").string(); }
  // System fonts are looked for under the tests' own data folder only.
  std::string dataHome = (temp / "data").string();
  // Declared after dataHome because it takes that string's pointer. Being destroyed first, it also
  // ends while the string is still alive.
  test::ScopedVariable xdg{"XDG_DATA_HOME", dataHome.c_str()};
};

TEST(ApploadWindow, PreviewShowsTheCountsAndYesImports) {
  ApploadWindow w;
  // The answer has to be queued before the command is submitted, since the question is asked while
  // submit runs.
  w.host.yesNoAnswers.push_back(msg::MessageBoxAnswer::kYes);
  w.submit("appload scan " + w.resources());
  ASSERT_EQ(w.host.yesNoQuestions.size(), 1u);
  EXPECT_EQ(w.host.yesNoQuestions[0].caption, kPreviewCaption);
  EXPECT_EQ(w.host.yesNoQuestions[0].icon, msg::MessageBoxIcon::kQuestion);
  EXPECT_EQ(w.host.yesNoQuestions[0].text,
            "CAD resources discovered\nSHX: 0 | TTF/OTF/TTC: 1\nLIN: 1 | LSP: 1 | FAS/VLX "
            "unsupported: 1\n\nImport verified external resources? Installed system fonts are "
            "referenced in place; LISP will never auto-execute.");
  // The .fas file counts as the one rejected, and system fonts stay at 0 because the redirected
  // data folder gets no fonts from this fixture.
  EXPECT_EQ(w.window.statusText,
            "APPLOAD: SHX 0, fonts 1, system fonts 0, LIN 1, LISP sources 1, rejected 1 (LISP "
            "requires separate worker load)");
  // The imported script is in the library, switched off: nothing runs by itself.
  ASSERT_EQ(w.window.lispHost.lispLibrary.entries.size(), 1u);
  EXPECT_FALSE(w.window.lispHost.lispLibrary.entries[0].active);
  EXPECT_TRUE(w.host.commandLine.empty());
}

TEST(ApploadWindow, NoKeepsTheDiscoveryForImport) {
  ApploadWindow w;
  // No answer is queued, and the host's reply then counts as No.
  w.submit("APPLOAD SCAN " + w.resources());
  EXPECT_EQ(w.window.statusText, "APPLOAD scan completed; no files imported");
  // All four files stay pending, the unsupported .fas included; the import below takes three of
  // them.
  EXPECT_EQ(w.window.lispHost.pendingAppload.resources.size(), 4u);
  EXPECT_FALSE(std::filesystem::exists(w.temp / "appload" / "lin"));
  w.submit("APPLOAD IMPORT");
  EXPECT_EQ(w.window.statusText, "APPLOAD imported: SHX 0, font 1, LIN 1, LSP 1");
  w.submit("APPLOAD ELSEWHERE");
  EXPECT_EQ(w.window.statusText, "APPLOAD [SCAN [directory] | SYSTEM | IMPORT]");
}

TEST(ApploadWindow, FirstStartOffersItOncePerUser) {
  ApploadWindow w;
  std::filesystem::create_directories(w.temp / "appload");
  // The timer only posts the message. The preview appears when the test sends that message itself
  // further down.
  w.send(msg::kWmTimer, kTimerFirstRunAppload);
  EXPECT_EQ(w.host.takePosted(), (std::vector<std::uint32_t>{kMsgRunAppload}));
  w.send(msg::kWmTimer, kTimerFirstRunAppload);
  EXPECT_TRUE(w.host.takePosted().empty());

  w.send(kMsgRunAppload);
  ASSERT_EQ(w.host.yesNoQuestions.size(), 1u);
  EXPECT_EQ(w.host.yesNoQuestions[0].caption, kPreviewCaption);
  EXPECT_EQ(w.window.statusText, "APPLOAD scan completed; no files imported");
}

}  // namespace
}  // namespace kv::ui
