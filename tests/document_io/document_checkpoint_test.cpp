// Checkpoints: the native fingerprint and image, reuse of an unchanged image, restores that
// leave the target untouched on failure, and the revision fingerprint.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document_io/revision/document_checkpoint.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/document_io/kvbin_fixture.h"
#include "tests/document_io/line_drawings.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "xref/legacy_link_registry.h"
#include "xref/reference_paths.h"

namespace kv::test {
namespace {

// Builds drawings in memory, captures them into checkpoints and restores those into other
// documents, comparing what comes back. A checkpoint here carries a native image with its
// fingerprint plus a separate revision state, and the tests change one side at a time to see which
// part follows. Capture takes an optional earlier checkpoint whose image can be reused, so the
// reuse test hands each result on to the next call. Failure cases start from a good checkpoint or
// a bad document and check that the destination keeps its old values. The capture helpers report a
// failure without stopping the test, so later checks still run on whatever was returned.
DocumentCheckpoint capture(const Document& document, const DocumentCheckpoint* previous = nullptr) {
  DocumentCheckpoint checkpoint;
  checkpoint.label = "Before test";
  checkpoint.revisionId = 4;
  std::string error;
  EXPECT_TRUE(document.captureCheckpoint(checkpoint, &error, previous)) << error;
  return checkpoint;
}

std::vector<std::uint8_t> fingerprint(const Document& document) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(document.captureNativeFingerprint(bytes));
  return bytes;
}

TEST(NativeFingerprint, FollowsEveryNativeChange) {
  Document document = documentFrom(makeRichParts());
  // The repeated capture matters: if the fingerprint varied from call to call, every inequality in
  // the loop below would pass without proving anything.
  const auto before = fingerprint(document);
  EXPECT_EQ(fingerprint(document), before);
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; an edit that needs
    // outside values would not convert to it.
    void (*edit)(Document&);
  };
  const Case cases[] = {
      {"line added", [](Document& d) { addLine(d, 9); }},
      {"layer renamed",
       [](Document& d) { d.layers.renameLayer(d.layers.records().back().id, "X"); }},
      {"LTSCALE", [](Document& d) { d.ltScale = d.ltScale + 0.25; }},
      {"CELTSCALE", [](Document& d) { d.celtScale = d.celtScale + 0.25; }},
      {"solar height", [](Document& d) { d.solarHeights[1] = 3.0; }},
      {"block solar height", [](Document& d) { d.blockSolarHeights[1] = 3.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each edit goes to a new copy, so a differing fingerprint is due to that one edit and not to
    // those of earlier cases.
    Document changed = document;
    c.edit(changed);
    EXPECT_NE(fingerprint(changed), before);
  }
}

TEST(DocumentCheckpoint, UnchangedDrawingsReuseTheImageAndSettingsChangeOnlyTheState) {
  Document document = documentFrom(makeRichParts());
  const DocumentCheckpoint first = capture(document);
  EXPECT_FALSE(first.reusedImage);
  EXPECT_EQ(first.label, "Before test");
  EXPECT_EQ(first.revisionId, 4u);
  std::vector<std::uint8_t> image;
  ASSERT_TRUE(document.captureNativeImage(image));
  EXPECT_EQ(first.nativeImage, image);

  // Nothing was edited between the two captures, so the image is taken over and the revision state
  // must match as well.
  const DocumentCheckpoint second = capture(document, &first);
  EXPECT_TRUE(second.reusedImage);
  EXPECT_EQ(second.nativeImage, first.nativeImage);
  EXPECT_EQ(second.revisionState, first.revisionState);

  // The ortho setting is part of the revision state but not of the native image. The fingerprint
  // therefore stays equal, which permits the reuse, while the state has to differ.
  document.drafting.ortho = 1;
  const DocumentCheckpoint third = capture(document, &second);
  EXPECT_TRUE(third.reusedImage);
  EXPECT_EQ(third.nativeFingerprint, first.nativeFingerprint);
  EXPECT_NE(third.revisionState, first.revisionState);

  addLine(document, 12);
  // The previous checkpoint itself holds a reused image. The added line still has to be noticed
  // through it, so a chain of reuse must not hide a real change.
  const DocumentCheckpoint fourth = capture(document, &third);
  EXPECT_FALSE(fourth.reusedImage);
  EXPECT_NE(fourth.nativeImage, first.nativeImage);
}

TEST(DocumentCheckpoint, RestoreBringsTheDrawingBackAndClearsInteraction) {
  KvbinParts parts = makeRichParts();
  Document document = documentFrom(parts);
  document.textHeight = 12.0;
  document.semanticStore = test::emptySemanticStore();
  document.xrefOwnerKey = 0x1234;
  const DocumentCheckpoint checkpoint = capture(document);

  Document target;
  // The target starts with a line, a selection and a block edit stack of its own. Without them the
  // emptiness checks after the restore would pass on a default document.
  const std::uint64_t line = addLine(target, 3);
  target.selectedEntities = {line};
  target.selectedEntitySet = {line};
  target.blockEditStack = {5, 6};
  std::string error;
  ASSERT_TRUE(checkpoint.restoreInto(target, &error)) << error;
  EXPECT_TRUE(target.selectedEntities.empty());
  EXPECT_TRUE(target.selectedEntitySet.empty());
  EXPECT_TRUE(target.blockEditStack.empty());
  EXPECT_EQ(target.textHeight, 12.0);
  EXPECT_EQ(target.semanticStore, document.semanticStore);
  EXPECT_EQ(target.xrefOwnerKey, 0x1234u);
  // Comparing against the original parts, rather than against the document, covers the whole way
  // from building through capture and restore.
  KvbinContent content = contentOf(target);
  expectSameContent(parts, content);
  // The same checkpoint restores again.
  Document again;
  ASSERT_TRUE(checkpoint.restoreInto(again, &error)) << error;
  EXPECT_EQ(again.textHeight, 12.0);
}

TEST(DocumentCheckpoint, FailedRestoresLeaveTheTargetUntouched) {
  const DocumentCheckpoint good = capture(documentFrom(makeRichParts()));
  // Each damaged checkpoint is a copy of the good one with a single defect, so the expected
  // message can be tied to that defect.
  DocumentCheckpoint shortImage = good;
  shortImage.nativeImage.resize(7);
  DocumentCheckpoint cutState = good;
  // The image stays whole here and only the state is short. A restore that replaced the drawing
  // before it had read the state would lose the target's line.
  cutState.revisionState.pop_back();
  DocumentCheckpoint flippedImage = good;
  // The exclusive or toggles one bit, so the byte differs whatever its value was and the length is
  // unchanged. Only a check of the content can catch it.
  flippedImage.nativeImage[56] ^= 0x20;  // the payload CRC
  struct Case {
    const char* name;
    const DocumentCheckpoint* checkpoint;
    const char* message;
  };
  const Case cases[] = {
      {"7-byte image", &shortImage, "revision bytecode is too small"},
      {"state cut by one byte", &cutState, "binary record exceeds declared payload"},
      {"flipped image byte", &flippedImage, "KVBIN06 CRC/payload mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new target for each case holds a line, a text height and a selection, one witness for each
    // kind of data that a half-finished restore could disturb.
    Document target;
    const std::uint64_t line = addLine(target, 3);
    target.textHeight = 8.0;
    target.selectedEntities = {line};
    std::string error;
    EXPECT_FALSE(c.checkpoint->restoreInto(target, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(target.store.containsEntity(line));
    EXPECT_EQ(target.textHeight, 8.0);
    EXPECT_EQ(target.selectedEntities, std::vector<std::uint64_t>{line});
  }
  Document target;
  std::string error;
  // Reading the image directly must give the same message as the full restore did for this
  // checkpoint.
  EXPECT_FALSE(readRevisionImage(target, shortImage, &error));
  EXPECT_EQ(error, "revision bytecode is too small");
}

TEST(DocumentCheckpoint, FailedCaptureLeavesTheCheckpointUnchanged) {
  Document document;
  LayoutViewport broken;
  // The default viewport has no valid paper window, which is what makes the capture fail. The
  // label set beforehand shows whether the checkpoint was written to on the way.
  document.layoutViewports = {broken};
  DocumentCheckpoint checkpoint;
  checkpoint.label = "kept";
  std::string error;
  EXPECT_FALSE(document.captureCheckpoint(checkpoint, &error));
  EXPECT_EQ(error, "invalid layout viewport: layout viewport has invalid paper window");
  EXPECT_EQ(checkpoint.label, "kept");
  EXPECT_TRUE(checkpoint.nativeImage.empty());
}

TEST(DocumentCheckpoint, RestoreRelinksLegacyProjectionsByPath) {
  Document document;
  LegacyLinkedProjection linked;
  linked.id = 1;
  linked.sourcePath = "/work/site/plan.dwg";
  LegacyLinkedProjection unlinked;
  unlinked.id = 2;
  unlinked.sourcePath = "/work/site/other.dwg";
  ASSERT_TRUE(document.legacyProjections.restore({linked, unlinked}));
  auto registry = std::make_shared<LegacyLinkRegistry>();
  // The projections above set only an id and a path, so the 42 and 9 found after the restore can
  // come from this entry alone. The second projection has no entry and keeps source id 0.
  registry->entries.push_back(
      {42, "/work/site/plan.dwg", canonicalPathKey("/work/site/plan.dwg"), nullptr, 9});
  document.legacyLinks = registry;
  const DocumentCheckpoint checkpoint = capture(document);
  Document target;
  ASSERT_TRUE(checkpoint.restoreInto(target));
  ASSERT_EQ(target.legacyProjections.records.size(), 2u);
  EXPECT_EQ(target.legacyProjections.records[0].sourceId, 42u);
  EXPECT_EQ(target.legacyProjections.records[0].sourceRevision, 9u);
  EXPECT_EQ(target.legacyProjections.records[1].sourceId, 0u);
  EXPECT_EQ(target.legacyLinks, registry);
  // The decode restored the table (one revision step) and the relink moved it once more.
  Document decodedOnly;
  ASSERT_TRUE(decodedOnly.legacyProjections.restore({linked}));
  // With a starting revision of n, one restore gives n+1 and the target must stand at n+2. The
  // reference document restores one record instead of two, which is fine because the revision
  // counts changes to the table, not records.
  EXPECT_EQ(target.legacyProjections.revision, decodedOnly.legacyProjections.revision + 1);
}

TEST(RevisionFingerprint, SameForAnUnchangedDocumentAndFollowsSharedStores) {
  Document document = documentFrom(makeRichParts());
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
  ASSERT_TRUE(document.captureRevision(first));
  ASSERT_TRUE(document.captureRevision(second));
  EXPECT_EQ(first, second);
  document.semanticStore = test::emptySemanticStore();
  std::vector<std::uint8_t> withStore;
  ASSERT_TRUE(document.captureRevision(withStore));
  EXPECT_NE(withStore, first);
  document.semanticStore = test::emptySemanticStore();
  std::vector<std::uint8_t> otherStore;
  ASSERT_TRUE(document.captureRevision(otherStore));
  // Both stores come from the same helper, yet the fingerprint must tell them apart. The equal
  // size shows that it differs in value and not in layout.
  EXPECT_NE(otherStore, withStore);
  EXPECT_EQ(otherStore.size(), withStore.size());
}

}  // namespace
}  // namespace kv::test
