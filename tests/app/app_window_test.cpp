#include "app/app_window.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/gfx/canvas.h"
#include "platform/ui/virtual_keys.h"
#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;
using test::RecordingWindowHost;

TEST(AppWindowCreate, ShowsTheNamedWindowWithTheCommandLineFocusedAndItsTimers) {
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  EXPECT_EQ(w.host.title, "Kalvenor Vintorela v1.5.50f - Untitled");
  EXPECT_EQ(w.host.width, 1500);
  EXPECT_EQ(w.host.height, 920);
  EXPECT_TRUE(w.host.shown);
  EXPECT_TRUE(w.host.acceptsDrops);
  EXPECT_TRUE(w.host.commandLineFocused);
  EXPECT_EQ(w.host.timers,
            (std::map<std::uint32_t, std::uint32_t>{
                {16971, 60000}, {19540, 750}, {20047, 1000}, {21076, 60000}, {21592, 500}}));
  EXPECT_TRUE(w.host.messageBoxes.empty());
}

TEST(AppWindowCreate, WithoutADisplayTellsTheUserAndFails) {
  RecordingWindowHost host;
  host.displayAvailable = false;
  AppWindow window(host);
  EXPECT_FALSE(window.create());
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].text, "Kalvenor could not create its main window.");
  EXPECT_EQ(host.messageBoxes[0].caption, "Kalvenor startup error");
  EXPECT_EQ(host.messageBoxes[0].icon, msg::MessageBoxIcon::kError);
  EXPECT_FALSE(host.shown);
}

TEST(AppWindowCreate, DpiIsStoredAndGivenToTheRuntimeOnlyInsideItsRange) {
  const struct {
    unsigned reported;
    unsigned stored;
    double runtime;
  } cases[] = {{0, 96, 96}, {1, 1, 96}, {144, 144, 144}, {4095, 4095, 4095}, {4096, 4096, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    CreatedWindow w(c.reported);
    EXPECT_EQ(w.window.dpi, c.stored);
    EXPECT_EQ(w.window.runtime.dpi, c.runtime);
  }
}

// The desktop's animation setting reaches the renderer, which keeps its default when the
// setting cannot be read.
TEST(AppWindowCreate, TheDesktopsAnimationSettingDecidesReducedMotion) {
  const struct {
    std::optional<bool> animations;
    std::uint8_t reduceMotion;
  } cases[] = {{true, 0}, {false, 1}, {std::nullopt, 0}};
  for (const auto& c : cases) {
    test::RecordingWindowHost host;
    host.animations = c.animations;
    AppWindow window{host};
    ASSERT_TRUE(window.create());
    EXPECT_EQ(window.renderer.reduceMotion, c.reduceMotion) << c.animations.has_value();
  }
}

TEST(AppWindowDpi, ChangeStoresTheNewDpiAndConvertsPixelsWithIt) {
  CreatedWindow w;
  w.send(msg::kWmDpiChanged, std::uint64_t{144} << 16 | 144);
  EXPECT_EQ(w.window.dpi, 144u);
  EXPECT_EQ(w.window.runtime.dpi, 144.0);
  const DipPoint p = w.window.pixelsToDips(150.0f, 300.0f);
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.y, 200.0f);
  w.send(msg::kWmDpiChanged, std::uint64_t{5000} << 16 | 5000);
  EXPECT_EQ(w.window.dpi, 5000u);
  EXPECT_EQ(w.window.runtime.dpi, 144.0);
}

std::string fileUris(int count, const char* extension) {
  std::string list;
  for (int i = 0; i < count; ++i)
    list += "file:///drawings/d" + std::to_string(i) + extension + "\r\n";
  return list;
}

TEST(AppWindowDrop, QueuesAtMost64DrawingsAndPostsOneOpenMessage) {
  CreatedWindow w;
  w.drop(fileUris(100, ".dwg"));
  ASSERT_EQ(w.window.dropQueue.size(), 64u);
  EXPECT_EQ(w.window.dropQueue.front(), "/drawings/d0.dwg");
  EXPECT_EQ(w.window.dropQueue.back(), "/drawings/d63.dwg");
  EXPECT_EQ(w.host.takePosted(), (std::vector<std::uint32_t>{0x8524}));
}

