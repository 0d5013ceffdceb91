// Deliveries: sealing, content-addressed ids, listing, loading back and exporting with
// snapshots, sheet list and README.
#include <gtest/gtest.h>

#include "core/hash/sha256.h"
#include "kalvgit/binder_draft.h"
#include "kalvgit/nonce.h"
#include "tests/kalvgit/binder_fixture.h"

namespace kv::drawing_binder {
namespace {

namespace fs = std::filesystem;
using kalvgit::test::countEntriesContaining;
using kalvgit::test::readFile;
using kalvgit::test::writeFile;
using test::BinderTest;

// Takes a draft with two pinned sheets through sealing, listing, loading back and export. A sealed
// delivery is a file named by its id, and the id is the SHA-256 of the record's own text, so a
// renamed or altered record no longer fits its name and is ignored. Most tests therefore seal
// first and then damage one thing: the record, its name or a stored drawing. Exports go to a
// second temporary folder because a destination inside the project is refused. The draft member is
// built before SetUp runs, and SetUp pins the sheets through it.
class DeliveryTest : public BinderTest {
 protected:
  void SetUp() override {
    // GoogleTest does not call the base version by itself, so the base fixture has to be prepared
    // here before its sheets are used.
    BinderTest::SetUp();
    Sheet a = sheet("A.dwg", "A-1");
    // Chosen for the CSV test: a leading minus, quotes and a CR LF each need treatment of their
    // own there.
    a.title = "-x \"quoted\"\r\nnext";
    a.layout = "Layout1";
    a.scale = "1:50";
    ASSERT_TRUE(draft_.pinBatch({a, sheet("plans/B.dxf", "B-1")}).ok);
  }
  fs::path deliveryFile(const std::string& id) const {
    return meta() / "deliveries" / (id + ".binder");
  }

