// The writer refuses, before writing a byte, every drawing the reader would refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/cad_source/cad_entity_source.h"
#include "document_io/kvbin/kvbin_file.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

// The payload is present but made with a size of only 4, so a source from here is refused for
// content that does not decode. The instance case below passes a bare source instead and is
// refused for having no payload.
std::shared_ptr<CadEntitySource> sourceOfKind(CadSourceKind kind) {
  auto source = makeCadEntitySource();
  source->kind = kind;
  source->payload = std::make_shared<CadPayload>(4);
  return source;
}

TEST(KvbinWriterLimits, RefusalsNameTheLimit) {
  struct Case {
    const char* name;
    void (*edit)(KvbinParts&);
    const char* message;
  };
  // An empty message stands for a drawing the writer accepts. Limits are probed just past their
  // edge, such as 1,000,001 title fields against 1,000,000.
  const Case cases[] = {
      {"empty layer table", [](KvbinParts& p) { p.layers.mutableRecords().clear(); },
       "document has no layer table"},
      {"layer record above 16 MiB",
       [](KvbinParts& p) {
         // 16 MiB is 16,777,216 bytes and the rest of this record takes 35, so 16,777,182
         // characters make 16,777,217, one byte too many. A fixture change to this layer's other
         // fields can shift the sum.
         p.layers.mutableRecords().front().linetype = std::string(16u * 1024 * 1024 - 34, 'x');
       },
       "KVBIN06 layer record exceeds 16 MiB"},
      {"layer record at 16 MiB",
       [](KvbinParts& p) {
         // One character fewer gives 16,777,181 + 35 = 16,777,216, exactly the limit, which still
         // passes.
         p.layers.mutableRecords().front().linetype = std::string(16u * 1024 * 1024 - 35, 'x');
       },
       ""},
      {"preview above 64 MiB",
       [](KvbinParts& p) {
         const std::uint64_t id = p.store.entityIdsOfKind(6).front();
         auto source = makeCadEntitySource();
         *source = *p.store.cadSource(id);
         auto preview = std::make_shared<CadRasterPreview>();
         // At four bytes a pixel, 4096 x 4096 is exactly 64 MiB, and the extra column adds 16,384
         // bytes. No pixels are filled in, so the dimensions alone must trigger the refusal.
         preview->width = 4097;
         preview->height = 4096;
         source->preview = preview;
         p.store.setCadSource(id, source);
       },
       "CAD source exceeds serialization bound"},
      {"preview with one side zero",
       [](KvbinParts& p) {
         const std::uint64_t id = p.store.entityIdsOfKind(6).front();
         auto source = makeCadEntitySource();
         *source = *p.store.cadSource(id);
         auto preview = std::make_shared<CadRasterPreview>();
         // The height keeps its default, which this case needs to be zero.
         preview->width = 3;
         source->preview = preview;
         p.store.setCadSource(id, source);
       },
       "CAD preview exceeds bound"},
      {"non-finite base height",
       [](KvbinParts& p) { p.blocks.findDefinition(1)->baseZ = std::nan(""); },
       "Invalid block base Z"},
      {"component 3D source that does not decode",
       [](KvbinParts& p) {
         p.blocks.findComponent(1)->textSource = sourceOfKind(CadSourceKind::kSpatialMetadata);
       },
       "unsupported spatial source version"},
      {"instance 3D source without payload",
       [](KvbinParts& p) { p.blocks.findInstance(1)->textSource = makeCadEntitySource(); },
       "Invalid placement 3D source"},
      {"title fields above 1,000,000",
       [](KvbinParts& p) { p.blocks.findInstance(1)->titleFields.resize(1000001); },
       "KVBIN06 title field safety limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Edits change the parts in place, so each case needs a fresh set.
    KvbinParts parts = makeRichParts();
    c.edit(parts);
    EXPECT_EQ(writeError(parts), c.message);
  }
}

}  // namespace
}  // namespace kv::test
