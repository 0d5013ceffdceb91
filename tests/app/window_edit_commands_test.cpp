// DELETE, COPY, PASTE and Select All of the window: what each counts and journals, locked
// layers, the block edited in place, the clipboard's tab, a paste cut short by the store, and the
// last AREA pasted as a text label.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/canvas_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Drives the window's edit commands, by key press or direct call, and checks each through four
// results: the status text, the entity store, the selection and the journal. A test builds
// entities, selects them, then copies, pastes or deletes; paste works from what the copy before it
// left on the clipboard, so that order matters. Journal checks compare against a count taken just
// before the command, because building the scene may add entries of its own. The struct adds a
// line on a locked layer and short access to the journal.
struct EditWindow : CanvasWindow {
  // A line on a new locked layer.
  std::uint64_t lockedLine(Vec2 a, Vec2 b) {
    Document& drawing = window.document;
    const std::uint32_t layer = *drawing.layers.ensureLayer("LOCKED");
    // The lock is a flag on the layer's record, not on the entity, so the record has to be found
    // by id and changed in place.
    for (LayerRecord& record : drawing.layers.mutableRecords())
      if (record.id == layer) record.isLocked = true;
    // Starts from the document's default style so that the line differs from an ordinary one in
    // its layer alone.
    EntityStyle style = drawing.defaultEntityStyle();
    style.layerId = layer;
    return drawing.store.addLine(a, b, style);
  }
  std::size_t entries() { return journal().entries().size(); }
  // Needs at least one journal entry, since back() on an empty container is undefined.
  std::string lastEntry() { return journal().entries().back().label; }
};

TEST(WindowEditCommands, DeleteLeavesLockedObjectsAndJournalsOnlyWhatItRemoved) {
  EditWindow w;
  const std::uint64_t a = w.line({0, 0}, {10, 0});
  const std::uint64_t b = w.line({0, 5}, {10, 5});
  const std::uint64_t locked = w.lockedLine({0, 9}, {10, 9});
  Document& drawing = w.window.document;
  drawing.setEntitySelection({a, b, locked});
  const std::size_t before = w.entries();
  // The qualified call picks the press of CreatedWindow, whatever overloads the derived windows
  // declare under that name.
  w.CreatedWindow::press(msg::kVkDelete);
  // Three objects are selected and one is locked, so the count is 3 - 1 = 2: it tells what was
  // removed, not what was selected.
  EXPECT_EQ(w.window.statusText, "Deleted 2 logical object(s)");
  EXPECT_FALSE(drawing.store.containsEntity(a));
  EXPECT_FALSE(drawing.store.containsEntity(b));
  EXPECT_TRUE(drawing.store.containsEntity(locked));
  // The selection is emptied completely, so even the surviving locked line is no longer selected.
  EXPECT_TRUE(drawing.selectedEntities.empty());
  // Two lines went but the journal grew by one: the whole command is a single entry. The assertion
  // also guards the read of the last entry.
  ASSERT_EQ(w.entries(), before + 1);
  EXPECT_EQ(w.lastEntry(), "DELETE selection");

  // With nothing but a locked line selected the command removes nothing and journals nothing, yet
  // still reports a count and clears the selection.
  drawing.setEntitySelection({locked});
  w.window.deleteSelection();
  EXPECT_EQ(w.window.statusText, "Deleted 0 logical object(s)");
  EXPECT_EQ(w.entries(), before + 1);
  EXPECT_TRUE(drawing.selectedEntities.empty());
}

