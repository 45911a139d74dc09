/*
 * Builds files from the inside out: FormatRecord makes the format body, Chunk puts an id and size
 * before a body, Riff joins the chunks, and both WaveFile forms end there. Chunk and RIFF sizes
 * come from the bytes given, while nonzero format fields are written as set, even when they
 * disagree.
 */
#include "support/wave.h"

namespace testsupport {

Bytes FormatRecord(const WaveFormat &f) {
    // Two channels of 16 bits give 2 * 16 / 8 = 4, and 44100 frames a second then give a byte rate
    // of 176400.
    const uint16_t align = f.blockAlign ? f.blockAlign : (uint16_t)(f.channels * f.bits / 8);
    Bytes b;
    AppendLe16(b, f.tag);
    AppendLe16(b, f.channels);
    AppendLe32(b, f.rate);
    AppendLe32(b, f.byteRate ? f.byteRate : f.rate * align);
    AppendLe16(b, align);
    AppendLe16(b, f.bits);
    b.insert(b.end(), f.extra.begin(), f.extra.end());
    return b;
}

Bytes PcmFormat(unsigned rate, unsigned channels, unsigned bits) {
    WaveFormat f;
    f.rate = rate;
    f.channels = (uint16_t)channels;
    f.bits = (uint16_t)bits;
    return FormatRecord(f);
}

Bytes Chunk(const std::string &id, const Bytes &body) {
    Bytes b(id.begin(), id.begin() + 4);
    AppendLe32(b, (uint32_t)body.size());
    b.insert(b.end(), body.begin(), body.end());
    // The size written above leaves the pad out: a 3-byte body has size 3 but takes 12 bytes in
    // all.
    if (body.size() & 1) b.push_back(0);
    return b;
}

Bytes Riff(const std::string &form, const Chunks &chunks) {
    Bytes body(form.begin(), form.begin() + 4);
    for (const auto &c : chunks) {
        const Bytes chunk = Chunk(c.first, c.second);
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    Bytes file = Ascii("RIFF");
    // Leaves out these first 8 bytes: a 16-byte format and 8 data bytes give 4 + 24 + 16 = 44 in a
    // file of 52.
    AppendLe32(file, (uint32_t)body.size());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes WaveFile(const WaveFormat &format, const Bytes &data, const Chunks &before, const Chunks &after) {
    Chunks chunks = {{"fmt ", FormatRecord(format)}};
    chunks.insert(chunks.end(), before.begin(), before.end());
    chunks.push_back({"data", data});
    chunks.insert(chunks.end(), after.begin(), after.end());
    return Riff("WAVE", chunks);
}

Bytes WaveFile(unsigned rate, unsigned channels, unsigned bits, const Bytes &data) {
    WaveFormat f;
    f.rate = rate;
    f.channels = (uint16_t)channels;
    f.bits = (uint16_t)bits;
    return WaveFile(f, data);
}

}  // namespace testsupport