TEST(AppWindowDrop, QueuesOnlyDrawingFilesWhateverTheirCase) {
  CreatedWindow w;
  w.drop("file:///a/notes.txt\r\nfile://localhost/a/Plan.DWG\r\nfile:///a/b.KvBin\r\n");
  EXPECT_EQ(
      std::vector<std::filesystem::path>(w.window.dropQueue.begin(), w.window.dropQueue.end()),
      (std::vector<std::filesystem::path>{"/a/Plan.DWG", "/a/b.KvBin"}));
  EXPECT_EQ(w.host.takePosted().size(), 1u);
  EXPECT_EQ(w.window.statusText, "Ready");
}

TEST(AppWindowDrop, NothingUsableShowsTheDropHintUnlessEarlierDropsWait) {
  CreatedWindow w;
  const int before = w.host.invalidations;
  w.drop("file:///a/notes.txt\r\nhttp://example.com/x.dwg\r\nfile://elsewhere/x.dwg\r\n");
  EXPECT_TRUE(w.window.dropQueue.empty());
  EXPECT_TRUE(w.host.takePosted().empty());
  EXPECT_EQ(w.window.statusText, "Drop a DWG, DXF, or KVBIN drawing file");
  EXPECT_GT(w.host.invalidations, before);

  CreatedWindow waiting;
  waiting.drop("file:///a/first.dxf\r\n");
  waiting.host.takePosted();
  waiting.drop("file:///a/notes.txt\r\n");
  EXPECT_EQ(waiting.window.dropQueue.size(), 1u);
  EXPECT_EQ(waiting.host.takePosted(), (std::vector<std::uint32_t>{0x8524}));
  EXPECT_EQ(waiting.window.statusText, "Ready");
}

TEST(AppWindowPost, RepaintPostedFromAnotherThreadRepaintsOnTheUiThread) {
  CreatedWindow w;
  const int before = w.host.invalidations;
  std::thread worker([&] { w.host.post(kMsgRepaint); });
  worker.join();
  EXPECT_EQ(w.host.invalidations, before);  // nothing happens until the UI thread runs it
  w.host.pumpPosted();
  EXPECT_EQ(w.host.invalidations, before + 1);
  EXPECT_EQ(w.host.invalidatingThreads.back(), std::this_thread::get_id());
}

TEST(AppWindowCaret, BlinksWithARepaintOnlyWhileTextIsTyped) {
  CreatedWindow w;
  w.window.commandLineState.caretVisible = false;
  int before = w.host.invalidations;
  w.send(msg::kWmTimer, kTimerCaretBlink);
  EXPECT_TRUE(w.window.commandLineState.caretVisible);
  EXPECT_EQ(w.host.invalidations, before);

  // LINE takes points, not free text: the caret stays on.
  w.window.runtime.commandActive = 1;
  w.window.runtime.activeName = "LINE";
  w.window.runtime.step = 1;
  w.send(msg::kWmTimer, kTimerCaretBlink);
  EXPECT_TRUE(w.window.commandLineState.caretVisible);
  EXPECT_EQ(w.host.invalidations, before);

  // TEXT at step 0 still asks for a point.
  w.window.runtime.activeName = "TEXT";
  w.window.runtime.step = 0;
  w.send(msg::kWmTimer, kTimerCaretBlink);
  EXPECT_TRUE(w.window.commandLineState.caretVisible);

  w.window.runtime.step = 1;
  w.send(msg::kWmTimer, kTimerCaretBlink);
  EXPECT_FALSE(w.window.commandLineState.caretVisible);
  EXPECT_EQ(w.host.invalidations, before + 1);
  w.send(msg::kWmTimer, kTimerCaretBlink);
  EXPECT_TRUE(w.window.commandLineState.caretVisible);
  EXPECT_EQ(w.host.invalidations, before + 2);
}

TEST(AppWindowTimers, OtherTimerIdsPass) {
  CreatedWindow w;
  EXPECT_FALSE(w.send(msg::kWmTimer, 12345).has_value());
}

TEST(AppWindowKeyboard, ReleasingShiftClearsTheShiftTabMarkerWhileTabIsHeld) {
  CreatedWindow w;
  EXPECT_EQ(w.send(msg::kWmKeyDown, msg::kVkTab, 0, msg::kModifierShift), 0);
  EXPECT_TRUE(w.window.commandLineState.optionMarker);
  const int before = w.host.invalidations;
  EXPECT_EQ(w.send(msg::kWmKeyUp, msg::kVkShift), 0);
  EXPECT_FALSE(w.window.commandLineState.optionMarker);
  EXPECT_EQ(w.host.invalidations, before + 1);
  // Tab alone sets no marker; its release is claimed but repaints nothing.
  EXPECT_FALSE(w.send(msg::kWmKeyDown, msg::kVkTab).has_value());
  EXPECT_FALSE(w.window.commandLineState.optionMarker);
  EXPECT_EQ(w.send(msg::kWmKeyUp, msg::kVkTab), 0);
  EXPECT_EQ(w.host.invalidations, before + 1);
  EXPECT_FALSE(w.send(msg::kWmKeyUp, 'A').has_value());
}