  Draft draft_{root()};
  kv::test::TempDir outside_;
};

// Waits for the wall clock to reach the next millisecond, so two seals differ in time.
void nextMillisecond() {
  const std::int64_t start = kalvgit::currentTimeMillis();
  while (kalvgit::currentTimeMillis() == start) {
  }
}

TEST_F(DeliveryTest, SealWritesARecordNamedByItsOwnHash) {
  EXPECT_EQ(draft_.seal("", "R1", nullptr).message,
            "Title, revision and at least one pinned sheet required");
  Delivery sealed;
  const kalvgit::Status status = draft_.seal("Tender set", "R1", &sealed);
  ASSERT_TRUE(status.ok) << status.message;
  std::string text = readFile(deliveryFile(sealed.id));
  EXPECT_EQ(text, serializeDelivery(sealed));
  // A record cannot contain the hash of itself, so the hash is taken with 64 zeros in place of the
  // id. Putting the zeros back must give the same hash again.
  text.replace(text.find(sealed.id), 64, std::string(64, '0'));
  EXPECT_EQ(sha256Hex(text), sealed.id);
  EXPECT_EQ(sealed.sheets, draft_.sheets);
  ASSERT_TRUE(draft_.readDelivery(sealed.id));
  EXPECT_EQ(draft_.readDelivery(sealed.id)->title, "Tender set");
}

TEST_F(DeliveryTest, SealsInDifferentMillisecondsGetTwoIdsListedNewestFirst) {
  Delivery first, second;
  ASSERT_TRUE(draft_.seal("Set", "R1", &first).ok);
  // Title, revision and sheets are the same in both seals. The later time is what gives the second
  // its own id and makes newest first a definite order.
  nextMillisecond();
  ASSERT_TRUE(draft_.seal("Set", "R1", &second).ok);
  EXPECT_NE(first.id, second.id);
  const std::vector<Delivery> listed = draft_.listDeliveries();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, second.id);
  EXPECT_EQ(listed[1].id, first.id);
}

TEST_F(DeliveryTest, ARecordUnderAnotherIdIsNeitherListedNorLoaded) {
  Delivery sealed;
  ASSERT_TRUE(draft_.seal("Set", "R1", &sealed).ok);
  const std::string otherId = sha256Hex(std::string_view("other"));
  // The new name has the right form and the content is untouched, so only the comparison of name
  // and hash can reject it.
  fs::rename(deliveryFile(sealed.id), deliveryFile(otherId));
  EXPECT_TRUE(draft_.listDeliveries().empty());
  EXPECT_FALSE(draft_.readDelivery(otherId));
  Draft empty = Draft::open(root());
  // Loading refuses a draft that still has sheets, and that message would hide the one tested
  // here, so the draft is cleared first.
  ASSERT_TRUE(empty.replaceSheets({}, true).ok);
  EXPECT_EQ(empty.loadDelivery(otherId).message, "Invalid or corrupted Binder delivery");
  EXPECT_EQ(empty.exportDelivery(otherId, outside_ / "out").message,
            "Binder delivery is missing or failed integrity checks");
}

TEST_F(DeliveryTest, LoadsADeliveryOnlyIntoAnEmptyDraft) {
  Delivery sealed;
  ASSERT_TRUE(draft_.seal("Set", "R1", &sealed).ok);
  EXPECT_EQ(draft_.loadDelivery(sealed.id).message,
            "Binder draft is not empty; seal or explicitly CLEAR it before LOAD");
  ASSERT_TRUE(draft_.replaceSheets({}, true).ok);
  ASSERT_TRUE(draft_.loadDelivery(sealed.id).ok);
  EXPECT_EQ(draft_.sheets, sealed.sheets);
  // Opening the draft afresh shows that the load was written to disk and not just to the object.
  EXPECT_EQ(Draft::open(root()).sheets, sealed.sheets);
}

TEST_F(DeliveryTest, ExportHoldsOneSnapshotPerCommitTheSheetListAndTheReadme) {
  Delivery sealed;
  ASSERT_TRUE(draft_.seal("Set", "R1", &sealed).ok);
  const fs::path target = outside_ / "delivery";
  const kalvgit::Status status = draft_.exportDelivery(sealed.id, target);
  ASSERT_TRUE(status.ok) << status.message;

  const std::string& commit = commit_.id;
  EXPECT_EQ(readFile(target / "snapshots" / commit / "A.dwg"), "drawing a");
  // This drawing is not pinned. It is there because the export copies the whole commit and not
  // just the drawings on the sheet list.
  EXPECT_EQ(readFile(target / "snapshots" / commit / "C.kvbin"), "drawing c");
  int snapshotFolders = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(target / "snapshots"))
    ++snapshotFolders;
  // Both sheets are pinned to the same commit, so they share one snapshot folder.
  EXPECT_EQ(snapshotFolders, 1);

  const std::string csv = readFile(target / "BINDER_SHEETS.csv");
  // In the first title an apostrophe goes before the leading minus, which keeps a spreadsheet from
  // reading it as a formula. The quotes are doubled, and CR and LF each become a space, hence the
  // two spaces before next.
  const std::string expected =
      "Order,Sheet number,Title,Layout,Scale,Snapshot file,Commit ID,File SHA256\n"
      "1,\"A-1\",\"'-x \"\"quoted\"\"  next\",\"Layout1\",\"1:50\",\"snapshots/" +
      commit + "/A.dwg\",\"" + commit + "\",\"" + commit_.files[0].sha256 +
      "\"\n"
      "2,\"B-1\",\"Title B-1\",\"\",\"\",\"snapshots/" +
      commit + "/plans/B.dxf\",\"" + commit + "\",\"" + commit_.files[2].sha256 + "\"\n";
  EXPECT_EQ(csv, expected);
  const std::string readme = readFile(target / "README_BINDER.txt");
  // Only the part up to the first blank line is compared, so the text after it can change without
  // breaking this test.
  EXPECT_EQ(readme.substr(0, readme.find("\n\n")),
            "KalvGit Drawing Binder export\nDelivery ID: " + sealed.id +
                "\nRevision: R1\nTitle: Set\nSheets: 2");
  EXPECT_EQ(countEntriesContaining(outside_.path(), ".stage-"), 0);
}

