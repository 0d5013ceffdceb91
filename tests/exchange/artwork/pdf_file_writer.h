// PDF files written byte by byte for the artwork converter's tests and benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kv::test {

// A PDF of the objects (numbered from 1, the first the catalog) with a correct xref table.
inline std::string pdfFile(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    const std::string digits = std::to_string(offset);
    out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A stream object of the data with the further dictionary entries.
inline std::string pdfStream(const std::string& data, const std::string& dictionary = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + dictionary + ">>\nstream\n" + data +
         "\nendstream";
}

}  // namespace kv::test