TEST(WindowEditCommands, SelectAllAndDeleteInABlockEditedInPlace) {
  EditWindow w;
  Document& drawing = w.window.document;
  const std::uint64_t outside = w.line({500, 500}, {510, 500});
  const std::uint64_t own = w.line({0, 0}, {10, 0});
  const std::uint64_t shared = w.line({0, 5}, {10, 5});
  // The line `shared` is listed by two definitions, which lets the deletion below tell removing a
  // component from erasing its entity.
  const std::uint32_t edited = drawing.blocks.createDefinitionWithMembers("E", {own, shared});
  const std::uint32_t other = drawing.blocks.createDefinitionWithMembers("OTHER", {shared});
  const std::uint32_t child = drawing.blocks.createDefinitionWithMembers("CHILD", {});
  const std::uint64_t slotA = drawing.blocks.addNestedInsert(edited, child, {}, "A");
  const std::uint64_t slotB = drawing.blocks.addNestedInsert(edited, child, {}, "B");
  const std::uint64_t instance = drawing.blocks.addInstance(edited, {}, 0, 0, "");
  drawing.blocks.addInstance(other, AffineFunction2D::translation({0, 50}), 0, 0, "");
  // Both child instances hang under the edited instance, each bound to its own nested insert; they
  // differ in that the second is locked.
  const std::uint64_t free = drawing.blocks.addInstance(child, {}, instance, slotA, "");
  const std::uint64_t locked = drawing.blocks.addInstance(child, {}, instance, slotB, "");
  drawing.blocks.findInstance(locked)->locked = 1;
  // Pushing the instance makes it the block edited in place, which narrows Select All to that
  // block's contents.
  drawing.blockEditStack.push_back(instance);

  w.CreatedWindow::press('A', 'a', msg::kModifierControl);
  // Three are own, shared and the free child. The line outside the block and the locked child
  // instance are left out.
  EXPECT_EQ(w.window.statusText, "Selected 3 logical object(s)");
  EXPECT_EQ(drawing.selectedEntities, (std::vector<std::uint64_t>{own, shared}));
  EXPECT_EQ(drawing.selectedInstances, (std::vector<std::uint64_t>{free}));

  w.window.deleteSelection();
  EXPECT_EQ(w.window.statusText, "Deleted 3 logical object(s)");
  // No other definition lists this line, so it leaves the store along with its component.
  EXPECT_FALSE(drawing.store.containsEntity(own));
  // The other definition still shows it.
  EXPECT_TRUE(drawing.store.containsEntity(shared));
  EXPECT_TRUE(drawing.store.containsEntity(outside));
  // Both entity components must be gone from the edited definition, including the one for
  // `shared`, whose entity lives on. A component left behind would name an entity the block no
  // longer shows.
  for (const BlockComponent& component : drawing.blocks.findDefinition(edited)->components)
    EXPECT_NE(component.kind, kBlockComponentEntity) << "dangling component " << component.entityId;
  EXPECT_EQ(drawing.blocks.findDefinition(other)->components.size(), 1u);
  EXPECT_FALSE(drawing.blocks.findInstance(free));
  EXPECT_TRUE(drawing.blocks.findInstance(locked));
}

TEST(WindowEditCommands, APastedComponentJoinsTheBlockEditedInPlace) {
  EditWindow w;
  Document& drawing = w.window.document;
  const std::uint64_t member = w.line({0, 0}, {10, 0});
  const std::uint32_t definition = drawing.blocks.createDefinitionWithMembers("D", {member});
  // The transform is deliberately not the identity: a copy wrongly put through it would miss the
  // coordinates checked at the end.
  const std::uint64_t instance = drawing.blocks.addInstance(
      definition, AffineFunction2D{100.0, 0.0, 0.0, 1.0, -1.0, 0.0}, 0, 0, "");
  drawing.blockEditStack.push_back(instance);
  drawing.setEntitySelection({member});
  w.window.copySelection();
  w.window.pasteClipboard();
  EXPECT_EQ(w.window.statusText, "Pasted 1 logical object(s)");
  // After a paste the selection holds the copies instead of the originals, which is how the tests
  // learn the new id.
  ASSERT_EQ(drawing.selectedEntities.size(), 1u);
  const std::uint64_t copy = drawing.selectedEntities[0];
  std::vector<std::uint64_t> shown;
  for (const BlockComponent& component : drawing.blocks.findDefinition(definition)->components)
    if (component.kind == kBlockComponentEntity) shown.push_back(component.entityId);
  // The copy is appended after the original in the component list, so it belongs to the definition
  // and not to the drawing around it.
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{member, copy}));
  // On its original, in the definition's own coordinates.
  EXPECT_EQ(drawing.store.findLine(copy)->a, (Vec2{0, 0}));
  EXPECT_EQ(drawing.store.findLine(copy)->b, (Vec2{10, 0}));
}

TEST(WindowEditCommands, SelectAllTakesLockedLayersButNotHiddenOnes) {
  EditWindow w;
  Document& drawing = w.window.document;
  w.line({0, 0}, {10, 0});
  w.line({0, 5}, {10, 5});
  w.lockedLine({0, 9}, {10, 9});
  const std::uint32_t off = *drawing.layers.ensureLayer("OFF");
  // Visibility, like the lock, is kept on the layer's record; the line added below is hidden
  // through its layer id alone.
  for (LayerRecord& record : drawing.layers.mutableRecords())
    if (record.id == off) record.isOn = false;
  EntityStyle hidden = drawing.defaultEntityStyle();
  hidden.layerId = off;
  Vec2 a{0, 20};
  Vec2 b{5, 20};
  drawing.store.addLine(a, b, hidden);
  const std::uint64_t instance = addBlockInstance(drawing);
  const std::size_t before = w.entries();
  w.window.selectAll();
  EXPECT_EQ(w.window.statusText, "Selected 5 logical object(s)");  // three lines, member, insert
  EXPECT_EQ(drawing.selectedInstances, (std::vector<std::uint64_t>{instance}));
  // Selecting changes no drawing data, so it adds no journal entry.
  EXPECT_EQ(w.entries(), before);
}

