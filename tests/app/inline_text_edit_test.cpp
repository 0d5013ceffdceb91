// Editing a TEXT or MTEXT in place: where a double-click starts an edit, the command line's keys
// during it, and how a commit, a cancel and a vanished target end it. Texts that may not change
// (locked layer, generated text) or are hidden are never opened.
#include <gtest/gtest.h>

#include <string>

#include "core/store/entity_style.h"
#include "tests/app/created_window.h"
#include "tests/dwg/support/lazy_dwg_document.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Shown while an edit is open, and compared word for word to tell a TEXT edit from an MTEXT one.
// Opening an edit copies the entity's string into the command line. Keys then change only that
// line; a commit writes it back to the entity as one journal entry, and a cancel drops it.
constexpr char kTextStatus[] = "TEXT inline edit · Enter commit · Esc cancel";
constexpr char kMTextStatus[] =
    "MTEXT inline edit · Enter paragraph · Ctrl+Enter commit · Esc cancel";

// Adds the text straight to the store, without running a command. A null style means the drawing's
// default one, and mtext selects the multi-line kind.
std::uint64_t addText(AppWindow& window, std::string text, Vec2 at, bool mtext = false,
                      const EntityStyle* style = nullptr) {
  Document& drawing = window.document;
  return drawing.store.addText(at, std::move(text), 100.0, 0.0,
                               style ? *style : drawing.defaultEntityStyle(), "", mtext ? 1 : 0,
                               mtext ? 1000.0 : 0.0, 1.2);
}

// A window point inside the text's box, near its lower left corner (below the glyphs'
// baseline area is still inside the box).
DipPoint insideBox(AppWindow& window, std::uint64_t id) {
  // The box comes from the store, so the text must have been added before the point is asked for.
  const Aabb2 box = window.document.store.entityBounds(id);
  return window.worldToScreen({box.minX + 1.0, box.minY + 1.0});
}

// Calls the start function directly and so bypasses the mouse message, which has a test of its own
// below.
bool doubleClick(AppWindow& window, DipPoint p) {
  return window.startInlineTextEdit(p.x, p.y);
}

// A text added to the window's drawing and opened for editing by a double-click in its box.
std::uint64_t startEditing(CreatedWindow& w, std::string text, bool mtext = false) {
  const std::uint64_t id = addText(w.window, std::move(text), {0.0, 0.0}, mtext);
  // A fatal gtest assertion needs a function returning void, and this one returns the id. Callers
  // therefore assert for themselves that the edit is active before they go on.
  EXPECT_TRUE(doubleClick(w.window, insideBox(w.window, id)));
  return id;
}

TEST(InlineTextEditStart, InsideATextsBoxOpensItsStringInTheCommandLine) {
  CreatedWindow w;
  const std::uint64_t id = addText(w.window, "Hello", {0.0, 0.0});
  // Another text is selected first, to show that opening an edit replaces the selection with its
  // target.
  w.window.document.setEntitySelection({addText(w.window, "far", {5000.0, 5000.0})});
  // Focus is taken away so that the edit has to bring it back; otherwise typing would not reach
  // the text.
  w.host.commandLineFocused = false;
  ASSERT_TRUE(doubleClick(w.window, insideBox(w.window, id)));
  EXPECT_EQ(w.window.statusText, kTextStatus);
  EXPECT_EQ(w.host.commandLine, "Hello");
  EXPECT_TRUE(w.host.commandLineFocused);
  EXPECT_TRUE(w.window.isInlineTextEditActive());
  EXPECT_EQ(w.window.document.selectedEntities, (std::vector<std::uint64_t>{id}));
}

TEST(InlineTextEditStart, ThirtyPixelsFromAnyTextDoesNothing) {
  CreatedWindow w;
  const std::uint64_t id = addText(w.window, "Hello", {0.0, 0.0});
  const Aabb2 box = w.window.document.store.entityBounds(id);
  const DipPoint right = w.window.worldToScreen({box.maxX, box.minY});
  // The distance is added after the conversion to the screen, so it is counted in pixels whatever
  // the view's scale is.
  EXPECT_FALSE(w.window.startInlineTextEdit(right.x + 30.0f, right.y));
  EXPECT_FALSE(w.window.isInlineTextEditActive());
  EXPECT_EQ(w.host.commandLine, "");
  // 10 pixels off is within the tolerance of a window this size.
  EXPECT_TRUE(w.window.startInlineTextEdit(right.x + 10.0f, right.y));
}

