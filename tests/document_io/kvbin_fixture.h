// Document parts for the native file tests: a drawing with every record kind, and helpers to
// write, read and re-seal a byte image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "document_io/kvbin/kvbin_file.h"

namespace kv::test {

// What a file holds, with the writer's view of it.
struct KvbinParts : KvbinContent {
  KvbinSource source();
};

// Every entity kind, a layer besides "0", nested blocks with placement sources, base heights,
// source matrices, draw order and title fields, CAD sources with a preview, solar heights and
// linetype scales.
KvbinParts makeRichParts();

std::string writeImage(KvbinParts& parts);
// The image as the fixed-record layout (version 6) held the parts: the writer's image with the
// packed entity section replaced by fixed records.
std::string writeFixedLayoutImage(KvbinParts& parts);
// Fixed-layout entity records of the given ids, in that order.
std::string fixedEntityRecords(const GeometryStore& store, const std::vector<std::uint64_t>& ids);
KvbinContent readImage(const std::string& image);
// The message of the error that reading the image throws; empty when it reads.
std::string readError(const std::string& image);
// The message of the error that writing the parts throws, empty when they write; asserts that
// nothing was written before the refusal.
std::string writeError(KvbinParts& parts);
// Rewrites the header's payload length and CRC after a test edited the payload.
void resealImage(std::string& image);

std::uint32_t loadU32(const std::string& image, std::size_t offset);
std::uint64_t loadU64(const std::string& image, std::size_t offset);
void storeU32(std::string& image, std::size_t offset, std::uint32_t value);

// A document holding the parts, the file parts of a document, and parts to write again.
Document documentFrom(const KvbinParts& parts);
KvbinContent contentOf(const Document& document);
KvbinParts partsFrom(const KvbinContent& content);

// Asserts (through gtest) that the content read back equals the parts field by field.
void expectSameContent(KvbinParts& expected, KvbinContent& actual);

}  // namespace kv::test