TEST(AppWindowKeyboard, ALetterTypedOnTheCanvasLandsInTheCommandLine) {
  CreatedWindow w;
  w.host.commandLineFocused = false;
  EXPECT_EQ(w.send(msg::kWmChar, 'l'), 0);
  EXPECT_TRUE(w.host.commandLineFocused);
  EXPECT_EQ(w.host.commandLine, "l");
  // Once the command line has the focus the character is its own.
  EXPECT_FALSE(w.send(msg::kWmChar, 'i').has_value());
  EXPECT_EQ(w.host.commandLine, "l");

  w.host.commandLineFocused = false;
  w.send(msg::kWmChar, 0xD55C);  // a Hangul syllable
  EXPECT_EQ(w.host.commandLine, "l\xED\x95\x9C");
}

TEST(AppWindowKeyboard, ControlCharactersAndTheSwallowedCharacterAreDropped) {
  CreatedWindow w;
  w.host.commandLineFocused = false;
  EXPECT_EQ(w.send(msg::kWmChar, 0x1B), 0);
  EXPECT_EQ(w.send(msg::kWmChar, 0xD800), 0);
  w.window.keyboardState.swallowNextCharacter = true;
  EXPECT_EQ(w.send(msg::kWmChar, 'v'), 0);
  EXPECT_FALSE(w.window.keyboardState.swallowNextCharacter);
  EXPECT_EQ(w.host.commandLine, "");
  EXPECT_FALSE(w.host.commandLineFocused);
}

TEST(AppWindowCommandLine, EditNotificationsShowTheCaretAndRepaint) {
  CreatedWindow w;
  for (std::uint32_t code : {msg::kEnChange, msg::kEnUpdate}) {
    w.window.commandLineState.caretVisible = false;
    const int before = w.host.invalidations;
    EXPECT_EQ(w.send(msg::kWmCommand, std::uint64_t{code} << 16 | 2100, msg::kCommandLineId), 0);
    EXPECT_TRUE(w.window.commandLineState.caretVisible);
    EXPECT_EQ(w.host.invalidations, before + 1);
  }
  EXPECT_FALSE(w.send(msg::kWmCommand, std::uint64_t{msg::kEnChange} << 16 | 7, 7).has_value());
}

TEST(AppWindowCommandLine, PrefilledTextEndsInOneBlankAndTakesTheFocus) {
  CreatedWindow w;
  const struct {
    const char* text;
    const char* line;
  } cases[] = {{"LINE", "LINE "}, {"LINE ", "LINE "}, {"", ""}, {"MOVE\t", "MOVE\t"}};
  for (const auto& c : cases) {
    w.host.commandLineFocused = false;
    w.window.setCommandLineText(c.text);
    EXPECT_EQ(w.host.commandLine, c.line);
    EXPECT_TRUE(w.host.commandLineFocused);
  }
}

