// Reads that stay inside one record body of the native file: skipping, length checks and
// strings bounded by the body that holds them.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

struct BinaryRecordReader;

// Reads and discards n bytes in pieces of at most 4,096 bytes, through the running CRC.
void skipBytes(BinaryRecordReader& reader, std::uint64_t n);

// Fails with "invalid KVBIN06 record length" when more than the body has been read since
// recordStart (a value of reader.bytesRead) or fewer than n body bytes remain.
void requireRecordBytes(const BinaryRecordReader& reader, std::uint64_t recordStart,
                        std::uint64_t bodyLength, std::uint64_t n);

// The body bytes not yet read; requires that the body has not been overread.
std::uint64_t recordBytesLeft(const BinaryRecordReader& reader, std::uint64_t recordStart,
                              std::uint64_t bodyLength);

// A u32 length (at most 16 MiB, else "invalid KVBIN06 string length") and that many bytes,
// which must fit in the body ("invalid KVBIN06 record length").
std::string readRecordString(BinaryRecordReader& reader, std::uint64_t recordStart,
                             std::uint64_t bodyLength);

// A double from its 64-bit pattern.
double readF64(BinaryRecordReader& reader);

}  // namespace kv
