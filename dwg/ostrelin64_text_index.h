// The trigram index of texts that FIND and the DWG semantic store search, ignoring the case of
// ASCII letters; built once over (reference, text) pairs and queried many times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv {

class Document;

class Ostrelin64TextIndex {
 public:
  struct Header {
    std::array<char, 8> magic{'O', 'S', 'T', 'R', 'E', 'L', 'I', 'N'};
    std::array<char, 4> tag{'T', 'X', 'T', '1'};
    std::uint32_t version = 1;
    std::uint64_t key = 0;  // what the index was built for: a source hash or a change counter
    std::uint64_t recordCount = 0;
    std::uint64_t postingCount = 0;
  };

  // One indexed text; bit n of the signature lies in word n / 64 at position n % 64.
  struct alignas(64) Record {
    std::uint64_t reference = 0;
    std::array<std::uint64_t, 4> signature{};
  };

  // One text to index; a reference of 0 is skipped.
  struct Input {
    std::uint64_t reference = 0;
    const char* text = nullptr;
    std::size_t length = 0;
  };

  // Replaces the whole content with an index of inputs; returns true.
  bool build(std::span<const Input> inputs, std::uint64_t key);

  // The ascending, duplicate-free references of the texts containing query, ASCII letters
  // folded. False (out empty) when the index was never built.
  bool find(std::string_view query, std::vector<std::uint64_t>& out) const;

  // Rebuilds from the document's native texts when unbuilt or when the geometry store's
  // revision stamp has moved since the last build.
  bool refresh(Document& document);

  bool built() const { return built_; }
  const Header& header() const { return header_; }
  const std::vector<Record>& records() const { return records_; }

 private:
  Header header_;
  std::vector<Record> records_;
  std::vector<std::string> foldedTexts_;
  std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> postings_;
  bool built_ = false;
};

// The trigram keys of bytes, ascending and without duplicates; none below three bytes.
std::vector<std::uint16_t> textTrigramKeys(std::string_view bytes);

// The 256-bit signature of a set of trigram keys.
std::array<std::uint64_t, 4> textTrigramSignature(std::span<const std::uint16_t> keys);

}  // namespace kv