// The canvas between the rail and the side panel shows the drawing on its background, the
// window around it (between the canvas and the side panel too) its own background and the status
// bar the chrome's; a typed line runs right from the view centre, which is the canvas centre
// (633, 447).
TEST(AppWindowPaint, ShowsTheDrawingInTheLayoutsCanvas) {
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  w.submit("line 0,0 100,0");
  w.submit("");
  test::RecordingPaintContext paint;
  msg::WindowMessage message;
  message.id = msg::kWmPaint;
  message.paint = &paint;
  EXPECT_EQ(w.window.handleMessage(message), 0);
  ASSERT_NE(paint.shown, nullptr);
  const platform::ImageCanvas& image = *paint.shown;
  ASSERT_EQ(image.width(), 1500);
  ASSERT_EQ(image.height(), 920);
  EXPECT_EQ(w.window.layout.canvas, (platform::CanvasRect{67, 90, 1199, 804}));
  // The canvas's corners are rounded: look 8 pixels in along the diagonal.
  for (const auto& [x, y] : {std::pair{75, 98}, {1190, 98}, {75, 795}, {1190, 795}})
    EXPECT_EQ(image.pixel(x, y), 0xFF212825u) << x << ", " << y;
  for (const auto& [x, y] : {std::pair{62, 300}, {67, 90}, {750, 60}, {1203, 300}})
    EXPECT_EQ(image.pixel(x, y), 0xFFF6F3EBu) << x << ", " << y;
  // The chrome painted over it: the status bar in the chrome's colour.
  EXPECT_EQ(image.pixel(750, 905), 0xFFFBF9F4u);
  // The 1.15-pixel line straddles the rows on either side of the centre.
  const auto bright = [&](int x, int y) {
    const std::uint32_t p = image.pixel(x, y);
    return (p >> 16 & 0xFF) >= 0x80 && (p >> 8 & 0xFF) >= 0x80 && (p & 0xFF) >= 0x80;
  };
  for (int x = 640; x <= 725; ++x)
    EXPECT_TRUE(bright(x, 446) || bright(x, 447)) << x;
  for (const int y : {440, 454})
    EXPECT_EQ(image.pixel(680, y), 0xFF212825u) << y;
  EXPECT_EQ(image.pixel(623, 447), 0xFF212825u);
  EXPECT_TRUE(paint.clears.empty());
}

// Split side by side, each pane draws the drawing under its own view: the active pane B the
// window's, pane A the view saved for it; the gap at the divider shows the window.
TEST(AppWindowPaint, SplitViewDrawsEachPaneWithItsOwnView) {
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  w.submit("line 0,0 100,0");
  w.submit("");
  w.window.setSplitView(1);
  const platform::CanvasRect paneA = w.window.paneRect(0);
  const platform::CanvasRect paneB = w.window.paneRect(1);
  ASSERT_TRUE(w.window.activatePaneAt(paneB.left + 50.0f, 400.0f));
  w.window.viewCentre = {50.0, 100.0};  // pane B looks 100 units above the line
  test::RecordingPaintContext paint;
  msg::WindowMessage message;
  message.id = msg::kWmPaint;
  message.paint = &paint;
  EXPECT_EQ(w.window.handleMessage(message), 0);
  ASSERT_NE(paint.shown, nullptr);
  const platform::ImageCanvas& image = *paint.shown;
  const auto bright = [&](int x, int y) {
    const std::uint32_t p = image.pixel(x, y);
    return (p >> 16 & 0xFF) >= 0x80 && (p >> 8 & 0xFF) >= 0x80 && (p & 0xFF) >= 0x80;
  };
  // Pane A keeps the starting view: the line runs right from its centre (row 447).
  const int centreA = static_cast<int>((paneA.left + paneA.right) / 2.0f);
  for (int x = centreA + 7; x <= centreA + 92; ++x)
    EXPECT_TRUE(bright(x, 446) || bright(x, 447)) << x;
  // Pane B is centred on (50, 100): the line lies 100 pixels below its centre.
  const int centreB = static_cast<int>((paneB.left + paneB.right) / 2.0f);
  for (int x = centreB - 43; x <= centreB + 42; ++x)
    EXPECT_TRUE(bright(x, 546) || bright(x, 547)) << x;
  EXPECT_FALSE(bright(centreB, 446) || bright(centreB, 447));
  // The gap at the divider, under pane A's drop shadow, is the light window, not a canvas.
  const int gap = static_cast<int>((paneA.right + paneB.left) / 2.0f);
  EXPECT_TRUE(bright(gap, 448)) << std::hex << image.pixel(gap, 448);
}

TEST(AppWindowClose, DestroysTheWindowStopsDropsAndTimersAndQuitsWithZero) {
  CreatedWindow w;
  w.drop("file:///a/b.dwg\r\n");
  EXPECT_EQ(w.send(msg::kWmClose), 0);
  EXPECT_FALSE(w.host.exists);
  EXPECT_FALSE(w.host.acceptsDrops);
  EXPECT_TRUE(w.window.dropQueue.empty());
  EXPECT_EQ(w.host.exitCode, 0);
  EXPECT_EQ(w.host.killedTimers,
            (std::vector<std::uint32_t>{16971, 19733, 21076, 19540, 21575, 20047, 17488}));
}

TEST(AppWindowMessages, UnknownAndLaterMessagesPass) {
  CreatedWindow w;
  EXPECT_FALSE(w.send(0x8523).has_value());
  EXPECT_FALSE(w.send(0x0400).has_value());
}

}  // namespace
}  // namespace kv::ui
