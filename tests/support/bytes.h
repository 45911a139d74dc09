// Little-endian fields of byte images and whole files read or written at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

typedef std::vector<uint8_t> Bytes;

uint16_t Le16(const Bytes &b, size_t at);
uint32_t Le32(const Bytes &b, size_t at);
// Overwrites the field at `at`.
void PutLe16(Bytes &b, size_t at, uint16_t v);
void PutLe32(Bytes &b, size_t at, uint32_t v);
// Appends the field.
void AppendLe16(Bytes &b, uint16_t v);
void AppendLe32(Bytes &b, uint32_t v);
// The bytes of a text, without its terminating zero.
Bytes Ascii(const char *text);

// The whole file (empty when it cannot be read).
Bytes ReadAll(const std::filesystem::path &path);
void WriteAll(const std::filesystem::path &path, const Bytes &bytes);

}  // namespace testsupport