TEST_F(DeliveryTest, ExportRefusesRelativeExistingAndOverlappingDestinations) {
  Delivery sealed;
  ASSERT_TRUE(draft_.seal("Set", "R1", &sealed).ok);
  fs::create_directory(outside_ / "taken");
  struct Case {
    fs::path destination;
    const char* failure;
  };
  // The root folder exists, yet it gets the message about the path's form, so form is checked
  // before existence. The folder inside the project has an existing parent and a free name, which
  // lets it get as far as the overlap check.
  const Case cases[] = {
      {"relative/out", "Export requires an absolute path to a NEW destination folder"},
      {"/", "Export requires an absolute path to a NEW destination folder"},
      {fs::path(outside_.path().native() + "/new/"),
       "Export requires an absolute path to a NEW destination folder"},
      {outside_ / "taken", "Export destination already exists or cannot be inspected"},
      {outside_ / "no" / "out", "Export parent folder is missing"},
      {root() / "inside", "Export must not overlap the live project"},
      {root() / "gone" / "..", "Export requires an absolute path to a NEW destination folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination.native());
    EXPECT_EQ(draft_.exportDelivery(sealed.id, c.destination).message, c.failure);
  }
  EXPECT_TRUE(fs::is_empty(outside_ / "taken"));
}

TEST_F(DeliveryTest, ASheetWhoseDrawingWasDamagedCannotBeSealed) {
  const kalvgit::CommitFile& b = commit_.files[2];
  // A drawing is stored under its hash, in a folder named by the first two digits. Overwriting it
  // leaves the name in place but the content no longer matches.
  writeFile(meta() / "objects" / b.sha256.substr(0, 2) / b.sha256, "damaged");
  EXPECT_EQ(draft_.seal("Set", "R1", nullptr).message, "Unverifiable sheet: B-1");
  EXPECT_TRUE(draft_.listDeliveries().empty());
}

TEST_F(DeliveryTest, ListingSkipsLinksForeignNamesAndBrokenRecords) {
  Delivery sealed;
  ASSERT_TRUE(draft_.seal("Set", "R1", &sealed).ok);
  const std::string text = readFile(deliveryFile(sealed.id));
  kv::test::TempDir elsewhere;
  writeFile(elsewhere / "record", text);
  // The link has a well-formed name and leads to a valid record. The other entries are a name that
  // is not an id, a wrong extension, and a proper name with nothing but the first line of a record
  // inside.
  fs::create_symlink(elsewhere / "record", deliveryFile(std::string(64, 'f')));
  writeFile(meta() / "deliveries" / "notes.binder", text);
  writeFile(meta() / "deliveries" / (sealed.id + ".txt"), text);
  writeFile(deliveryFile(std::string(64, '1')), "KGBINDER1\n");
  const std::vector<Delivery> listed = draft_.listDeliveries();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, sealed.id);
}

TEST_F(DeliveryTest, ExportOfADamagedSnapshotPublishesNothing) {
  Delivery sealed;
  ASSERT_TRUE(draft_.seal("Set", "R1", &sealed).ok);
  // The unpinned drawing's blob is part of the commit snapshot that the export copies.
  const kalvgit::CommitFile& c = commit_.files[1];
  // The new content is as long as the old, nine bytes, so comparing sizes would not notice it and
  // the hash has to.
  writeFile(meta() / "objects" / c.sha256.substr(0, 2) / c.sha256, "drawing x");
  EXPECT_EQ(draft_.exportDelivery(sealed.id, outside_ / "out").message,
            "Snapshot export failed: Corrupted snapshot blob: C.kvbin");
  // Neither the destination nor a staging folder may remain, so a failed export can be repeated to
  // the same place.
  EXPECT_FALSE(fs::exists(outside_ / "out"));
  EXPECT_EQ(countEntriesContaining(outside_.path(), ".stage-"), 0);
}

}  // namespace
}  // namespace kv::drawing_binder
