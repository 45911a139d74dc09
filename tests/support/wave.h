// RIFF WAVE files built to order: a plain PCM file with the 44-byte header the
// recorder writes, or any format record, chunks around the data and odd sizes.
#pragma once

#include "support/bytes.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct WaveFormat {
    uint16_t tag = 1;  // PCM
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t blockAlign = 0;  // 0: channels * bits / 8
    uint32_t byteRate = 0;    // 0: rate * blockAlign
    Bytes extra;              // after the 16 bytes: cbSize and the codec's data, as given
};

// The format record ("fmt " chunk body) of `f`.
Bytes FormatRecord(const WaveFormat &f);
// The 16 bytes of a PCM format record.
Bytes PcmFormat(unsigned rate, unsigned channels, unsigned bits);

typedef std::vector<std::pair<std::string, Bytes>> Chunks;
// A chunk: its four-character id, its size, its body and a zero pad byte
// after an odd body.
Bytes Chunk(const std::string &id, const Bytes &body);
// A RIFF file of `form` holding the chunks in order; its size field counts them.
Bytes Riff(const std::string &form, const Chunks &chunks);

// A WAVE file: the format, the chunks of `before`, the data chunk (padded when
// odd), the chunks of `after`.
Bytes WaveFile(const WaveFormat &format, const Bytes &data, const Chunks &before = {}, const Chunks &after = {});
// A PCM WAVE file with the 44-byte header holding `data`.
Bytes WaveFile(unsigned rate, unsigned channels, unsigned bits, const Bytes &data);

// Offsets of the 44-byte header's fields.
enum : size_t { RiffSizeAt = 4, FormatSizeAt = 16, ByteRateAt = 28, DataSizeAt = 40, HeaderBytes = 44 };

}  // namespace testsupport
