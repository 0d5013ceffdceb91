// Writing a document to a ".kvbin" stream and reading one into a document.
#pragma once

#include <iosfwd>

namespace kv {

class Document;

// Writes the whole file (header and payload) at the stream's position; the stream must be
// seekable. Throws std::runtime_error with a fixed message on any failure.
void writeKvbin(const Document& document, std::ostream& out);

// Reads one whole file into the document and returns true. Throws std::runtime_error (or the
// store's argument errors) on any failure and then leaves the document unchanged. Settings,
// plot styles, references and the imported-DWG store are not in the file and stay as they were.
bool readKvbin(Document& document, std::istream& in);

}  // namespace kv