TEST(WindowEditCommands, PasteDuplicatesWhatIsLeftOfTheClipboardInItsOwnTab) {
  EditWindow w;
  Document& drawing = w.window.document;
  w.window.pasteClipboard();
  EXPECT_EQ(w.window.statusText, "Clipboard is empty");

  const std::uint64_t kept = w.line({0, 0}, {10, 0});
  const std::uint64_t gone = w.line({0, 5}, {10, 5});
  drawing.setEntitySelection({kept, gone});
  w.CreatedWindow::press('C', 'c', msg::kModifierControl);
  EXPECT_EQ(w.window.statusText, "Copied 2 logical object(s)");
  // Erasing an original straight from the store leaves the clipboard naming an entity that no
  // longer exists. The paste skips it and counts 1 of the 2 copied.
  drawing.store.eraseEntity(gone);
  const std::size_t before = w.entries();
  w.CreatedWindow::press('V', 'v', msg::kModifierControl);
  EXPECT_EQ(w.window.statusText, "Pasted 1 logical object(s)");
  ASSERT_EQ(drawing.selectedEntities.size(), 1u);
  const std::uint64_t copy = drawing.selectedEntities[0];
  EXPECT_NE(copy, kept);
  // The copy has a new id but the same end points: paste applies no offset.
  EXPECT_EQ(drawing.store.findLine(copy)->a, drawing.store.findLine(kept)->a);
  EXPECT_EQ(drawing.store.findLine(copy)->b, drawing.store.findLine(kept)->b);
  ASSERT_EQ(w.entries(), before + 1);
  EXPECT_EQ(w.lastEntry(), "PASTE");

  w.window.newDrawingTab();
  // The new tab's own entity count is the baseline, so the check holds whatever a fresh tab
  // contains.
  const std::size_t entities = w.window.document.store.entityIds().size();
  // The clipboard belongs to the tab it was copied in, so pasting elsewhere is refused with a
  // message and adds nothing.
  w.window.pasteClipboard();
  EXPECT_EQ(w.window.statusText, "Copied CAD objects belong to a different document tab");
  EXPECT_EQ(w.window.document.store.entityIds().size(), entities);
}

TEST(WindowEditCommands, APasteCutShortByTheStoreLeavesNothingBehind) {
  EditWindow w;
  Document& drawing = w.window.document;
  const std::uint64_t a = w.line({0, 0}, {10, 0});
  const std::uint64_t b = w.line({0, 5}, {10, 5});
  drawing.setEntitySelection({a, b});
  w.window.copySelection();
  // One id is left: the first copy takes it, the second finds none.
  drawing.store.nextEntityId = UINT64_MAX - 1;
  const std::size_t before = w.entries();
  w.window.pasteClipboard();
  EXPECT_EQ(w.window.statusText, "entity id space exhausted");
  // Only the two originals remain: the first copy, already added when the second failed, has been
  // taken out again.
  EXPECT_EQ(drawing.store.entityIds().size(), 2u);
  // The selection still names the originals, so a failed paste does not move it to copies that are
  // gone.
  EXPECT_EQ(drawing.selectedEntities, (std::vector<std::uint64_t>{a, b}));
  EXPECT_EQ(w.entries(), before);
}

TEST(WindowEditCommands, TheLastAreaIsPastedOnceAsATextLabelAtTheCursor) {
  EditWindow w;
  Document& drawing = w.window.document;
  const std::uint64_t line = w.line({0, 0}, {10, 0});
  drawing.setEntitySelection({line});
  // Fills the clipboard first, to show that a pending area takes precedence over it and that the
  // copied line is still there afterwards.
  w.window.copySelection();
  // 2000 x 3000 is 6,000,000 square drawing units; the label divides by 1,000,000 and keeps three
  // decimals, giving 6.000.
  drawing.lastArea = 2000.0 * 3000.0;
  w.window.cursorDrawingPoint = {120.0, -40.0};
  w.window.pasteClipboard();
  EXPECT_EQ(w.window.statusText, "Area text placed: 6.000 m\u00B2");
  EXPECT_EQ(w.lastEntry(), "PASTE area text");
  ASSERT_EQ(drawing.selectedEntities.size(), 1u);
  const std::optional<TextRecord> text = drawing.store.findText(drawing.selectedEntities[0]);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "6.000 m\u00B2");
  EXPECT_EQ(text->position, (Vec2{120.0, -40.0}));
  EXPECT_EQ(text->height, drawing.textHeight);
  // Placing the label uses the area up, which is why the next paste falls back to the clipboard.
  EXPECT_FALSE(drawing.lastArea);

  w.window.pasteClipboard();
  EXPECT_EQ(w.window.statusText, "Pasted 1 logical object(s)");
  EXPECT_EQ(w.lastEntry(), "PASTE");
}

TEST(WindowEditCommands, AnAreaLabelBeyondItsBufferIsRefused) {
  EditWindow w;
  Document& drawing = w.window.document;
  // Scaled to square metres this is 1e294, which takes 295 digits before the decimal point, too
  // long for the label. The paste is refused before a text is stored or an entry journaled.
  drawing.lastArea = 1e300;
  const std::size_t before = w.entries();
  w.window.pasteClipboard();
  EXPECT_EQ(w.window.statusText, "Invalid area label text");
  EXPECT_TRUE(drawing.store.entityIds().empty());
  EXPECT_EQ(w.entries(), before);
}

}  // namespace
}  // namespace kv::ui
