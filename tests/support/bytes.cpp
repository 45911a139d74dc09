/*
 * Assembles and splits little-endian fields by shifting single bytes, so the host's byte order
 * does not matter; the Le and Put functions index unchecked, so the whole field must already lie
 * inside the vector.
 */
#include "support/bytes.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

uint16_t Le16(const Bytes &b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

uint32_t Le32(const Bytes &b, size_t at) {
    // The casts keep a top byte of 0x80 or more out of int's sign bit; bytes 78 56 34 12 give
    // 0x12345678.
    return b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

void PutLe16(Bytes &b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

void PutLe32(Bytes &b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(v >> (8 * k));
}

void AppendLe16(Bytes &b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

void AppendLe32(Bytes &b, uint32_t v) {
    for (int k = 0; k < 4; k++) b.push_back((uint8_t)(v >> (8 * k)));
}

Bytes Ascii(const char *text) { return Bytes(text, text + std::strlen(text)); }

Bytes ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path &path, const Bytes &bytes) {
    // The temporary stream closes at the end of this statement, so ReadAll can follow at once.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

}  // namespace testsupport
