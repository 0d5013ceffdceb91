// The Prop tab: the SUCH matches, the object view with a dimension's style values, and the
// LISP library view with its rows, details and collision prompt.
#include <string>
#include <vector>

#include "tests/render/chrome/panels/side_panel_fixture.h"

namespace kv::ui::testing {
namespace {

// Checks the three views that share tab 0: search matches, the object view and the LISP library.
// Which one appears depends on state set before the paint: an active search result, the entity
// selection, or a library view pointer with its own flag. The helpers put entities into the
// document's store and return their ids, which the tests then select or list as matches. Results
// are read from the trace, by label for property rows and by height for boxes and buttons.
class PropTabTest : public SidePanelTest {
 protected:
  std::uint64_t addText(const std::string& text) {
    Vec2 at{0.0, 0.0};
    return document.store.addText(at, text, 1.0, 0.0, document.defaultEntityStyle(), "", 0, 0.0,
                                  1.2);
  }
  std::uint64_t addDimension(DimensionMetadata metadata) {
    Vec2 p1{0.0, 0.0};
    Vec2 p2{10.0, 0.0};
    Vec2 p3{5.0, 5.0};
    return document.store.addDimension(p1, p2, p3, document.defaultEntityStyle(), 0, 0.0, "ISO", "",
                                       metadata);
  }
  // Counts texts that begin with '#', as the matches listed by entity id do. This holds only while
  // nothing else in the view starts with that character.
  std::size_t suchRows() const {
    std::size_t rows = 0;
    for (const DrawRecord* text : trace.ofKind(DrawKind::Text))
      if (!text->text.empty() && text->text[0] == '#') ++rows;
    return rows;
  }
};

TEST_F(PropTabTest, SuchListsNineMatchesAndCountsTheRest) {
  document.suchResults.active = 1;
  document.suchResults.query = "DOOR";
  // Instances and entities are counted together: 1 + 9 gives the 10 shown under Matches.
  document.suchResults.instances = {7};
  for (std::uint64_t id = 1; id <= 9; ++id)
    document.suchResults.entities.push_back(id);
  paintPanel(0);
  EXPECT_EQ(suchRows(), 9u);
  EXPECT_EQ(valueOf("Matches"), "10");
  for (const DrawRecord* text : trace.ofKind(DrawKind::Text))
    EXPECT_EQ(text->text.find("more result(s)"), std::string::npos);

  document.suchResults.entities.push_back(10);
  paintPanel(0);
  EXPECT_EQ(suchRows(), 9u);
  const DrawRecord* more = trace.findText("+ 1 more result(s)");
  ASSERT_NE(more, nullptr);
  // The note takes the slot after the ninth row: 154 + 9 * 38 = 496.
  expectRect(more->rect, kL, kT + 496.0f, kR, kT + 524.0f);
  const DrawRecord* last = trace.findText("#9");
  ASSERT_NE(last, nullptr);
  // Rows are 38 apart and 34 high, so the ninth, at index 8, starts at 154 + 304 = 458.
  expectRect(last->rect, kL + 8.0f, kT + 154.0f + 8 * 38.0f, kR - 8.0f, kT + 188.0f + 8 * 38.0f);
}

TEST_F(PropTabTest, SuchRowsCutLongTextsAndMarkTheSelection) {
  // 24 units is the longest text shown whole. At 25 the text is cut to 23 and an ellipsis added,
  // which makes 24 again.
  const std::string whole(24, 'a');
  const std::uint64_t fits = addText(whole);
  const std::uint64_t cut = addText(std::string(25, 'b'));
  // "😀" takes two UTF-16 units: a cut at 23 units never splits it.
  const std::uint64_t wide = addText(std::string(22, 'c') + "\xF0\x9F\x98\x80" + "dd");
  document.suchResults.active = 1;
  // Matches are listed in this order, so the selected one, cut, is the second row, at 154 + 38 =
  // 192.
  document.suchResults.entities = {fits, cut, wide};
  document.setEntitySelection({cut});
  paintPanel(0);
  EXPECT_NE(trace.findText("#" + std::to_string(fits) + "   " + whole), nullptr);
  EXPECT_NE(trace.findText("#" + std::to_string(cut) + "   " + std::string(23, 'b') + "\u2026"),
            nullptr);
  // The emoji fills units 23 and 24, so a cut after 23 would fall inside it. The whole character
  // is dropped, leaving 22 letters and the ellipsis.
  EXPECT_NE(trace.findText("#" + std::to_string(wide) + "   " + std::string(22, 'c') + "\u2026"),
            nullptr);
  const auto outlines = atTop(DrawKind::StrokeRoundedRect, kT + 192.0f);
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_TRUE(sameColor(outlines[0]->color, accentColor()));
  EXPECT_FLOAT_EQ(outlines[0]->stroke, 1.35f);
  EXPECT_FLOAT_EQ(atTop(DrawKind::StrokeRoundedRect, kT + 154.0f)[0]->stroke, 0.8f);
}

TEST_F(PropTabTest, TwoSelectedDimensionsShowTheSnapRows) {
  // Style values describe a single dimension, so with two selected the type reads "None" and the
  // snap rows take the place of the style rows.
  document.setEntitySelection({addDimension({}), addDimension({})});
  paintPanel(0);
  EXPECT_EQ(valueOf("Selection"), "2 object(s)");
  EXPECT_EQ(valueOf("Type"), "None");
  EXPECT_EQ(valueOf("Snap"), "Master ON");
  EXPECT_EQ(valueOf("Plane"), "World / Working Plane");
  EXPECT_EQ(trace.findText("DIMENSION / STYLE"), nullptr);
  const DrawRecord* object = trace.findText("Object");
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(atTop(DrawKind::StrokeRoundedRect, kT + 52.0f).empty());  // "Object" is active
}

TEST_F(PropTabTest, OneDimensionShowsItsFourteenRows) {
  // A negative precision shows the default of 2, while 0 is a real setting and has to stay 0.
  const struct {
    std::int32_t precision;
    const char* shown;
  } cases[] = {{-1, "2"}, {0, "0"}, {5, "5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.precision);
    document = Document{};
    DimensionMetadata m;
    m.precision = c.precision;
    // A text height of 0 shows as 250.00, the default, and not as 0.00. The arrow size of 3.0 is
    // shown as it is.
    m.textHeight = 0.0;
    m.arrowSize = 3.0;
    // The scale is shown with four decimals, the sizes above with two.
    m.linearScale = 0.5;
    m.suppressFlags = 5;
    document.setEntitySelection({addDimension(m)});
    paintPanel(0);
    EXPECT_EQ(valueOf("Type"), "Dimension");
    EXPECT_EQ(valueOf("Precision"), c.shown);
    EXPECT_EQ(valueOf("Text height"), "250.00");
    EXPECT_EQ(valueOf("Arrow size"), "3.00");
    EXPECT_EQ(valueOf("Linear scale"), "0.5000");
    EXPECT_EQ(valueOf("Text override"), "Measured");
    EXPECT_EQ(valueOf("Style"), "ISO");
    const DrawRecord* first = trace.findText("Style");
    const DrawRecord* last = trace.findText("Suppress flags");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(first->rect.top, kT + 220.0f);
    // Fourteen rows at a pitch of 32 put the last, index 13, at 220 + 416 = 636.
    EXPECT_FLOAT_EQ(last->rect.top, kT + 220.0f + 13 * 32.0f);
    EXPECT_EQ(valueOf("Suppress flags"), "5");
    // The snap rows must be gone here, the reverse of the case with two dimensions.
    EXPECT_EQ(trace.findText("Snap"), nullptr);
  }
}

class LispViewTest : public PropTabTest {
 protected:
  LispLibraryEntry entry(std::uint64_t id, std::string name) {
    // Without further changes an entry counts as parsed, inactive and unprotected, so a test sets
    // only the fields it is about.
    LispLibraryEntry e;
    e.id = id;
    e.name = std::move(name);
    e.parsedOk = true;
    return e;
  }
  void show() {
    // The view points to the vector and the panel to the view. Both are fixture members and
    // outlive the paint, and edits made between two calls of show() appear in the next one.
    view.entries = &entries;
    view.lispViewActive = true;
    lispLibrary = &view;
    paintPanel(0);
  }
  std::vector<LispLibraryEntry> entries;
  LispLibraryView view;
};

TEST_F(LispViewTest, ANullLibraryShowsTheObjectView) {
  paintPanel(0);
  EXPECT_NE(trace.findText("Current"), nullptr);
  const DrawRecord* object = trace.findText("Object");
  ASSERT_NE(object, nullptr);
  const auto outlines = atTop(DrawKind::StrokeRoundedRect, kT + 52.0f);
  ASSERT_EQ(outlines.size(), 1u);
  // The single outlined button starts at L, which makes it the left one, "Object".
  EXPECT_FLOAT_EQ(outlines[0]->rect.left, kL);
}

TEST_F(LispViewTest, FirstRowPastTheEndListsNothing) {
  for (std::uint64_t id = 1; id <= 3; ++id)
    entries.push_back(entry(id, "s.lsp"));
  // 9 is beyond the 3 scripts. No row may be listed, but the count still covers the whole library.
  view.firstRow = 9;
  show();
  EXPECT_EQ(valueOf("Library"), "3 script(s)");
  EXPECT_EQ(trace.findText("\u25B8 \u25CB s.lsp"), nullptr);
  const DrawRecord* hint = trace.findText("Select a LISP to inspect / load");
  ASSERT_NE(hint, nullptr);
  EXPECT_FLOAT_EQ(hint->rect.top, kT + 250.0f);
  // valueOf returns whichever text comes next, so this checks that the button caption is drawn
  // right after the message.
  EXPECT_EQ(valueOf("LISP folder unavailable"), "Open Folder");
}

TEST_F(LispViewTest, ASelectionListsThreeRowsAndShowsItsDetailsEvenScrolledOut) {
  for (std::uint64_t id = 1; id <= 6; ++id)
    entries.push_back(entry(id, "s" + std::to_string(id)));
  // The fifth script is both loaded and selected, which is why its button reads "Unload" and its
  // row, once listed, has the filled circle.
  entries[4].active = true;
  entries[4].shortcut = "F5";
  entries[4].commands = {"ONE"};
  view.selectedId = 5;
  view.firstRow = 0;  // the selected script is below the three listed rows
  show();
  EXPECT_NE(trace.findText("\u25B8 \u25CB s1"), nullptr);
  EXPECT_NE(trace.findText("\u25B8 \u25CB s3"), nullptr);
  EXPECT_EQ(trace.findText("\u25B8 \u25CB s4"), nullptr);
  // With a selection the list shrinks to three rows from 246 at a pitch of 32, and the details
  // follow 4 below: 246 + 96 + 4 = 346.
  const float d = kT + 246.0f + 3 * 32.0f + 4.0f;
  const DrawRecord* status = trace.findText("Status");
  ASSERT_NE(status, nullptr);
  EXPECT_FLOAT_EQ(status->rect.top, d);
  EXPECT_EQ(valueOf("Status"), "Ready");
  EXPECT_EQ(valueOf("Key"), "F5");
  const DrawRecord* unload = trace.findText("Unload");
  ASSERT_NE(unload, nullptr);
  EXPECT_FLOAT_EQ(unload->rect.top, d + 104.0f);

  // The list now starts with s4 at 246, so s5 is at 278.
  view.firstRow = 3;  // now listed: its row, its details box, then s6
  view.keyCapture = true;
  show();
  const DrawRecord* selected = trace.findText("\u25BE \u25CF s5");
  ASSERT_NE(selected, nullptr);
  EXPECT_FLOAT_EQ(selected->rect.top, kT + 278.0f);
  // A script without header comments gets a fixed sentence, followed by its command names.
  EXPECT_EQ(valueOf("SOURCE COMMENTS"),
            "No descriptive header comments were found in this LISP source.\n\nCommands: ONE");
  const DrawRecord* next = trace.findText("\u25B8 \u25CB s6");
  ASSERT_NE(next, nullptr);
  // The selected row and its box take up 150 together instead of the usual 32, so s6 is pushed to
  // 428.
  EXPECT_FLOAT_EQ(next->rect.top, kT + 278.0f + 150.0f);
  // While a key is being captured, the prompt replaces the stored shortcut F5.
  EXPECT_EQ(valueOf("Key"), "Press shortcut...");
}

TEST_F(LispViewTest, CommentsListEightCommandNamesAndLabelsAreCut) {
  // Eight names are listed in full; a ninth is replaced by an ellipsis after C8.
  const struct {
    int names;
    const char* ending;
  } cases[] = {{8, "C8"}, {9, "C8 \u2026"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    entries = {entry(1, std::string(40, 'x'))};
    entries[0].protectedLisp = true;
    // Protected and unparsed at once: the status has to name the protection and not the failed
    // parse.
    entries[0].parsedOk = false;
    for (int i = 1; i <= c.names; ++i)
      entries[0].commands.push_back("C" + std::to_string(i));
    view.selectedId = 1;
    show();
    const std::string comments = valueOf("SOURCE COMMENTS");
    // rfind with position 0 tests only the start of the text, so this is a prefix check.
    EXPECT_EQ(comments.rfind("Protected AutoCAD LISP binary.", 0), 0u);
    const std::string ending = c.ending;
    // If the row were missing, valueOf would return its "<no row ...>" text, which is longer than
    // either ending, so substr stays in range and the test fails normally.
    EXPECT_EQ(comments.substr(comments.size() - ending.size()), ending);
    // "▾ P " and 28 of the name's 40 letters make 32 units, then "…".
    EXPECT_NE(trace.findText("\u25BE P " + std::string(28, 'x') + "\u2026"), nullptr);
    EXPECT_EQ(valueOf("Status"), "Protected");
  }
}

TEST_F(LispViewTest, TheCollisionPromptOffersOnlyWhatIsPossible) {
  view.collisionMessage = "Two scripts define ZAP.";
  show();
  EXPECT_EQ(valueOf("Command collision"), "Decision required");
  const DrawRecord* message = trace.findText("Two scripts define ZAP.");
  ASSERT_NE(message, nullptr);
  expectRect(message->rect, kL, kT + 122.0f, kR, kT + 136.0f);
  EXPECT_EQ(trace.findText("Keep CAD command"), nullptr);
  EXPECT_EQ(trace.findText("Next LISP candidate"), nullptr);
  // Buttons have fixed places: this one stays at 184 although the one above it, at 144, is not
  // offered.
  EXPECT_FLOAT_EQ(trace.findText("Use LISP command")->rect.top, kT + 184.0f);

  view.offerKeepCad = true;
  view.offerNextCandidate = true;
  show();
  ASSERT_NE(trace.findText("Keep CAD command"), nullptr);
  EXPECT_FLOAT_EQ(trace.findText("Keep CAD command")->rect.top, kT + 144.0f);
  ASSERT_NE(trace.findText("Next LISP candidate"), nullptr);
  // Offering the two optional buttons fills their own places at 144 and 264 without moving the
  // others.
  EXPECT_FLOAT_EQ(trace.findText("Next LISP candidate")->rect.top, kT + 264.0f);
}

}  // namespace
}  // namespace kv::ui::testing