TEST(InlineTextEditStart, ALeftDoubleClickOnTheCanvasStartsItAndElsePasses) {
  CreatedWindow w;
  const std::uint64_t id = addText(w.window, "Hello", {0.0, 0.0});
  // Sends the real message with the point cut to whole pixels. A result of 0 means the
  // double-click was used, and nullopt that it passes on.
  const auto doubleClickAt = [&](DipPoint p) {
    return w.send(msg::kWmLButtonDblClk, 0,
                  msg::packPoint(static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)));
  };
  const Aabb2 box = w.window.document.store.entityBounds(id);
  const DipPoint away = w.window.worldToScreen({box.maxX + 60.0, box.minY});
  // Makes sure that the miss still lands on the canvas, so that the click passes on because of its
  // distance from the text and not because it hit another part of the window.
  ASSERT_TRUE(containsInclusive(w.window.layout.canvas, away.x, away.y));
  EXPECT_EQ(doubleClickAt(away), std::nullopt);
  EXPECT_FALSE(w.window.isInlineTextEditActive());
  EXPECT_EQ(doubleClickAt(insideBox(w.window, id)), std::optional<std::int64_t>(0));
  EXPECT_EQ(w.window.statusText, kTextStatus);
}

TEST(InlineTextEditStart, OfTwoTextsTheNearerBoxWinsAndInsideBothTheFirst) {
  CreatedWindow w;
  addText(w.window, "AAAA", {0.0, 0.0});
  const std::uint64_t second = addText(w.window, "BBBB", {10.0, 10.0});
  // This point lies inside both boxes, so distance cannot decide between them and the text added
  // first is taken.
  ASSERT_TRUE(doubleClick(w.window, w.window.worldToScreen({50.0, 50.0})));
  EXPECT_EQ(w.host.commandLine, "AAAA");
  // The first edit is ended here so that the next double-click starts from an idle window.
  w.window.cancelInlineTextEdit();
  const Aabb2 box = w.window.document.store.entityBounds(second);
  // Just past the second text's upper right corner and so outside its box, but within the
  // tolerance: now the distance decides.
  ASSERT_TRUE(doubleClick(w.window, w.window.worldToScreen({box.maxX + 2.0, box.maxY + 2.0})));
  EXPECT_EQ(w.window.document.selectedEntities, (std::vector<std::uint64_t>{second}));
}

TEST(InlineTextEditStart, RefusedWhileACommandWaitsAndForHiddenOrLockedTexts) {
  CreatedWindow w;
  Document& drawing = w.window.document;
  // Each case below adds "Notes" to a fresh drawing, where it gets the same id.
  EntityStyle onLayer = drawing.defaultEntityStyle();
  onLayer.layerId = static_cast<std::int32_t>(*drawing.layers.ensureLayer("Notes"));
  EntityStyle generated = drawing.defaultEntityStyle();
  generated.flags |= kStyleNotEditable;

  const std::uint64_t plain = addText(w.window, "plain", {0.0, 0.0});
  // LINE now waits for its first point, and a double-click must not take the command line away
  // from it. Esc ends the command afterwards.
  w.submit("LINE");
  EXPECT_FALSE(doubleClick(w.window, insideBox(w.window, plain)));
  w.press(msg::kVkEscape);

  const struct {
    const char* name;
    void (*prepare)(LayerRecord&);
    const EntityStyle* style;
  } cases[] = {
      {"hidden layer", [](LayerRecord& r) { r.isOn = false; }, &onLayer},
      {"locked layer", [](LayerRecord& r) { r.isLocked = true; }, &onLayer},
      {"generated text", [](LayerRecord&) {}, &generated},
  };
  // Each case gets its own window, so neither a changed layer nor an edit opened by mistake can
  // affect the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CreatedWindow v;
    Document& d = v.window.document;
    d.layers.ensureLayer("Notes");
    // The layer is prepared before the text is added. The generated text leaves the layer alone
    // and relies on its style flag.
    for (LayerRecord& record : d.layers.mutableRecords())
      if (record.name == "Notes") c.prepare(record);
    const std::uint64_t id = addText(v.window, "keep", {0.0, 0.0}, false, c.style);
    EXPECT_FALSE(doubleClick(v.window, insideBox(v.window, id)));
    EXPECT_FALSE(v.window.isInlineTextEditActive());
    EXPECT_EQ(v.host.commandLine, "");
  }
}

