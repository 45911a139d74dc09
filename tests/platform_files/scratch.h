// A private folder for one test, removed with everything in it afterwards
// (write permission a test took away is given back first).
#pragma once

#include "support/scratch.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

struct ScratchFolder : testsupport::ScratchFolder {
    ScratchFolder() : testsupport::ScratchFolder("files") {}
};

inline std::string ReadWhole(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWhole(const std::string &file, const std::string &bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Bytes of a little-endian 32-bit value, for building expected RIFF images.
inline std::string LE32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (8 * i));
    return s;
}