TEST(InlineTextEditKeys, EnterCommitsATextAndTheJournalRecordsIt) {
  CreatedWindow w;
  const std::uint64_t id = startEditing(w, "Hello");
  ASSERT_TRUE(w.window.isInlineTextEditActive());
  // Counted after the edit has opened, so the comparison below sees the commit alone.
  const std::size_t entries = w.journal().entries().size();
  // Blanks, V and Tab are text here, not command-line keys.
  w.type(" v");
  w.press(msg::kVkTab, '\t');
  w.press(msg::kVkReturn, '\r');
  // Typing goes on at the end of the opened string: "Hello", then " v", then the tab character.
  EXPECT_EQ(w.window.document.store.textRecord(id)->text, "Hello v\t");
  EXPECT_EQ(w.window.statusText, "Text updated");
  EXPECT_EQ(w.host.commandLine, "");
  EXPECT_FALSE(w.window.isInlineTextEditActive());
  ASSERT_EQ(w.journal().entries().size(), entries + 1);
  EXPECT_EQ(w.journal().entries().back().label, "TEXT inline edit");
}

TEST(InlineTextEditKeys, AnUnchangedCommitStillJournalsAndReportsTheUpdate) {
  CreatedWindow w;
  startEditing(w, "Same");
  ASSERT_TRUE(w.window.isInlineTextEditActive());
  const std::size_t entries = w.journal().entries().size();
  w.window.submitCommandLine();  // a submission commits instead of running a command
  EXPECT_EQ(w.window.statusText, "Text updated");
  EXPECT_EQ(w.journal().entries().size(), entries + 1);
  // The line held "Same" when it was submitted. An empty name here shows that the text was not
  // taken for a command.
  EXPECT_EQ(w.window.runtime.activeName, "");
}

TEST(InlineTextEditKeys, EnterOnAnMtextStartsAParagraphAndCtrlEnterCommits) {
  CreatedWindow w;
  const std::uint64_t id = startEditing(w, "One", true);
  ASSERT_TRUE(w.window.isInlineTextEditActive());
  EXPECT_EQ(w.window.statusText, kMTextStatus);
  w.press(msg::kVkReturn, '\r');
  EXPECT_TRUE(w.window.isInlineTextEditActive());
  // Enter adds the two characters \P, MTEXT's paragraph code, and not a line break, so the command
  // line stays a single line.
  EXPECT_EQ(w.host.commandLine, "One\\P");
  w.type("Two");
  // With Ctrl held, Enter delivers a line feed instead of a carriage return.
  w.press(msg::kVkReturn, '\n', msg::kModifierControl);
  EXPECT_EQ(w.window.document.store.textRecord(id)->text, "One\\PTwo");
  EXPECT_EQ(w.window.statusText, "Text updated");
}

TEST(InlineTextEditKeys, EscCancelsAndLeavesTheEntityAsItWas) {
  CreatedWindow w;
  const std::uint64_t id = startEditing(w, "Keep");
  ASSERT_TRUE(w.window.isInlineTextEditActive());
  const std::size_t entries = w.journal().entries().size();
  // The letters go to the command line only. The stored text is untouched until a commit, so Esc
  // has nothing to put back in the drawing.
  w.type("xyz");
  w.press(msg::kVkEscape);
  EXPECT_EQ(w.window.statusText, "Text edit cancelled");
  EXPECT_EQ(w.window.document.store.textRecord(id)->text, "Keep");
  EXPECT_EQ(w.host.commandLine, "");
  EXPECT_FALSE(w.window.isInlineTextEditActive());
  EXPECT_EQ(w.journal().entries().size(), entries);
}

TEST(InlineTextEditKeys, SelectModeEndsTheEdit) {
  CreatedWindow w;
  const std::uint64_t id = startEditing(w, "Keep");
  ASSERT_TRUE(w.window.isInlineTextEditActive());
  w.type("x");
  // Ends the edit as Esc does, dropping the typed "x", but also clears the selection and leaves
  // its own status text.
  w.window.cancelToSelectMode();
  EXPECT_FALSE(w.window.isInlineTextEditActive());
  EXPECT_EQ(w.window.document.store.textRecord(id)->text, "Keep");
  EXPECT_TRUE(w.window.document.selectedEntities.empty());
  EXPECT_EQ(w.window.statusText, "Select mode");
}

TEST(InlineTextEditCommit, ATargetUndoneMeanwhileIsReportedAndNothingIsJournaled) {
  CreatedWindow w;
  w.submit("TEXT");
  // The text is made by the command rather than by addText, so that a single undo can take it away
  // again.
  for (const char* answer : {"0,0", "100", "0", "Gone"})
    w.submit(answer);
  const std::vector<std::uint64_t> texts = w.window.document.store.entityIdsOfKind(8);
  ASSERT_EQ(texts.size(), 1u) << w.window.statusText;
  ASSERT_TRUE(doubleClick(w.window, insideBox(w.window, texts[0])));
  // Undone while the edit is open: the command line still holds the string, but the entity it
  // belongs to is gone.
  w.window.undo();
  ASSERT_EQ(w.window.document.store.entityIdsOfKind(8).size(), 0u);
  const std::size_t entries = w.journal().entries().size();
  w.press(msg::kVkReturn, '\r');
  EXPECT_EQ(w.window.statusText, "Text edit target is no longer available");
  EXPECT_EQ(w.journal().entries().size(), entries);
}

TEST(InlineTextEditCommit, UnfinishedInputKeepsTheEditOpen) {
  CreatedWindow w;
  startEditing(w, "Keep");
  ASSERT_TRUE(w.window.isInlineTextEditActive());
  // Stands for an input method in the middle of a character. A commit now would store a partial
  // text, so it is refused and both the edit and its string stay.
  w.window.commandLineState.composing = true;
  w.window.commitInlineTextEdit();
  EXPECT_EQ(w.window.statusText, "Text edit: incomplete Unicode input; finish IME composition");
  EXPECT_TRUE(w.window.isInlineTextEditActive());
  EXPECT_EQ(w.host.commandLine, "Keep");
}

TEST(InlineTextEditCaret, BlinksWhileATextIsEditedAndCloseCommitsIt) {
  CreatedWindow w;
  const std::uint64_t id = startEditing(w, "Keep");
  ASSERT_TRUE(w.window.isInlineTextEditActive());
  // The caret is visible when the edit opens, and each tick of this timer flips it: hidden after
  // the first, visible again after the second.
  w.send(msg::kWmTimer, kTimerCaretBlink);
  EXPECT_FALSE(w.window.commandLineState.caretVisible);
  w.send(msg::kWmTimer, kTimerCaretBlink);
  EXPECT_TRUE(w.window.commandLineState.caretVisible);

  w.type("!");
  // Closing the window commits the open edit instead of dropping it, so the typed "!" reaches the
  // entity.
  w.send(msg::kWmClose);
  EXPECT_EQ(w.window.document.store.textRecord(id)->text, "Keep!");
}

TEST(InlineTextEditImported, AnImportedTextIsMadeNativeFirstAndAFailureIsReported) {
  DwgStagingDocument staging = test::stagingDocument();
  // The line lies 2000 units above the text, far enough for the two double-clicks not to meet each
  // other's target.
  staging.entities = {test::stagedText("Imported", {0.0, 0.0}, 100.0),
                      test::stagedLine({0.0, 2000.0}, {1000.0, 2000.0})};
  CreatedWindow w;
  w.window.document = test::lazyDocument(std::move(staging));
  // The window's document object keeps its address, but its content has just been replaced, so the
  // drafting aids are bound again.
  w.window.draftingAids.bindDocument(&w.window.document);

  const DipPoint onLine = w.window.worldToScreen({500.0, 2000.0});
  // The double-click counts as taken although no edit opens, because the failure has been reported
  // in the status line. Only the start of that message is compared.
  EXPECT_TRUE(doubleClick(w.window, onLine));
  EXPECT_TRUE(w.window.statusText.starts_with("Imported text: ")) << w.window.statusText;
  EXPECT_FALSE(w.window.isInlineTextEditActive());

  const DipPoint onText = w.window.worldToScreen({10.0, 10.0});
  ASSERT_TRUE(doubleClick(w.window, onText)) << w.window.statusText;
  EXPECT_EQ(w.window.statusText, kTextStatus);
  EXPECT_EQ(w.host.commandLine, "Imported");
  // The imported text now exists as one native entity; the failed attempt on the line added no
  // text.
  EXPECT_EQ(w.window.document.store.entityIdsOfKind(8).size(), 1u);
}

}  // namespace
}  // namespace kv::ui
